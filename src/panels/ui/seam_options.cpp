/*
 * Builds two grid rows, each with a choice, a page-list entry and a hint, and binds each row to a
 * pair of StampSettings string fields through member pointers. A combo activation or an entry edit
 * writes one field through SettingsAccess, reads the whole record back and redraws both rows with
 * show_settings, then calls on_changed_. The combo's item data carries the stored value, so
 * findData maps a stored value back to its row. The custom choice is found by position: it must
 * stay last in each Choice table, because show_row enables the entry only for the final index.
 */
#include "panels/ui/seam_options.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <string_view>
#include <utility>

#include "panels/page_list_hint.h"
#include "panels/ui/text_width.h"
#include "rules/page_selection.h"

namespace vardelle {

namespace {

// Pairs the text shown in the combo with the value written to the settings field; the value is
// turned into UTF-8 item data.
struct Choice {
  const char* text;
  std::string_view value;
};

// The table order is the combo order; 自定义 must stay last, since show_row treats the last index as
// the custom choice.
const Choice kWholeSeal[] = {
    {"不盖", WholeSeal::NONE},           {"首页", WholeSeal::FIRST_PAGE},
    {"尾页", WholeSeal::LAST_PAGE},      {"首页和尾页", WholeSeal::FIRST_AND_LAST},
    {"自定义", WholeSeal::CUSTOM_PAGES},
};

const Choice kSeamPages[] = {
    {"全部", SeamPages::ALL},
    {"自定义", SeamPages::CUSTOM_PAGES},
};

// One row: a label, a choice of `choices` bound to `choice_field`, and a page list entry bound to
// `list_field`, enabled for the last choice (自定义), with its hint line under the entry.
struct ListRow {
  QComboBox* choice;
  QLineEdit* entry;
  QLabel* hint;
};

// The array size N lets the loop walk every choice with no separate count. Object names are `name`
// plus a suffix, for example seam_whole gives seam_whole_choice, seam_whole_entry and
// seam_whole_hint.
template <std::size_t N>
ListRow add_row(QGridLayout& grid, int row, const char* label, const Choice (&choices)[N],
                const char* name, QWidget* parent) {
  grid.addWidget(new QLabel(QString::fromUtf8(label), parent), row, 0);
  auto* choice = new QComboBox(parent);
  choice->setObjectName(QStringLiteral("%1_choice").arg(QLatin1String(name)));
  for (const Choice& c : choices) {
    choice->addItem(QString::fromUtf8(c.text),
                    QString::fromUtf8(c.value.data(), int(c.value.size())));
  }
  grid.addWidget(choice, row, 1);
  auto* entry = new QLineEdit(parent);
  entry->setObjectName(QStringLiteral("%1_entry").arg(QLatin1String(name)));
  entry->setPlaceholderText(QStringLiteral("如: 1,3,5-8"));
  // Fixed at the width of ten digits in the entry's font, so a long typed list does not widen the
  // grid.
  entry->setFixedWidth(text_width(*entry, 10));
  grid.addWidget(entry, row, 2);
  auto* hint = new QLabel(parent);
  hint->setObjectName(QStringLiteral("%1_hint").arg(QLatin1String(name)));
  hint->setWordWrap(true);
  // The hint takes the next grid row and spans columns 1 to 3, so each ListRow uses two grid rows;
  // this is why the second row is added at grid row 2.
  grid.addWidget(hint, row + 1, 1, 1, 3);
  return {choice, entry, hint};
}

// Shows `choice` at the value `value` (the first choice when it is none of them), `list` in the
// entry, and the entry and its hint as the choice has them.
void show_row(const ListRow& row, const std::string& value, const std::string& list) {
  // findData returns -1 for an unknown or empty value, which falls back to index 0 (不盖 or 全部).
  const int index = row.choice->findData(QString::fromStdString(value));
  row.choice->setCurrentIndex(index < 0 ? 0 : index);
  // Unchanged text is left alone: show_row also runs after every keystroke in this entry, and
  // setText would move the cursor to the end.
  if (row.entry->text().toStdString() != list) {
    row.entry->setText(QString::fromStdString(list));
  }
  const bool custom = row.choice->currentIndex() == row.choice->count() - 1;
  row.entry->setEnabled(custom);
  // The hint is worked out from the list even while the entry is disabled; it is only made visible
  // for the custom choice.
  const PageListHint hint = page_list_hint(list);
  row.hint->setText(QString::fromStdString(hint.text));
  row.hint->setStyleSheet(hint.problem ? QStringLiteral("color: #C62828;")
                                       : QStringLiteral("color: gray;"));
  row.hint->setVisible(custom);
}

}  // namespace

SeamOptions::SeamOptions(QWidget* parent, SettingsAccess settings, std::function<void()> on_changed)
    : QWidget(parent), settings_(std::move(settings)), on_changed_(std::move(on_changed)) {
  setObjectName("seam_options");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(5);
  grid->setVerticalSpacing(2);
  grid->setColumnStretch(3, 1);
  const ListRow whole = add_row(*grid, 0, "同时盖整章:", kWholeSeal, "seam_whole", this);
  const ListRow seam = add_row(*grid, 2, "骑缝页:", kSeamPages, "seam_pages", this);
  whole_seal_choice = whole.choice;
  whole_pages_entry = whole.entry;
  whole_pages_hint = whole.hint;
  seam_page_choice = seam.choice;
  seam_pages_entry = seam.entry;
  seam_pages_hint = seam.hint;

  // Member pointers let one lambda serve both rows. The row is captured by value, because the
  // local ListRow is gone once the constructor returns.
  const auto bind = [this](const ListRow& row, std::string StampSettings::*choice_field,
                           std::string StampSettings::*list_field) {
    connect(row.choice, &QComboBox::activated, this, [this, row, choice_field] {
      const std::string value = row.choice->currentData().toString().toStdString();
      // The combo value is read into a local first, so the change passed to write only assigns the
      // field.
      settings_.write([&](StampSettings& s) { s.*choice_field = value; });
      // Reading the record back redraws both rows, enabling or disabling the entry for the new
      // choice before on_changed_ runs.
      show_settings(settings_.read());
      on_changed_();
    });
    // textEdited fires only for user edits and not for setText, so show_row's own setText does not
    // loop back into a write.
    connect(row.entry, &QLineEdit::textEdited, this, [this, list_field](const QString& text) {
      settings_.write([&](StampSettings& s) { s.*list_field = text.toStdString(); });
      show_settings(settings_.read());
      on_changed_();
    });
  };
  bind(whole, &StampSettings::seam_whole_seal, &StampSettings::seam_whole_pages);
  bind(seam, &StampSettings::seam_page_choice, &StampSettings::seam_pages);
  // Shows the stored record once the signals are bound; nothing is written or reported here.
  show_settings(settings_.read());
}

void SeamOptions::show_settings(const StampSettings& settings) {
  show_row({whole_seal_choice, whole_pages_entry, whole_pages_hint}, settings.seam_whole_seal,
           settings.seam_whole_pages);
  show_row({seam_page_choice, seam_pages_entry, seam_pages_hint}, settings.seam_page_choice,
           settings.seam_pages);
}

}  // namespace vardelle
