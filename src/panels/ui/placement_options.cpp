/*
 * Builds the "📍 盖章位置" grid: two combo boxes built from tables, with each item carrying its
 * settings string as item data, and the keyword entry between them. A combo choice writes its
 * field through a pointer to member, re-shows all settings so the enabled state follows, then
 * calls on_changed_. A keyword edit writes anchor_text and calls on_changed_. show_settings
 * selects items by their data and enables the keyword row and the fallback only for 关键字.
 */
#include "panels/ui/placement_options.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <string_view>
#include <utility>

#include "rules/keyword_match.h"

namespace vardelle {

namespace {

struct Choice {
  const char* text;
  std::string_view value;
};

// Item order matters: show_settings treats index 1 of kPlacing as 关键字.
const Choice kPlacing[] = {{"右下角", Placing::CORNER}, {"关键字", Placing::KEYWORD}};
const Choice kMissing[] = {{"盖在右下角", AnchorMissing::CORNER}, {"不盖", AnchorMissing::SKIP}};

// Puts the label in column 0 and the combo in column 1 of `row`, one item per table entry, with
// the value as item data.
template <std::size_t N>
QComboBox* add_choice(QGridLayout& grid, int row, const char* label, const Choice (&choices)[N],
                      const char* name, QWidget* parent) {
  grid.addWidget(new QLabel(QString::fromUtf8(label), parent), row, 0);
  auto* choice = new QComboBox(parent);
  choice->setObjectName(QLatin1String(name));
  for (const Choice& c : choices) {
    choice->addItem(QString::fromUtf8(c.text),
                    QString::fromUtf8(c.value.data(), int(c.value.size())));
  }
  grid.addWidget(choice, row, 1);
  return choice;
}

void show_choice(QComboBox* choice, const std::string& value) {
  // findData gives -1 when no item carries the value, and then the first item is shown; an unknown
  // placement shows 右下角 without the field being rewritten.
  const int index = choice->findData(QString::fromStdString(value));
  choice->setCurrentIndex(index < 0 ? 0 : index);
}

}  // namespace

PlacementOptions::PlacementOptions(QWidget* parent, SettingsAccess settings,
                                   std::function<void()> on_changed)
    : QGroupBox(QStringLiteral("📍 盖章位置"), parent),
      settings_(std::move(settings)),
      on_changed_(std::move(on_changed)) {
  setObjectName("placement_options");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setHorizontalSpacing(5);
  grid->setVerticalSpacing(2);
  grid->setColumnStretch(2, 1);
  placement_choice = add_choice(*grid, 0, "定位方式:", kPlacing, "placement_choice", this);
  grid->addWidget(new QLabel(QStringLiteral("关键字:"), this), 1, 0);
  keyword_entry = new QLineEdit(this);
  keyword_entry->setObjectName("keyword_entry");
  keyword_entry->setPlaceholderText(QStringLiteral("如: 乙方（盖章）"));
  grid->addWidget(keyword_entry, 1, 1, 1, 2);
  missing_choice = add_choice(*grid, 2, "找不到时:", kMissing, "missing_choice", this);

  // One helper wires both combos: each writes the StampSettings string member it is given.
  const auto on_choice = [this](QComboBox* choice, std::string StampSettings::*field) {
    // activated fires only for the user's choices, not for setCurrentIndex in show_settings, so
    // showing does not write back.
    connect(choice, &QComboBox::activated, this, [this, choice, field] {
      const std::string value = choice->currentData().toString().toStdString();
      settings_.write([&](StampSettings& s) { s.*field = value; });
      // Re-showing makes the keyword entry and fallback follow a placement change at once.
      show_settings(settings_.read());
      on_changed_();
    });
  };
  on_choice(placement_choice, &StampSettings::placement);
  on_choice(missing_choice, &StampSettings::anchor_missing);
  connect(keyword_entry, &QLineEdit::textEdited, this, [this](const QString& text) {
    settings_.write([&](StampSettings& s) { s.anchor_text = text.toStdString(); });
    on_changed_();
  });
  show_settings(settings_.read());
}

void PlacementOptions::show_settings(const StampSettings& settings) {
  show_choice(placement_choice, settings.placement);
  show_choice(missing_choice, settings.anchor_missing);
  if (keyword_entry->text().toStdString() != settings.anchor_text) {
    keyword_entry->setText(QString::fromStdString(settings.anchor_text));
  }
  // An unknown placement shows index 0, so it also disables the keyword row.
  const bool on_keyword = placement_choice->currentIndex() == 1;
  keyword_entry->setEnabled(on_keyword);
  missing_choice->setEnabled(on_keyword);
}

}  // namespace vardelle
