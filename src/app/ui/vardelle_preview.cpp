/*
 * Drives the preview pane. Opening a PDF hands a PreviewDocument to the render thread. Each page
 * change, zoom, seal drag or setting change then goes through request_drawing, which sends the
 * canvas size, zoom, settings and seal, and records the request number in awaited_. The render
 * thread's drawn and failed reports come back to show_drawing and drawing_failed, which act only
 * on the request still awaited, so a newer request quietly supersedes an older one. current_doc,
 * total_pages and current_page_index gate navigation, while shown_zoom and shown_seal, taken from
 * the last drawing shown, let a pointer press find and move the seal.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>

#include <algorithm>
#include <memory>
#include <string>

#include "app/ui/effects.h"
#include "app/ui/vardelle.h"
#include "output/log_sink.h"
#include "preview/fit.h"
#include "preview/page_drawing.h"
#include "preview/preview_document.h"
#include "preview/ui/preview_pane.h"
#include "preview/ui/render_thread.h"
#include "rules/error.h"
#include "rules/shown_text.h"

namespace vardelle {

namespace {

// Zoom buttons and Ctrl+wheel move in quarter steps between 25% and 500%: from 1.0, two zoom_in
// calls give 1.5, and zoom_in at 5.0 stays at 5.0.
constexpr double kZoomStep = 0.25;
constexpr double kLeastZoom = 0.25;
constexpr double kMostZoom = 5.0;

// Whole percent, truncated by the int cast: 1.25 gives "125", and 0.333 would give "33".
QString percent(double zoom) {
  return QString::number(int(zoom * 100));
}

}  // namespace

// The preview pane, the right pane; it takes two shares of width the window gains or loses.
void Vardelle::create_right_panel() {
  // Each pointer and page-key callback handed to the pane captures this window and calls straight
  // back into it.
  right_panel =
      new PreviewPane(paned_window,
                      {[this](int x, int y) { on_drag_start(x, y); },
                       [this](int x, int y) { on_drag_move(x, y); }, [this] { on_drag_end(); },
                       [this](int delta, bool control) { on_canvas_mousewheel(delta, control); },
                       [this](int x, int y) { on_canvas_hover(x, y); }},
                      {[this] { prev_page(); }, [this] { next_page(); }, [this] { first_page(); },
                       [this] { last_page(); }});
  QObject::connect(right_panel->zoom_out_btn, &QPushButton::clicked, [this] { zoom_out(); });
  QObject::connect(right_panel->zoom_reset_btn, &QPushButton::clicked, [this] { zoom_reset(); });
  QObject::connect(right_panel->zoom_in_btn, &QPushButton::clicked, [this] { zoom_in(); });
  QObject::connect(right_panel->prev_btn, &QPushButton::clicked, [this] { prev_page(); });
  QObject::connect(right_panel->next_btn, &QPushButton::clicked, [this] { next_page(); });
  QObject::connect(right_panel->page_entry, &QLineEdit::returnPressed,
                   [this] { go_to_entered_page(); });
  QObject::connect(right_panel->preview_btn, &QPushButton::clicked, [this] { preview_stamp(); });
  paned_window->addWidget(right_panel);
  paned_window->setStretchFactor(paned_window->indexOf(right_panel), 2);

  RenderThread* thread = render_thread_.get();
  // With thread as the context object, Qt queues the lambda to the thread owning the RenderThread
  // object when the signal comes from elsewhere, and drops the connection once that object is
  // destroyed; the shared_ptr keeps the drawing alive until the lambda runs.
  QObject::connect(thread, &RenderThread::drawn, thread,
                   [this](quint64 request, const std::shared_ptr<const PageDrawing>& page) {
                     show_drawing(request, *page);
                   });
  QObject::connect(thread, &RenderThread::failed, thread,
                   [this](quint64 request, const QString& message) {
                     drawing_failed(request, message.toStdString());
                   });
}

void Vardelle::load_pdf_preview(const std::filesystem::path& path) {
  // Closing first drops any drawing still awaited for the old document, so its late report cannot
  // land on the new one.
  close_preview_document();
  current_preview_pdf = path;
  current_page_index = 0;
  std::unique_ptr<PreviewDocument> document;
  try {
    // If the file cannot be opened, the old document is already closed and current_doc stays
    // false, so navigation then shows the no-preview notice.
    document = std::make_unique<PreviewDocument>(path);
  } catch (const Error& e) {
    effects.show_error(
        QStringLiteral("错误"),
        QStringLiteral("无法加载PDF: %1").arg(QString::fromStdString(shown_text(e.what()))));
    return;
  }
  total_pages = document->page_count();
  // The render thread takes ownership of the document; this window keeps only its page count.
  render_thread_->open(std::move(document));
  current_doc = true;
  // The page line is set before the first drawing arrives; show_drawing rewrites it, with the
  // zoom, once page 1 is drawn.
  right_panel->page_label->setText(QStringLiteral("第 1 / %1 页").arg(total_pages));
  right_panel->show_hint(false);
  render_page(0);
}

void Vardelle::close_preview_document() {
  if (current_doc) {
    render_thread_->open(nullptr);
    current_doc = false;
  }
  // Forgetting the awaited request makes show_drawing and drawing_failed ignore any report still
  // on its way.
  awaited_.reset();
  right_panel->show_drawing_under_way(false);
}

void Vardelle::render_page(int page_index) {
  request_drawing(page_index);
}

bool Vardelle::request_drawing(int page_index) {
  // Refuses with no document or a page outside 0 to total_pages-1: with 3 pages, index 3 returns
  // false and sends nothing.
  if (!current_doc || page_index < 0 || page_index >= total_pages) {
    return false;
  }
  // The canvas's size is known once the layout work pending is done.
  QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QSize canvas = right_panel->canvas_size();
  // Settings and seal are read now, so the drawing shows the values as they were when asked; the
  // number returned identifies this request.
  const std::uint64_t request = render_thread_->draw(
      {page_index, canvas.width(), canvas.height(), right_panel->devicePixelRatioF(), preview_zoom,
       inputs->settings(), inputs->seal()});
  // A box preview_stamp owes follows the drawing that supersedes the one it asked for.
  awaited_ = AwaitedDrawing{request, page_index, awaited_ && awaited_->confirm};
  right_panel->show_drawing_under_way(true);
  return true;
}

// Only the drawing awaited is shown: a report of one superseded since it was sent is dropped.
void Vardelle::show_drawing(std::uint64_t request, const PageDrawing& page) {
  if (!awaited_ || awaited_->request != request) {
    return;
  }
  // Read before the reset, which destroys the awaited entry.
  const bool confirm = awaited_->confirm;
  awaited_.reset();
  right_panel->show_drawing_under_way(false);
  right_panel->show_image(page.image, page.density);
  // The zoom and seal box the picture was actually drawn with; seal_at and move_seal go by these,
  // not by preview_zoom, which can change before the next drawing arrives.
  shown_zoom = page.zoom;
  shown_seal = page.seal;
  right_panel->page_label->setText(QStringLiteral("第 %1 / %2 页 | 缩放: %3%")
                                       .arg(page.page_index + 1)
                                       .arg(total_pages)
                                       .arg(percent(preview_zoom)));
  if (confirm) {
    effects.show_info(QStringLiteral("成功"), QStringLiteral("已更新预览效果"));
  }
}

// A failed drawing leaves the picture and the page line as they were, and says why.
void Vardelle::drawing_failed(std::uint64_t request, const std::string& message) {
  if (!awaited_ || awaited_->request != request) {
    return;
  }
  // Copied before the reset so the page number and confirm flag are still at hand for the log and
  // the box.
  const AwaitedDrawing failed = *awaited_;
  awaited_.reset();
  right_panel->show_drawing_under_way(false);
  ConsoleLog log;
  log.line("渲染页面错误: " + message);
  log.trace("Preview of page " + std::to_string(failed.page_index + 1) +
            " failed\n  error: " + message);
  // Only a preview the user asked for through preview_stamp gets a warning box; failures while
  // paging, zooming or dragging go only to the log.
  if (failed.confirm) {
    effects.show_warning(QStringLiteral("提示"), QString::fromStdString(message));
  }
}

void Vardelle::show_no_preview_notice() {
  effects.show_info(QStringLiteral("提示"),
                    QStringLiteral("请先双击左侧文件列表中的PDF文件进行预览"));
}

void Vardelle::prev_page() {
  // go_to_page drops out-of-range targets: prev on index 0 asks for -1 and nothing happens.
  go_to_page(current_page_index - 1);
}

void Vardelle::next_page() {
  go_to_page(current_page_index + 1);
}

void Vardelle::first_page() {
  go_to_page(0);
}

void Vardelle::last_page() {
  go_to_page(total_pages - 1);
}

void Vardelle::go_to_page(int page_index) {
  if (!current_doc) {
    show_no_preview_notice();
    return;
  }
  // Asking for the page already current sends no drawing, so next on the last page does nothing.
  if (page_index < 0 || page_index >= total_pages || page_index == current_page_index) {
    return;
  }
  current_page_index = page_index;
  render_page(page_index);
}

// The box empties once the page is found; a number it cannot go to stays selected, to be typed
// over.
void Vardelle::go_to_entered_page() {
  if (!current_doc) {
    show_no_preview_notice();
    return;
  }
  if (total_pages < 1) {
    return;
  }
  QLineEdit* entry = right_panel->page_entry;
  bool number = false;
  // toInt fails on empty or non-numeric text such as "abc", leaving number false.
  const int page = entry->text().toInt(&number);
  if (!number || page < 1 || page > total_pages) {
    effects.show_info(QStringLiteral("提示"), QStringLiteral("页码范围: 1 – %1").arg(total_pages));
    entry->selectAll();
    return;
  }
  entry->clear();
  // The box counts from 1 and indexes from 0: typing 3 goes to index 2.
  go_to_page(page - 1);
}

void Vardelle::zoom_in() {
  set_manual_zoom(std::min(preview_zoom + kZoomStep, kMostZoom));
}

void Vardelle::zoom_out() {
  set_manual_zoom(std::max(preview_zoom - kZoomStep, kLeastZoom));
}

void Vardelle::zoom_reset() {
  set_manual_zoom(1.0);
}

void Vardelle::set_manual_zoom(double zoom) {
  // The label updates even with no document, and preview_zoom is not reset on load, so the chosen
  // zoom carries over to the next PDF opened.
  preview_zoom = zoom;
  right_panel->zoom_label->setText(percent(preview_zoom) + "%");
  if (current_doc) {
    // The page line's percent changes only once the redrawn page arrives.
    render_page(current_page_index);
  }
}

// A press on the seal starts moving it; anywhere else, panning.
void Vardelle::on_drag_start(int x, int y) {
  if (seal_at(x, y)) {
    const StampSettings now = inputs->settings();
    // The press point and the offsets at the press are kept, so each move works from the press
    // rather than from the previous move.
    seal_drag_ = SealDrag{x, y, now.stamp_x_offset, now.stamp_y_offset};
    right_panel->show_cursor(Qt::ClosedHandCursor);
    return;
  }
  is_dragging = true;
  drag_start_x = x;
  drag_start_y = y;
  right_panel->show_cursor(Qt::SizeAllCursor);
}

// The picture follows the pointer, one pixel for one pixel; a seal being moved follows it too.
void Vardelle::on_drag_move(int x, int y) {
  if (seal_drag_) {
    move_seal(x, y);
    return;
  }
  if (!is_dragging) {
    return;
  }
  // Moving the pointer 10 pixels right scrolls by -10, so the picture follows the hand; the start
  // point then advances so the next step is incremental.
  right_panel->scroll_by(drag_start_x - x, drag_start_y - y);
  drag_start_x = x;
  drag_start_y = y;
}

void Vardelle::on_drag_end() {
  // Ending a seal drag leaves the open hand, since the pointer is still over the seal.
  if (seal_drag_) {
    seal_drag_.reset();
    right_panel->show_cursor(Qt::OpenHandCursor);
    return;
  }
  is_dragging = false;
  right_panel->show_cursor(Qt::PointingHandCursor);
}

void Vardelle::on_canvas_hover(int x, int y) {
  right_panel->show_cursor(seal_at(x, y) ? Qt::OpenHandCursor : Qt::PointingHandCursor);
}

bool Vardelle::seal_at(int x, int y) const {
  // No hit without a document, or before a drawing with a seal has been shown.
  if (!current_doc || !shown_seal) {
    return false;
  }
  // Canvas coordinates are mapped to picture pixels first, since shown_seal is tested in the drawn
  // image's coordinates.
  const QPoint at = right_panel->image_point(x, y);
  return shown_seal->contains(at.x(), at.y());
}

// The offsets move by the pointer's way in points of the page (pixels over the zoom, whole),
// within the sliders' ranges; the sliders, their labels and the picture follow.
void Vardelle::move_seal(int x, int y) {
  const int x_offset = dragged_offset(seal_drag_->x_offset, x - seal_drag_->x, shown_zoom);
  const int y_offset = dragged_offset(seal_drag_->y_offset, y - seal_drag_->y, shown_zoom);
  // change_settings writes the offsets and refreshes every settings section, so the sliders follow
  // the drag.
  change_settings([x_offset, y_offset](StampSettings& s) {
    s.stamp_x_offset = x_offset;
    s.stamp_y_offset = y_offset;
  });
  // Each move sends a drawing that supersedes the last, so only the latest position's picture is
  // shown.
  render_page(current_page_index);
}

void Vardelle::on_canvas_mousewheel(int delta, bool control) {
  if (control) {
    // With Ctrl, only the wheel's sign matters: one zoom step per event, whatever its size.
    if (delta > 0) {
      zoom_in();
    } else {
      zoom_out();
    }
    return;
  }
  // Without Ctrl, the delta is counted in whole notches of 120 (Qt's step): 240 scrolls back two
  // steps, and 60 scrolls nothing after integer division.
  right_panel->scroll_by(0, -(delta / 120) * right_panel->scroll_step());
}

void Vardelle::clear_preview() {
  // The seal box and any seal drag go first, so hover and presses stop finding a seal; closing
  // then drops any awaited drawing.
  right_panel->clear_image();
  shown_seal.reset();
  seal_drag_.reset();
  close_preview_document();
  current_preview_pdf.reset();
  current_page_index = 0;
  total_pages = 0;
  right_panel->page_label->setText(QStringLiteral("第 0 / 0 页"));
  right_panel->show_hint(true);
}

// The box follows the drawing: success only when the page was drawn; a failed drawing keeps the
// old picture, and says why.
void Vardelle::preview_stamp() {
  if (!current_doc) {
    show_no_preview_notice();
    return;
  }
  if (!inputs->seal()) {
    effects.show_info(QStringLiteral("提示"), QStringLiteral("请先选择印章图片"));
    return;
  }
  // With current_doc checked above, this fails only when the current page index is out of range.
  if (!request_drawing(current_page_index)) {
    effects.show_warning(QStringLiteral("提示"), QStringLiteral("no page to draw"));
    return;
  }
  // Set after the request, so the flag lands on the request just made; request_drawing carries it
  // to any later request sent before this one is shown.
  awaited_->confirm = true;
}

}  // namespace vardelle
