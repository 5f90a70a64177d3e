#pragma once

#include <QFrame>
#include <QImage>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;

namespace vardelle {

struct RgbImage;

// The preview pane on the right of the window (object name "right_panel"): a title, the hint
// line, the canvas that shows a rendered page, the zoom row and the page row. It shows what the
// window hands it and reports the pointer on the canvas; it renders nothing itself.
class PreviewPane final : public QFrame {
 public:
  // What the canvas reports: a press, a move with the button held and a release of the left
  // button at a position in pixels of the canvas, and the wheel's delta with Ctrl held or not.
  struct CanvasEvents {
    std::function<void(int x, int y)> drag_start;
    std::function<void(int x, int y)> drag_move;
    std::function<void()> drag_end;
    std::function<void(int delta, bool control)> wheel;
    // The pointer moved over the canvas with no button held.
    std::function<void(int x, int y)> hover;
  };

  PreviewPane(QWidget* parent, CanvasEvents events);

  // The canvas's visible size in pixels.
  QSize canvas_size() const;
  // Shows `image`, drawn at `density` device pixels per layout pixel, centred while it is
  // smaller than the canvas, from its top-left corner when larger (reached by scrolling).
  void show_image(const RgbImage& image, double density);
  void clear_image();
  // Shows or hides the hint line under the title.
  void show_hint(bool shown);
  // Scrolls the canvas by pixels (negative: left or up), within its content.
  void scroll_by(int dx, int dy);
  // One step of the canvas's vertical bar, in pixels: what a notch of the wheel scrolls.
  int scroll_step() const;
  // The canvas's cursor.
  void show_cursor(Qt::CursorShape shape);
  // A point of the canvas (pixels, as the canvas reports them) in pixels of the shown image.
  QPoint image_point(int x, int y) const;

  QLabel* preview_hint;
  QScrollArea* preview_canvas;
  QLabel* zoom_label;
  QLabel* page_label;
  QPushButton* zoom_out_btn;
  QPushButton* zoom_reset_btn;
  QPushButton* zoom_in_btn;
  QPushButton* prev_btn;
  QPushButton* next_btn;
  QPushButton* preview_btn;

 private:
  QLabel* image_;
};

}  // namespace vardelle
