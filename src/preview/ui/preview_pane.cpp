/*
 * Builds the preview pane's widgets and routes the canvas's input. The Canvas subclass hands
 * left-button presses, drags and releases, hover moves and wheel turns to the CanvasEvents
 * callbacks instead of scrolling, and lets Page Up, Page Down, Home and End pass up to
 * PreviewPane::keyPressEvent, which calls the matching PageKeys callback. The window pushes
 * pictures in through show_image and clear_image, reads canvas_size for the room a page is fitted
 * into, and pans through scroll_by. One single-shot timer, driven by show_drawing_under_way,
 * delays the render notice so only a drawing still running after kRenderNoticeDelayMs shows it.
 */
#include "preview/ui/preview_pane.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <utility>

#include "preview/rgb_image.h"

namespace vardelle {

namespace {

// A drawing that takes longer than this shows the notice "正在渲染…".
constexpr int kRenderNoticeDelayMs = 500;

// The keys PreviewPane::keyPressEvent turns into page moves; the canvas passes them on instead of
// scrolling with them.
bool is_page_key(int key) {
  return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home ||
         key == Qt::Key_End;
}

// The canvas: a scroll area that hands the left button's press, moves and release and the
// wheel to the pane's owner instead of acting on them, and leaves the page keys to the pane. It
// holds the notice of a drawing under way, centred over what it shows.
class Canvas final : public QScrollArea {
 public:
  Canvas(QWidget* parent, PreviewPane::CanvasEvents events)
      : QScrollArea(parent),
        events_(std::move(events)),
        notice_(new QLabel(QStringLiteral("正在渲染…"), viewport())) {
    notice_->setObjectName("render_notice");
    notice_->setStyleSheet(
        QStringLiteral("background: rgba(0, 0, 0, 150); color: white; font-size: 11pt; "
                       "padding: 8px 16px; border-radius: 6px;"));
    // Clicks on the notice fall through to the viewport, so dragging still works while it shows.
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice_->hide();
  }

  QLabel* notice() const { return notice_; }

  // Centres the notice in the viewport at its fitted size and lifts it above the image label;
  // called before each showing and on each resize.
  void place_notice() {
    notice_->adjustSize();
    const QSize room = viewport()->size();
    notice_->move((room.width() - notice_->width()) / 2, (room.height() - notice_->height()) / 2);
    notice_->raise();
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Focus on any press lets the page keys reach the pane after a click on the canvas; the scroll
    // area's own press handling is never called.
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
      const QPoint at = event->position().toPoint();
      events_.drag_start(at.x(), at.y());
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
      events_.drag_move(at.x(), at.y());
    } else {
      // Moves without the left button arrive here only because mouse tracking is on for the
      // viewport.
      events_.hover(at.x(), at.y());
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      events_.drag_end();
    }
  }
  void wheelEvent(QWheelEvent* event) override {
    // The wheel never scrolls the area itself: the vertical delta and whether Ctrl is held go to
    // the owner, and accepting the event keeps any parent from scrolling too.
    events_.wheel(event->angleDelta().y(), event->modifiers() & Qt::ControlModifier);
    event->accept();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (is_page_key(event->key())) {
      // Ignored, the page keys propagate to the parent PreviewPane, whose keyPressEvent acts on
      // them.
      event->ignore();
      return;
    }
    QScrollArea::keyPressEvent(event);
  }
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    place_notice();
  }

 private:
  PreviewPane::CanvasEvents events_;
  QLabel* notice_;
};

// The width of `characters` digits in the widget's font.
int text_width(const QWidget& widget, int characters) {
  // Measures a string of zeros in the widget's own font, so widths follow the font; 6 fits a
  // six-digit page number.
  return widget.fontMetrics().horizontalAdvance(QString(characters, QLatin1Char('0')));
}

QLabel* sized_label(const QString& text, int points, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setStyleSheet(QStringLiteral("font-size: %1pt;").arg(points));
  return label;
}

QPushButton* button(const QString& text, const char* name, int characters, QWidget* parent) {
  auto* made = new QPushButton(text, parent);
  made->setObjectName(name);
  made->setMinimumWidth(text_width(*made, characters));
  return made;
}

}  // namespace

PreviewPane::PreviewPane(QWidget* parent, CanvasEvents events, PageKeys keys)
    : QFrame(parent), keys_(std::move(keys)), notice_delay_(new QTimer(this)) {
  setObjectName("right_panel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* title = new QLabel(QStringLiteral("👁️ PDF预览"), this);
  title->setStyleSheet(
      QStringLiteral("font-family: 'Microsoft YaHei UI'; font-size: 12pt; font-weight: bold;"));
  layout->addSpacing(10);
  layout->addWidget(title, 0, Qt::AlignHCenter);
  layout->addSpacing(10);

  preview_hint = new QLabel(QStringLiteral("双击左侧文件列表中的PDF文件进行预览"), this);
  preview_hint->setObjectName("preview_hint");
  preview_hint->setStyleSheet(QStringLiteral("color: gray; font-size: 9pt; margin: 5px 0;"));
  layout->addWidget(preview_hint, 0, Qt::AlignHCenter);

  auto* canvas = new Canvas(this, std::move(events));
  preview_canvas = canvas;
  preview_canvas->setObjectName("preview_canvas");
  preview_canvas->setStyleSheet(
      QStringLiteral("QScrollArea { background: #f5f5f5; border: 1px solid #cccccc; }"));
  preview_canvas->setAlignment(Qt::AlignCenter);
  // Both bars are always shown, so the viewport's size does not change when a page starts or stops
  // overflowing it.
  preview_canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  preview_canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  preview_canvas->viewport()->setCursor(Qt::PointingHandCursor);
  preview_canvas->viewport()->setMouseTracking(true);
  // The label holding the picture, transparent to the mouse so presses and moves reach the
  // viewport and thus the Canvas handlers.
  image_ = new QLabel;
  image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  preview_canvas->setWidget(image_);
  // Until a page is shown the label takes no room: at its own size it is a patch of another grey.
  clear_image();
  render_notice = canvas->notice();
  // Single shot: show_drawing_under_way starts it and stops it, so each wait shows the notice at
  // most once.
  notice_delay_->setSingleShot(true);
  notice_delay_->setInterval(kRenderNoticeDelayMs);
  // The notice is placed just before it shows, so it lands centred at the viewport's current size.
  connect(notice_delay_, &QTimer::timeout, this, [canvas] {
    canvas->place_notice();
    canvas->notice()->show();
  });
  auto* canvas_box = new QVBoxLayout;
  canvas_box->setContentsMargins(10, 5, 10, 5);
  canvas_box->addWidget(preview_canvas);
  layout->addLayout(canvas_box, 1);

  auto* zoom_row = new QHBoxLayout;
  zoom_row->setContentsMargins(10, 5, 10, 5);
  zoom_row->setSpacing(2);
  zoom_row->addWidget(sized_label(QStringLiteral("🔍 缩放:"), 9, this));
  zoom_out_btn = button(QStringLiteral("➖"), "zoom_out_btn", 3, this);
  zoom_reset_btn = button(QStringLiteral("重置"), "zoom_reset_btn", 6, this);
  zoom_in_btn = button(QStringLiteral("➕"), "zoom_in_btn", 3, this);
  zoom_row->addWidget(zoom_out_btn);
  zoom_row->addWidget(zoom_reset_btn);
  zoom_row->addWidget(zoom_in_btn);
  zoom_label = sized_label(QStringLiteral("100%"), 9, this);
  zoom_label->setObjectName("zoom_label");
  // Wide enough for six digits of text, so the row does not shift as the percentage grows.
  zoom_label->setMinimumWidth(text_width(*zoom_label, 6));
  zoom_row->addWidget(zoom_label);
  zoom_row->addStretch(1);
  auto* tip = sized_label(QStringLiteral("提示: 拖动平移 | Ctrl+滚轮缩放"), 8, this);
  tip->setStyleSheet(QStringLiteral("color: gray; font-size: 8pt;"));
  zoom_row->addWidget(tip);
  layout->addLayout(zoom_row);

  auto* page_row = new QHBoxLayout;
  page_row->setContentsMargins(10, 10, 10, 10);
  prev_btn = button(QStringLiteral("⬅ 上一页"), "prev_btn", 12, this);
  page_label = sized_label(QStringLiteral("第 0 / 0 页"), 10, this);
  page_label->setObjectName("page_label");
  page_entry = new QLineEdit(this);
  page_entry->setObjectName("page_entry");
  page_entry->setPlaceholderText(QStringLiteral("页码"));
  page_entry->setToolTip(QStringLiteral("输入页码后按回车跳转"));
  // Accepts only one to six digits, matching the six-digit width the box is given below.
  page_entry->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,6}")), this));
  page_entry->setAlignment(Qt::AlignCenter);
  page_entry->setFixedWidth(text_width(*page_entry, 6));
  next_btn = button(QStringLiteral("➡ 下一页"), "next_btn", 12, this);
  preview_btn = button(QStringLiteral("👁️ 预览盖章效果"), "preview_btn", 16, this);
  // The page line and the page box beside it, centred together in the space the buttons leave.
  auto* where = new QHBoxLayout;
  where->setSpacing(8);
  where->addStretch(1);
  where->addWidget(page_label);
  where->addWidget(page_entry);
  where->addStretch(1);
  page_row->addWidget(prev_btn);
  page_row->addLayout(where, 1);
  page_row->addWidget(next_btn);
  page_row->addSpacing(10);
  page_row->addWidget(preview_btn);
  page_row->addSpacing(10);
  layout->addLayout(page_row);
}

QSize PreviewPane::canvas_size() const {
  // The viewport, not the scroll area: the bars and frame are excluded.
  return preview_canvas->viewport()->size();
}

void PreviewPane::show_image(const RgbImage& image, double density) {
  // The pixmap made from it holds pixels of its own, so the image may be drawn over next time.
  QImage picture(image.rgb.data(), image.width, image.height, image.width * 3,
                 QImage::Format_RGB888);
  picture.setDevicePixelRatio(density);
  image_->setPixmap(QPixmap::fromImage(picture));
  // With the ratio set, the label's layout size is the image size over density: 1200 x 1600 at
  // density 2 shows as 600 x 800.
  image_->resize(QSize(image.width, image.height) / density);
}

void PreviewPane::clear_image() {
  image_->clear();
  // Resized to zero so the scroll area has nothing to centre or scroll.
  image_->resize(0, 0);
}

void PreviewPane::show_hint(bool shown) {
  preview_hint->setVisible(shown);
}

void PreviewPane::show_drawing_under_way(bool under_way) {
  if (!under_way) {
    notice_delay_->stop();
    render_notice->hide();
  } else if (!notice_delay_->isActive() && render_notice->isHidden()) {
    // Counted from the first of a run of requests: steps of a slider each replace the drawing
    // under way, and the wait is the user's since the picture last changed.
    notice_delay_->start();
  }
}

void PreviewPane::keyPressEvent(QKeyEvent* event) {
  // Points at the callback to run, so one call and one accept after the switch serve all four
  // keys.
  const std::function<void()>* move = nullptr;
  switch (event->key()) {
    case Qt::Key_PageUp:
      move = &keys_.previous;
      break;
    case Qt::Key_PageDown:
      move = &keys_.next;
      break;
    case Qt::Key_Home:
      move = &keys_.first;
      break;
    case Qt::Key_End:
      move = &keys_.last;
      break;
    default:
      QFrame::keyPressEvent(event);
      return;
  }
  (*move)();
  event->accept();
}

void PreviewPane::scroll_by(int dx, int dy) {
  QScrollBar* horizontal = preview_canvas->horizontalScrollBar();
  QScrollBar* vertical = preview_canvas->verticalScrollBar();
  // QScrollBar::setValue clamps to its range, so panning past an edge stops there.
  horizontal->setValue(horizontal->value() + dx);
  vertical->setValue(vertical->value() + dy);
}

int PreviewPane::scroll_step() const {
  return preview_canvas->verticalScrollBar()->singleStep();
}

void PreviewPane::show_cursor(Qt::CursorShape shape) {
  preview_canvas->viewport()->setCursor(shape);
}

QPoint PreviewPane::image_point(int x, int y) const {
  // Maps viewport pixels into the label's own, which takes in both scrolling and the centring of a
  // smaller image; the result is in layout pixels, not device pixels.
  return image_->mapFrom(preview_canvas->viewport(), QPoint(x, y));
}

}  // namespace vardelle
