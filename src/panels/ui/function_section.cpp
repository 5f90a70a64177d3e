/*
 * Builds the "⚙️ 盖章功能" group from two tables: five mode radio buttons and three seam-position
 * radio buttons. It also holds the custom page entry with its hint line and the SeamOptions child.
 * User clicks and edits write straight into the settings through settings_.write, and a mode click
 * then calls on_mode_changed_. show_settings pushes stored settings back into every control
 * through setChecked and setText, which emit neither clicked nor textEdited, so showing never
 * writes back. The constructor ends with show_settings so the controls start from the stored
 * settings.
 */
#include "panels/ui/function_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>
#include <utility>

#include "panels/page_list_hint.h"
#include "panels/ui/seam_options.h"
#include "panels/ui/text_width.h"
#include "rules/page_selection.h"
#include "rules/placement.h"

namespace vardelle {

namespace {

// A label paired with the settings string a button writes and is matched against.
struct Choice {
  const char* text;
  std::string_view value;
};

// The modes in their order on screen.
const Choice kModes[] = {
    {"📄 首页盖章", StampMode::FIRST_PAGE},
    {"📄 尾页盖章", StampMode::LAST_PAGE},
    {"📑 盖骑缝章", StampMode::CROSS_PAGE},
    {"📋 所有页盖章", StampMode::ALL_PAGES},
    {"✏️ 自定义页盖章", StampMode::CUSTOM_PAGES},
};

const Choice kPositions[] = {
    {"左侧", StampPosition::LEFT},
    {"中间", StampPosition::CENTER},
    {"右侧", StampPosition::RIGHT},
};

// Checks the button whose value `value` is, unchecking every other: none when no value matches.
template <std::size_t N>
void check_matching(const std::array<QRadioButton*, N>& buttons, const Choice (&choices)[N],
                    const std::string& value) {
  // The template needs the button array and the table to share N, so a size mismatch between
  // mode_buttons and kModes fails to compile. Index i of one pairs with index i of the other.
  for (std::size_t i = 0; i < N; ++i) {
    // Radio buttons of one parent uncheck each other only when one is checked; unchecking
    // needs the exclusivity off for a moment.
    buttons[i]->setAutoExclusive(false);
    // setChecked does not emit clicked, so showing a value never writes the settings.
    buttons[i]->setChecked(choices[i].value == value);
    buttons[i]->setAutoExclusive(true);
  }
}

}  // namespace

FunctionSection::FunctionSection(QWidget* parent, SettingsAccess settings,
                                 std::function<void()> on_mode_changed,
                                 std::function<void()> on_seam_options_changed)
    : QGroupBox(QStringLiteral("⚙️ 盖章功能"), parent),
      settings_(std::move(settings)),
      on_mode_changed_(std::move(on_mode_changed)) {
  setObjectName("function_selection");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(2);

  auto* modes = new QWidget(this);
  auto* modes_layout = new QVBoxLayout(modes);
  modes_layout->setContentsMargins(0, 0, 0, 0);
  modes_layout->setSpacing(4);
  // Button i is made from kModes[i]; the table's order is the order on screen and in mode_buttons.
  for (std::size_t i = 0; i < mode_buttons.size(); ++i) {
    auto* button = new QRadioButton(QString::fromUtf8(kModes[i].text), modes);
    // The object name is the mode's value string itself.
    button->setObjectName(QString::fromUtf8(kModes[i].value.data(), kModes[i].value.size()));
    modes_layout->addWidget(button, 0, Qt::AlignLeft);
    // The lambda keeps its own std::string copy of the value.
    const std::string value(kModes[i].value);
    connect(button, &QRadioButton::clicked, this, [this, value] {
      // The write comes first, so on_mode_changed_ already sees the new mode.
      settings_.write([&value](StampSettings& s) { s.stamp_mode = value; });
      on_mode_changed_();
    });
    mode_buttons[i] = button;
  }
  layout->addWidget(modes);

  auto* pages_row = new QHBoxLayout;
  pages_row->addWidget(new QLabel(QStringLiteral("自定义页码:"), this));
  custom_pages_entry = new QLineEdit(this);
  custom_pages_entry->setObjectName("custom_pages_entry");
  custom_pages_entry->setFixedWidth(text_width(*custom_pages_entry, 15));
  // textEdited fires only for the user's edits, not for setText in show_settings. The hint is
  // redone at each keystroke.
  connect(custom_pages_entry, &QLineEdit::textEdited, this, [this](const QString& text) {
    settings_.write([&text](StampSettings& s) { s.custom_pages = text.toStdString(); });
    show_page_list_hint();
  });
  pages_row->addSpacing(5);
  pages_row->addWidget(custom_pages_entry);
  pages_row->addSpacing(5);
  auto* hint = new QLabel(QStringLiteral("(如: 1,3,5-8)"), this);
  hint->setStyleSheet(QStringLiteral("color: gray; font-size: 8pt;"));
  pages_row->addWidget(hint);
  pages_row->addStretch(1);
  layout->addSpacing(3);
  layout->addLayout(pages_row);
  custom_pages_hint = new QLabel(this);
  custom_pages_hint->setObjectName("custom_pages_hint");
  custom_pages_hint->setWordWrap(true);
  layout->addWidget(custom_pages_hint);

  auto* positions = new QWidget(this);
  auto* positions_row = new QHBoxLayout(positions);
  positions_row->setContentsMargins(0, 0, 0, 0);
  positions_row->addWidget(new QLabel(QStringLiteral("骑缝章位置:"), positions));
  for (std::size_t i = 0; i < position_buttons.size(); ++i) {
    auto* button = new QRadioButton(QString::fromUtf8(kPositions[i].text), positions);
    // The object name is "position_" followed by the position's value string.
    button->setObjectName(
        QStringLiteral("position_") +
        QString::fromUtf8(kPositions[i].value.data(), kPositions[i].value.size()));
    positions_row->addSpacing(5);
    positions_row->addWidget(button);
    const std::string value(kPositions[i].value);
    // A position click only writes its field; no callback follows.
    connect(button, &QRadioButton::clicked, this, [this, value] {
      settings_.write([&value](StampSettings& s) { s.cross_position = value; });
    });
    position_buttons[i] = button;
  }
  positions_row->addStretch(1);
  layout->addSpacing(3);
  layout->addWidget(positions);
  // SeamOptions gets its own copy of the settings access and the seam callback.
  seam_options = new SeamOptions(this, settings_, std::move(on_seam_options_changed));
  layout->addSpacing(3);
  layout->addWidget(seam_options);

  // This must come last: it uses seam_options and custom_pages_hint, which exist only from here.
  show_settings(settings_.read());
}

void FunctionSection::show_settings(const StampSettings& settings) {
  check_matching(mode_buttons, kModes, settings.stamp_mode);
  check_matching(position_buttons, kPositions, settings.cross_position);
  // setText only on a real difference, since setText resets the cursor and undo history of an
  // entry being typed in.
  if (custom_pages_entry->text().toStdString() != settings.custom_pages) {
    custom_pages_entry->setText(QString::fromStdString(settings.custom_pages));
  }
  // The hint is recomputed from the entry's text even when the entry is disabled and the hint
  // hidden.
  show_page_list_hint();
  enable_custom_pages(settings);
  seam_options->show_settings(settings);
  show_seam_options(settings);
}

void FunctionSection::show_seam_options(const StampSettings& settings) {
  // Hiding keeps the rows' values; they show again on returning to the seam mode.
  seam_options->setVisible(settings.stamp_mode == StampMode::CROSS_PAGE);
}

void FunctionSection::show_page_list_hint() {
  const PageListHint hint = page_list_hint(custom_pages_entry->text().toStdString());
  custom_pages_hint->setText(QString::fromStdString(hint.text));
  // The hint turns red when page_list_hint reports a problem with the text, and grey otherwise.
  custom_pages_hint->setStyleSheet(hint.problem ? QStringLiteral("color: #C62828;")
                                                : QStringLiteral("color: gray;"));
}

void FunctionSection::enable_custom_pages(const StampSettings& settings) {
  // Outside the custom mode the entry is disabled and the hint hidden, but the text and the stored
  // custom_pages stay.
  const bool custom = settings.stamp_mode == StampMode::CUSTOM_PAGES;
  custom_pages_entry->setEnabled(custom);
  custom_pages_hint->setVisible(custom);
}

}  // namespace vardelle
