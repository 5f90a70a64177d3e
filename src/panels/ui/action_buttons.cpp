#include "panels/ui/action_buttons.h"

#include <QFont>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace vardelle {

ActionButtons::ActionButtons(QWidget* parent) : QFrame(parent) {
  setObjectName("action_buttons");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 10, 5, 10);
  layout->setSpacing(4);

  start_btn = new QPushButton(QStringLiteral("▶ 开始盖章"), this);
  start_btn->setObjectName("start_btn");
  // A plain button of its own colours, not the program style's: the one call to action.
  start_btn->setFont(QFont(QStringLiteral("Microsoft YaHei UI"), 12, QFont::Bold));
  start_btn->setStyleSheet(
      QStringLiteral("QPushButton { background: #4CAF50; color: white; border: none; padding: 0;"
                     " font-family: 'Microsoft YaHei UI'; font-size: 12pt; font-weight: bold; }"
                     "QPushButton:disabled { background: #A5D6A7; }"));
  start_btn->setCursor(Qt::PointingHandCursor);
  // Ctrl+Enter belongs to the window, not to the button: a run sets the button's text, and
  // setting a button's text drops a shortcut set on it.
  const QKeySequence start_keys[] = {QKeySequence(Qt::CTRL | Qt::Key_Return),
                                     QKeySequence(Qt::CTRL | Qt::Key_Enter)};
  for (const QKeySequence& keys : start_keys) {
    connect(new QShortcut(keys, this), &QShortcut::activated, start_btn,
            &QPushButton::animateClick);
  }
  start_btn->setToolTip(start_keys[0].toString(QKeySequence::NativeText));
  // Two lines of its text high.
  start_btn->setMinimumHeight(2 * start_btn->fontMetrics().lineSpacing() + 4);
  layout->addWidget(start_btn);
  layout->addSpacing(5);

  save_btn = new QPushButton(QStringLiteral("💾 保存配置"), this);
  save_btn->setObjectName("save_btn");
  layout->addWidget(save_btn);
  open_btn = new QPushButton(QStringLiteral("📂 打开输出目录"), this);
  open_btn->setObjectName("open_btn");
  layout->addWidget(open_btn);
}

}  // namespace vardelle
