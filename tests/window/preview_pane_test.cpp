// The preview pane: loading, paging, zoom, panning, the wheel, clearing and the stamp preview.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/config.h"
#include "panels/ui/scale.h"
#include "panels/ui/stamp_settings_section.h"
#include "preview/fit.h"
#include "preview/preview_document.h"
#include "preview/ui/preview_pane.h"
#include "rules/paths.h"
#include "rules/placement.h"
#include "support/pdf_test_support.h"
#include "window/window_under_test.h"

namespace fs = std::filesystem;
using vardelle::RecordingEffects;

// Qt Test suite for the preview pane, driven through WindowFixture. init opens a new 1400x900
// window before each slot and cleanup closes it, so no zoom, page or setting carries across tests.
// Message boxes the window would show are collected in effects().boxes and checked instead. Tests
// call window handlers directly or click the pane's widgets. Where a drawing must finish before
// checking the picture or the label, they wait with drawn().
class PreviewPaneTest : public QObject, private vardelle::test::WindowFixture {
  Q_OBJECT

 private:
  vardelle::PreviewPane* pane() { return window().right_panel; }
  QString page_label() { return pane()->page_label->text(); }
  // The pixmap on the label inside the scroll area. It is null before any page is drawn and after
  // clearing.
  QImage shown() {
    auto* image = qobject_cast<QLabel*>(pane()->preview_canvas->widget());
    return image->pixmap().toImage();
  }

 private slots:
  void initTestCase() { use_own_home(); }

  void init() {
    open_window();
    // A fixed size keeps the canvas, and so the fitted zoom and picture size, the same in every
    // test.
    ui_->root.resize(1400, 900);
  }

  void cleanup() { close_window(); }

  // The empty canvas is one colour, before any file and after clearing.
  void the_empty_canvas_is_plain() {
    // Compares every pixel of the grabbed viewport with the top-left one.
    const auto plain = [this] {
      const QImage canvas = pane()->preview_canvas->viewport()->grab().toImage();
      for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
          if (canvas.pixel(x, y) != canvas.pixel(0, 0)) {
            return false;
          }
        }
      }
      return true;
    };
    QVERIFY(plain());
    window().load_pdf_preview(pdf("one.pdf", 1));
    // Cleared without waiting for drawn(), so the check covers a drawing still under way.
    window().clear_preview();
    QVERIFY(plain());
  }

  void loading_shows_the_first_page_and_hides_the_hint() {
    QVERIFY(pane()->preview_hint->isVisibleTo(pane()));
    window().load_pdf_preview(pdf("three.pdf", 3));
    QVERIFY(window().current_doc);
    QCOMPARE(window().total_pages, 3);
    // Before the drawing ends the label has only the page count; the zoom part appears once
    // drawn() succeeds.
    QCOMPARE(page_label(), QStringLiteral("第 1 / 3 页"));
    QVERIFY(drawn());
    QCOMPARE(page_label(), QStringLiteral("第 1 / 3 页 | 缩放: 100%"));
    QVERIFY(!pane()->preview_hint->isVisibleTo(pane()));
    QVERIFY(!shown().isNull());
    QVERIFY(effects().boxes.empty());
    // Drawn at the screen's pixel density, shown at its size in layout pixels.
    const double density = pane()->devicePixelRatioF();
    // At a density of 2, a 1200x1700 pixel picture would give a widget of 600x850.
    QCOMPARE(shown().devicePixelRatio(), density);
    QCOMPARE(pane()->preview_canvas->widget()->size(), shown().size() / density);
  }

  void a_document_without_pages_draws_nothing() {
    window().load_pdf_preview(pdf("empty.pdf", 0));
    QVERIFY(!window().is_drawing());
    // With no pages the label still reads page 1 of 0, and neither page button shows a box, unlike
    // the no-document case.
    QCOMPARE(page_label(), QStringLiteral("第 1 / 0 页"));
    QVERIFY(shown().isNull());
    QTest::mouseClick(pane()->next_btn, Qt::LeftButton);
    QTest::mouseClick(pane()->prev_btn, Qt::LeftButton);
    QCOMPARE(window().current_page_index, 0);
    QVERIFY(effects().boxes.empty());
  }

  void a_damaged_file_leaves_no_document_and_the_old_picture() {
    window().load_pdf_preview(pdf("good.pdf", 2));
    QVERIFY(drawn());
    const QImage before = shown();
    const QString label = page_label();
    const fs::path broken = *files_ / "broken.pdf";
    vardelle::test::write_file(broken, "not a pdf at all");

    window().load_pdf_preview(broken);

    QVERIFY(!window().current_doc);
    QCOMPARE(effects().boxes.size(), size_t(1));
    QCOMPARE(effects().boxes[0].title, QStringLiteral("错误"));
    QVERIFY(effects().boxes[0].text.startsWith(QStringLiteral("无法加载PDF: ")));
    // The failed load shows one error box and leaves the previous picture and label untouched.
    QCOMPARE(shown(), before);
    QCOMPARE(page_label(), label);
  }

  void a_second_file_replaces_the_first() {
    window().load_pdf_preview(pdf("a.pdf", 3));
    window().zoom_in();
    window().load_pdf_preview(pdf("b.pdf", 5));
    QVERIFY(drawn());
    // The manual factor from the first file, 1.0 plus one 0.25 step, carries over to the second.
    QCOMPARE(page_label(), QStringLiteral("第 1 / 5 页 | 缩放: 125%"));
    QVERIFY(!pane()->preview_hint->isVisibleTo(pane()));
  }

  void page_buttons_stop_at_the_ends() {
    // With no document, the next button only shows the info box asking for a file first.
    QTest::mouseClick(pane()->next_btn, Qt::LeftButton);
    QCOMPARE(effects().boxes.size(), size_t(1));
    QCOMPARE(effects().boxes[0],
             (RecordingEffects::Box{"info", "提示",
                                    QStringLiteral("请先双击左侧文件列表中的PDF文件进行预览")}));
    effects().boxes.clear();

    window().load_pdf_preview(pdf("two.pdf", 2));
    QTest::mouseClick(pane()->prev_btn, Qt::LeftButton);
    QCOMPARE(window().current_page_index, 0);
    QTest::mouseClick(pane()->next_btn, Qt::LeftButton);
    QCOMPARE(window().current_page_index, 1);
    QVERIFY(drawn());
    QCOMPARE(page_label(), QStringLiteral("第 2 / 2 页 | 缩放: 100%"));
    QTest::mouseClick(pane()->next_btn, Qt::LeftButton);
    QCOMPARE(window().current_page_index, 1);
    // Pressing past either end leaves the index where it is and shows no box.
    QVERIFY(effects().boxes.empty());
  }

  void zoom_steps_stop_at_their_ends() {
    for (int i = 0; i < 20; ++i) {
      QTest::mouseClick(pane()->zoom_in_btn, Qt::LeftButton);
    }
    // Steps of 0.25 reach 5.0 after 16 clicks; the last 4 change nothing.
    QCOMPARE(window().preview_zoom, 5.0);
    QCOMPARE(pane()->zoom_label->text(), QStringLiteral("500%"));
    QTest::mouseClick(pane()->zoom_reset_btn, Qt::LeftButton);
    QCOMPARE(pane()->zoom_label->text(), QStringLiteral("100%"));
    for (int i = 0; i < 3; ++i) {
      QTest::mouseClick(pane()->zoom_out_btn, Qt::LeftButton);
    }
    // Three steps down from the reset 1.0 reach the 0.25 floor, and the fourth stays there.
    QCOMPARE(window().preview_zoom, 0.25);
    QTest::mouseClick(pane()->zoom_out_btn, Qt::LeftButton);
    QCOMPARE(window().preview_zoom, 0.25);
    QCOMPARE(pane()->zoom_label->text(), QStringLiteral("25%"));
  }

  void the_page_label_shows_the_manual_factor() {
    window().load_pdf_preview(pdf("five.pdf", 5));
    window().zoom_in();
    window().zoom_in();
    window().next_page();
    QVERIFY(drawn());
    QCOMPARE(page_label(), QStringLiteral("第 2 / 5 页 | 缩放: 150%"));
  }

  void the_wheel_scrolls_and_zooms_with_control() {
    window().load_pdf_preview(pdf("one.pdf", 1));
    // A factor of 4.0 makes the page taller than the canvas, so the scroll bar has a range.
    // render_page applies it because setting the field alone draws nothing.
    window().preview_zoom = 4.0;
    window().render_page(0);
    QVERIFY(drawn());
    QScrollBar* bar = pane()->preview_canvas->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const int step = pane()->scroll_step();
    bar->setValue(bar->maximum() / 2);
    const int middle = bar->value();
    // A delta of 120 moves up one step and -240 moves down two, ending one step below the middle.
    window().on_canvas_mousewheel(120, false);
    QCOMPARE(bar->value(), middle - step);
    window().on_canvas_mousewheel(-240, false);
    QCOMPARE(bar->value(), middle + step);
    // Half a notch, 60, moves nothing.
    window().on_canvas_mousewheel(60, false);
    QCOMPARE(bar->value(), middle + step);
    window().on_canvas_mousewheel(0, true);
    // With control, a delta of 0 zooms out one step (4.0 to 3.75) and 120 zooms back in.
    QCOMPARE(window().preview_zoom, 3.75);
    window().on_canvas_mousewheel(120, true);
    QCOMPARE(window().preview_zoom, 4.0);
  }

  // The picture follows the pointer: moving it left and up shows more of the right and bottom.
  void panning_moves_the_picture_with_the_pointer() {
    window().load_pdf_preview(pdf("one.pdf", 1));
    window().preview_zoom = 4.0;
    window().render_page(0);
    QVERIFY(drawn());
    QScrollBar* horizontal = pane()->preview_canvas->horizontalScrollBar();
    QScrollBar* vertical = pane()->preview_canvas->verticalScrollBar();
    // Moving before a press starts a drag scrolls nothing.
    window().on_drag_move(50, 50);
    QCOMPARE(vertical->value(), 0);
    window().on_drag_start(100, 100);
    QVERIFY(window().is_dragging);
    window().on_drag_move(90, 80);
    // Scrolling is the press point minus the pointer: 100-90 = 10 across and 100-80 = 20 down.
    QCOMPARE(horizontal->value(), 10);
    QCOMPARE(vertical->value(), 20);
    window().on_drag_end();
    QVERIFY(!window().is_dragging);
    // After on_drag_end, further moves no longer scroll.
    window().on_drag_move(0, 0);
    QCOMPARE(vertical->value(), 20);
  }

  void clearing_closes_the_document_and_brings_the_hint_back() {
    window().load_pdf_preview(pdf("one.pdf", 1));
    window().zoom_in();
    window().clear_preview();
    QVERIFY(!window().current_doc);
    QVERIFY(!window().current_preview_pdf);
    QCOMPARE(window().total_pages, 0);
    QCOMPARE(page_label(), QStringLiteral("第 0 / 0 页"));
    QVERIFY(pane()->preview_hint->isVisibleTo(pane()));
    QVERIFY(shown().isNull());
    // Clearing keeps the manual factor, 125% after one zoom_in.
    QCOMPARE(pane()->zoom_label->text(), QStringLiteral("125%"));
  }

  void the_stamp_preview_confirms_only_a_drawn_page() {
    QTest::mouseClick(pane()->preview_btn, Qt::LeftButton);
    // With no document the button only asks for a file.
    QCOMPARE(effects().boxes.back().text,
             QStringLiteral("请先双击左侧文件列表中的PDF文件进行预览"));
    effects().boxes.clear();

    window().load_pdf_preview(pdf("one.pdf", 1));
    QTest::mouseClick(pane()->preview_btn, Qt::LeftButton);
    QVERIFY(drawn());
    // The success box appears only once the drawing has finished.
    QCOMPARE(effects().boxes.size(), size_t(1));
    QCOMPARE(effects().boxes[0],
             (RecordingEffects::Box{"info", "成功", QStringLiteral("已更新预览效果")}));
    const QImage confirmed = shown();

    // A seal that cannot be prepared: the drawing fails and the old picture stays.
    window().change_settings([](vardelle::StampSettings& s) { s.stamp_size = 0; });
    QTest::mouseClick(pane()->preview_btn, Qt::LeftButton);
    // The warning is not shown at the click; it comes when the drawing ends, as the count going
    // from 1 to 2 after drawn() shows.
    QCOMPARE(effects().boxes.size(), size_t(1));
    QVERIFY(drawn());
    QCOMPARE(effects().boxes.size(), size_t(2));
    QCOMPARE(effects().boxes[1].kind, QStringLiteral("warning"));
    QCOMPARE(effects().boxes[1].title, QStringLiteral("提示"));
    QVERIFY(!effects().boxes[1].text.isEmpty());
    QCOMPARE(shown(), confirmed);
  }

  // Pressing on the seal and dragging moves it: the offsets follow the pointer in points, the
  // sliders and labels follow, and the picture is the one the sliders alone give.
  void dragging_the_seal_places_it() {
    window().load_pdf_preview(pdf("one.pdf", 1));
    QVERIFY(drawn());
    QVERIFY(window().shown_seal);
    const vardelle::SealBox box = *window().shown_seal;
    // image_point(0, 0) is negated to give the picture's top-left in the coordinates on_drag_start
    // takes. Adding the seal box's centre then gives a point on the seal.
    const QPoint image_origin = -pane()->image_point(0, 0);
    const QPoint on_seal = image_origin + QPoint(box.x + box.width / 2, box.y + box.height / 2);
    const double zoom = window().shown_zoom;

    window().on_drag_start(on_seal.x(), on_seal.y());
    // A press on the seal moves the seal instead of panning, so is_dragging stays false.
    QVERIFY(!window().is_dragging);
    window().on_drag_move(on_seal.x() + 30, on_seal.y() - 20);
    window().on_drag_end();
    QVERIFY(drawn());

    // The 30 and -20 pointer pixels become offsets in points through the zoom the picture was
    // drawn at.
    const int x_offset = vardelle::dragged_offset(0, 30, zoom);
    const int y_offset = vardelle::dragged_offset(0, -20, zoom);
    QVERIFY(x_offset > 0 && y_offset < 0);
    const vardelle::StampSettings now = window().inputs->settings();
    QCOMPARE(now.stamp_x_offset, x_offset);
    QCOMPARE(now.stamp_y_offset, y_offset);
    QCOMPARE(window().stamp_section->x_offset_scale->position(), double(x_offset));
    QCOMPARE(window().stamp_section->y_offset_value_label->text(),
             QString::number(y_offset) + "px");
    const QImage dragged = shown();

    window().change_settings([](vardelle::StampSettings& s) {
      s.stamp_x_offset = 0;
      s.stamp_y_offset = 0;
    });
    window().render_page(0);
    QVERIFY(drawn());
    // Resetting the offsets and redrawing gives a different picture, so the equality below is only
    // reached through the sliders.
    QVERIFY(shown() != dragged);
    window().stamp_section->x_offset_scale->set_position(x_offset);
    window().stamp_section->y_offset_scale->set_position(y_offset);
    QVERIFY(drawn());
    QCOMPARE(shown(), dragged);

    // Anywhere else the press pans.
    window().on_drag_start(image_origin.x() + 2, image_origin.y() + 2);
    QVERIFY(window().is_dragging);
    window().on_drag_end();
  }

  // Moving a slider draws the previewed page again with the new setting at once.
  void a_slider_step_redraws_the_previewed_page() {
    window().stamp_section->size_scale->set_position(180);
    // With no document, a slider step changes the setting but draws nothing.
    QVERIFY(shown().isNull());
    window().load_pdf_preview(pdf("one.pdf", 1));
    QVERIFY(drawn());
    const QImage before = shown();
    window().stamp_section->size_scale->set_position(200);
    QVERIFY(drawn());
    QVERIFY(shown() != before);
    // The seal's width in the picture is the new size scaled by the zoom it was drawn at.
    QCOMPARE(window().shown_seal->width, vardelle::scale_by_zoom(200, window().shown_zoom));
  }

  // Page Down, Page Up, End and Home turn the pages while the canvas (a click gives it focus) or
  // a control of the pane has focus; the page box keeps Home and End for its text.
  void page_keys_move_through_the_document() {
    QScrollArea* canvas = pane()->preview_canvas;
    // Without a document, a page key shows the same box as the buttons.
    QTest::keyClick(canvas, Qt::Key_PageDown);
    QCOMPARE(effects().boxes.size(), size_t(1));
    QCOMPARE(effects().boxes[0].text, QStringLiteral("请先双击左侧文件列表中的PDF文件进行预览"));
    effects().boxes.clear();

    window().load_pdf_preview(pdf("long.pdf", 500));
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // A click on the viewport gives the canvas focus, so key presses reach the window's page
    // handling.
    QCOMPARE(ui_->root.focusWidget(), canvas);
    struct Step {
      Qt::Key key;
      QWidget* target;
      int page_index;
    };
    // End on the page box stays at page 0 because the box keeps End for its text. Page Down still
    // turns pages there and on the zoom button. Each key at an end leaves the index unchanged.
    const std::vector<Step> steps = {
        {Qt::Key_PageDown, canvas, 1},
        {Qt::Key_End, canvas, 499},
        {Qt::Key_PageDown, canvas, 499},
        {Qt::Key_PageUp, pane()->next_btn, 498},
        {Qt::Key_Home, canvas, 0},
        {Qt::Key_PageUp, canvas, 0},
        {Qt::Key_End, pane()->page_entry, 0},
        {Qt::Key_PageDown, pane()->page_entry, 1},
        {Qt::Key_PageDown, pane()->zoom_in_btn, 2},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
      QTest::keyClick(steps[i].target, steps[i].key);
      // The message names the failing step and the index reached.
      QVERIFY2(
          window().current_page_index == steps[i].page_index,
          qPrintable(
              QStringLiteral("step %1: page index %2").arg(i).arg(window().current_page_index)));
    }
    QVERIFY(drawn());
    // The last step leaves index 2, shown as page 3.
    QCOMPARE(page_label(), QStringLiteral("第 3 / 500 页 | 缩放: 100%"));
    QVERIFY(effects().boxes.empty());
  }

  void the_page_box_goes_to_the_page_typed_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("page_index");
    QTest::addColumn<bool>("range_shown");
    const auto row = [](const char* name, const char* typed, const char* kept, int page_index,
                        bool range_shown) {
      QTest::newRow(name) << QString(typed) << QString(kept) << page_index << range_shown;
    };
    row("a page within", "250", "", 249, false);
    row("the last page", "500", "", 499, false);
    // The box takes no letters, so 2a5 arrives as 25, index 24.
    row("letters are not taken", "2a5", "", 24, false);
    row("nothing typed does nothing", "", "", 0, false);
    // Out-of-range numbers stay in the box and only the range box shows, leaving index 0.
    row("beyond the last page", "501", "501", 0, true);
    row("page 0", "0", "0", 0, true);
  }

  // A number typed and Enter goes to that page and empties the box; a number beyond the
  // document names the range and stays selected, to be typed over.
  void the_page_box_goes_to_the_page_typed() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(int, page_index);
    QFETCH(bool, range_shown);
    window().load_pdf_preview(pdf("long.pdf", 500));
    QVERIFY(drawn());
    QLineEdit* entry = pane()->page_entry;
    QTest::keyClicks(entry, typed);
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(window().current_page_index, page_index);
    QCOMPARE(entry->text(), kept);
    if (range_shown) {
      QCOMPARE(effects().boxes.size(), size_t(1));
      QCOMPARE(effects().boxes[0],
               (RecordingEffects::Box{"info", "提示", QStringLiteral("页码范围: 1 – 500")}));
      QCOMPARE(entry->selectedText(), kept);
      // Out-of-range input starts no drawing, so the test ends here.
      return;
    }
    QVERIFY(effects().boxes.empty());
    QVERIFY(drawn());
    QCOMPARE(page_label(), QStringLiteral("第 %1 / 500 页 | 缩放: 100%").arg(page_index + 1));
  }

  // The seal is drawn into the shown page: the same page without a seal differs.
  void the_shown_page_carries_the_seal() {
    window().load_pdf_preview(pdf("one.pdf", 1));
    QVERIFY(drawn());
    const QImage with_seal = shown();
    // In last_page mode the first page of a two-page file carries no seal.
    window().change_settings([](vardelle::StampSettings& s) { s.stamp_mode = "last_page"; });
    window().load_pdf_preview(pdf("two.pdf", 2));
    QVERIFY(drawn());
    const QImage first_of_two = shown();
    // Sizes are checked equal first, so the difference below comes from the content, not the
    // dimensions.
    QCOMPARE(with_seal.size(), first_of_two.size());
    QVERIFY(with_seal != first_of_two);
  }
};

// Provides main: it creates the application and runs each private slot, with init before and
// cleanup after each test.
QTEST_MAIN(PreviewPaneTest)
#include "preview_pane_test.moc"
