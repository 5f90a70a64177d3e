#pragma once

#include <QFrame>

namespace vardelle {

class ScrollableFrame;

// The settings column on the left of the window (object name "left_container"):
// asks for a width of 420 pixels whatever its content, and scrolls its sections
// vertically. Sections are added top to bottom, a separator between each two. A
// choice box in a section changes on the wheel only while it has the keyboard
// focus, as the sliders do, so the wheel over it scrolls the column instead of
// changing a setting unseen.
class SettingsColumn final : public QFrame {
 public:
  explicit SettingsColumn(QWidget* parent);

  QSize sizeHint() const override;

  // Adds `section` under the ones already there.
  void add_section(QWidget* section);

  bool eventFilter(QObject* watched, QEvent* event) override;

  ScrollableFrame* scrollable_left;
  QWidget* left_frame;

 private:
  int sections_ = 0;
};

}  // namespace vardelle
