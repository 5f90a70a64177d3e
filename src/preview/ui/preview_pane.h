#pragma once

#include <QFrame>
#include <QImage>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QTimer;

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

  // Page Up, Page Down, Home and End pressed while the pane, one of its controls or the canvas
  // has focus (a click on the canvas gives it focus); the page box keeps Home and End for its
  // text.
  struct PageKeys {
    std::function<void()> previous;
    std::function<void()> next;
    std::function<void()> first;
    std::function<void()> last;
  };

  PreviewPane(QWidget* parent, CanvasEvents events, PageKeys keys);

  // The canvas's visible size in pixels.
  QSize canvas_size() const;
  // Shows `image`, drawn at `density` device pixels per layout pixel, centred while it is
  // smaller than the canvas, from its top-left corner when larger (reached by scrolling).
  void show_image(const RgbImage& image, double density);
  void clear_image();
  // Shows or hides the hint line under the title.
  void show_hint(bool shown);
  // Whether a drawing is under way: once one has taken half a second, the notice "正在渲染…"
  // shows over the canvas, the picture shown before staying beneath, until it ends.
  void show_drawing_under_way(bool under_way);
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
  // The page box: a page number typed and Enter goes there.
  QLineEdit* page_entry;
  QLabel* render_notice;
  QPushButton* zoom_out_btn;
  QPushButton* zoom_reset_btn;
  QPushButton* zoom_in_btn;
  QPushButton* prev_btn;
  QPushButton* next_btn;
  QPushButton* preview_btn;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PageKeys keys_;
  QLabel* image_;
  QTimer* notice_delay_;
};

}  // namespace vardelle
