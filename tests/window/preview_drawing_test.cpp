// The preview's drawings on their own thread: the picture shown is the one drawing on the UI
// thread gave, the newest request wins, a page MuPDF takes minutes to draw leaves the window
// answering, and "正在渲染…" shows while a drawing takes long.

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "panels/ui/file_list_section.h"
#include "panels/ui/scale.h"
#include "panels/ui/stamp_settings_section.h"
#include "preview/fit.h"
#include "preview/overlay.h"
#include "preview/preview_document.h"
#include "preview/ui/preview_pane.h"
#include "support/pdf_test_support.h"
#include "support/processor_wait.h"
#include "window/window_under_test.h"

namespace fs = std::filesystem;

namespace {
// Rectangles over the whole page: MuPDF takes minutes over them at the preview's zoom.
constexpr int kSlowFills = 200000;
// The longest the event loop may go without turning while a page is drawn.
constexpr double kMostGapMs = 50;

// The longest the event loop went without turning since this was made: a timer ticks every
// 5 ms while the test lets the loop run, and the test's own calls into the window count too.
// Time the UI thread spent ready but waiting for a processor, on a machine busy with other
// work, is not the window's doing and is left out.
class LoopGaps {
 public:
  LoopGaps() {
    QObject::connect(&ticks_, &QTimer::timeout, [this] {
      const double waited = vardelle::test::waited_for_processor_ms();
      const double gap = double(since_tick_.nsecsElapsed()) / 1e6 - (waited - waited_at_tick_);
      longest_ms_ = std::max(longest_ms_, gap);
      since_tick_.restart();
      waited_at_tick_ = waited;
    });
    since_tick_.start();
    waited_at_tick_ = vardelle::test::waited_for_processor_ms();
    ticks_.start(5);
  }
  double longest_ms() const { return longest_ms_; }

 private:
  QTimer ticks_;
  QElapsedTimer since_tick_;
  double waited_at_tick_ = 0;
  double longest_ms_ = 0;
};

}  // namespace

class PreviewDrawingTest : public QObject, private vardelle::test::WindowFixture {
  Q_OBJECT

 private:
  vardelle::PreviewPane* pane() { return window().right_panel; }
  QImage shown() {
    auto* image = qobject_cast<QLabel*>(pane()->preview_canvas->widget());
    return image->pixmap().toImage();
  }
  bool notice_shown() { return pane()->render_notice->isVisible(); }

  // The page as drawing it on the UI thread gave, with the window's canvas, zooms, settings and
  // seal of now: rendered at the effective zoom times the screen's density, the seal drawn over
  // it, in the format of the picture shown.
  QImage drawn_at_once(const fs::path& file, int page_index) {
    vardelle::PreviewDocument document(file);
    const QSize canvas = pane()->canvas_size();
    const fz_rect page = document.page_size(page_index);
    const double zoom = vardelle::effective_zoom(canvas.width(), canvas.height(), page.x1 - page.x0,
                                                 page.y1 - page.y0, window().preview_zoom);
    const double density = pane()->devicePixelRatioF();
    vardelle::RgbImage image;
    document.render(page_index, zoom * density, image);
    vardelle::PreparedSeal prepared;
    vardelle::overlay_stamp(image, page_index, document.page_count(), zoom * density,
                            window().inputs->settings(), window().inputs->seal(), prepared);
    const QImage picture(image.rgb.data(), image.width, image.height, image.width * 3,
                         QImage::Format_RGB888);
    return picture.convertToFormat(shown().format());
  }

  // A first page MuPDF takes minutes to draw, then a plain one.
  fs::path slow_pdf() {
    const fs::path path = *files_ / "slow.pdf";
    vardelle::mupdf::Context ctx;
    vardelle::test::PdfBuilder builder(ctx);
    builder.add_page(vardelle::test::kA4,
                     vardelle::test::slow_content(vardelle::test::kA4, kSlowFills));
    builder.add_page();
    builder.save(path);
    return path;
  }

 private slots:
  void initTestCase() { use_own_home(); }

  void init() {
    open_window();
    ui_->root.resize(1400, 900);
  }

  void cleanup() { close_window(); }

  void the_picture_shown_is_the_page_drawn_at_once_data() {
    QTest::addColumn<double>("manual_zoom");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("page_index");
    QTest::addColumn<int>("size_steps");
    QTest::newRow("fitted") << 1.0 << "first_page" << 0 << 0;
    QTest::newRow("zoomed in, the seam strip of page 2") << 2.5 << "cross_page" << 1 << 0;
    QTest::newRow("the last of a run of slider steps") << 1.0 << "all_pages" << 2 << 50;
  }

  // Pixel for pixel, whatever requests came before: each slider step of a run supersedes the
  // one before, and the picture is the last one's.
  void the_picture_shown_is_the_page_drawn_at_once() {
    QFETCH(double, manual_zoom);
    QFETCH(QString, mode);
    QFETCH(int, page_index);
    QFETCH(int, size_steps);
    const fs::path file = pdf("three.pdf", 3);
    window().preview_zoom = manual_zoom;
    window().change_settings(
        [&](vardelle::StampSettings& s) { s.stamp_mode = mode.toStdString(); });
    window().load_pdf_preview(file);
    window().go_to_page(page_index);
    for (int step = 1; step <= size_steps; ++step) {
      window().stamp_section->size_scale->set_position(150 + step);
    }
    QVERIFY(drawn());
    QCOMPARE(window().inputs->settings().stamp_size, 150 + size_steps);
    QCOMPARE(window().current_page_index, page_index);
    const QImage expected = drawn_at_once(file, page_index);
    QCOMPARE(shown().size(), expected.size());
    QVERIFY(shown() == expected);
  }

  void a_slow_page_leaves_the_window_answering_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("turning the page") << "turn";
    QTest::newRow("a slider step, then turning the page") << "slider";
    QTest::newRow("clearing the file list") << "clear";
  }

  // While MuPDF works on the slow page the window answers: "正在渲染…" shows after half a
  // second, a page turn or a slider step supersedes the drawing (MuPDF abandons it, or the plain
  // page would wait minutes for it), clearing the list ends it, and no picture of it ever shows.
  void a_slow_page_leaves_the_window_answering() {
    QFETCH(QString, action);
    const fs::path file = slow_pdf();
    window().add_dropped_paths({file});
    window().load_pdf_preview(file);
    QVERIFY(window().is_drawing());
    // The window repaints once the file is loaded; from then on only the drawing is under way.
    QCoreApplication::processEvents();
    const LoopGaps gaps;
    QVERIFY(!notice_shown());
    QTRY_VERIFY_WITH_TIMEOUT(notice_shown(), 10000);
    QVERIFY(window().is_drawing());
    if (action == "clear") {
      QTest::mouseClick(window().file_section->clear_btn, Qt::LeftButton);
      QVERIFY(!window().is_drawing());
      QVERIFY(!notice_shown());
      QVERIFY(pane()->preview_hint->isVisible());
      QTest::qWait(200);
      QVERIFY(shown().isNull());
    } else {
      if (action == "slider") {
        window().stamp_section->size_scale->set_position(180);
        QVERIFY(window().is_drawing());
        QTest::qWait(50);
        QVERIFY(notice_shown());
      }
      QTest::mouseClick(pane()->next_btn, Qt::LeftButton);
      QVERIFY(drawn());
      QVERIFY(!notice_shown());
      QCOMPARE(pane()->page_label->text(), QStringLiteral("第 2 / 2 页 | 缩放: 100%"));
      QCOMPARE(window().inputs->settings().stamp_size, action == "slider" ? 180 : 150);
      QVERIFY(shown() == drawn_at_once(file, 1));
    }
    QVERIFY2(gaps.longest_ms() < kMostGapMs,
             qPrintable(QStringLiteral("the event loop waited %1 ms").arg(gaps.longest_ms())));
  }
};

QTEST_MAIN(PreviewDrawingTest)
#include "preview_drawing_test.moc"
