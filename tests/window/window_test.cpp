/*
 * Qt Test suite for the main window (Vardelle), which is built on a QMainWindow with a
 * RecordingEffects object that records message boxes and opened URLs. initTestCase points the home
 * folder at a temporary directory, so config reads and writes land there. init builds a fresh
 * root, effects object and window before each test, and cleanup tears them down and deletes the
 * config file so that no test sees another's saved settings. Pure layout formulas are checked
 * through data-driven rows, while the other tests drive the live window through its menu, about
 * dialog, config saving and PDF stamping.
 */
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/config.h"
#include "app/ui/about_dialog.h"
#include "app/ui/translation.h"
#include "app/ui/vardelle.h"
#include "app/ui/window_geometry.h"
#include "output/log_sink.h"
#include "output/ui/output_dir_messages.h"
#include "panels/ui/action_buttons.h"
#include "rules/paths.h"
#include "support/pdf_test_support.h"
#include "window/recording_effects.h"

// Registers WindowPlacement with the meta-type system so QTest::addColumn can use it as a data
// column in placement_on_screens_data.
Q_DECLARE_METATYPE(vardelle::WindowPlacement)

using vardelle::RecordingEffects;
using vardelle::Vardelle;

class WindowTest : public QObject {
  Q_OBJECT

 private:
  // Serves as the home folder for the whole run, and stays valid until the test object is
  // destroyed.
  QTemporaryDir home_;
  std::unique_ptr<QMainWindow> root_;
  std::unique_ptr<RecordingEffects> effects_;
  // Declared last so that, with reverse destruction order, window_ would go before the objects it
  // was constructed from even without cleanup.
  std::unique_ptr<Vardelle> window_;

  // Triggers the first action of the first menu (the single entry checked in menu_has_one_entry),
  // then looks the dialog up by object name among root_'s children; yields null if no such dialog
  // exists.
  QDialog* open_about() {
    QMenu* menu = root_->menuBar()->actions().at(0)->menu();
    menu->actions().at(0)->trigger();
    auto* dialog = root_->findChild<QDialog*>("about_dialog");
    return dialog;
  }

 private slots:
  // Runs once before every test function, so all windows created later resolve the home folder to
  // home_.
  void initTestCase() {
    QVERIFY(home_.isValid());
    // The home folder is HOME on Linux, USERPROFILE on Windows.
    qputenv("HOME", home_.path().toUtf8());
    qputenv("USERPROFILE", home_.path().toUtf8());
  }

  // Runs before each test function, giving every test a newly constructed window that reads
  // whatever config file is present at that moment.
  void init() {
    root_ = std::make_unique<QMainWindow>();
    effects_ = std::make_unique<RecordingEffects>();
    window_ = std::make_unique<Vardelle>(*root_, *effects_);
    // Shown so that visibility checks, such as the start button and the about dialog, refer to a
    // mapped window.
    root_->show();
  }

  // Runs after each test; stored_settings_are_loaded_at_start also calls it directly to replace
  // the window.
  void cleanup() {
    window_.reset();
    root_.reset();
    effects_.reset();
    // Without this, a config saved by one test would become the starting settings of the next.
    QFile::remove(home_.filePath(vardelle::kConfigFileName));
  }

  void title_and_configuration_file() {
    QCOMPARE(root_->windowTitle(), QStringLiteral("Vardelle v1.0.0"));
    QCOMPARE(window_->config_file.filename().string(), std::string(".vardelle_config.json"));
    QCOMPARE(QString::fromStdString(vardelle::path_text(window_->config_file.parent_path())),
             QDir::toNativeSeparators(home_.path()));
  }

  // For a 1400 x 900 window the position is half the leftover space: (1920-1400)/2 = 260 and
  // (1080-900)/2 = 90. On 1280 x 768 it goes negative, (1280-1400)/2 = -60, and is kept unclipped.
  // The odd row shows halves are dropped: (1921-1400)/2 = 260.5 gives 260.
  void centring_formulas_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("window");
    QTest::addColumn<QPoint>("dialog");
    QTest::newRow("full HD") << QSize(1920, 1080) << QPoint(260, 90) << QPoint(750, 380);
    QTest::newRow("narrow and low screen")
        << QSize(1280, 768) << QPoint(-60, -66) << QPoint(430, 224);
    QTest::newRow("odd screen") << QSize(1921, 1081) << QPoint(260, 90) << QPoint(750, 380);
  }

  void centring_formulas() {
    QFETCH(QSize, screen);
    QFETCH(QPoint, window);
    QFETCH(QPoint, dialog);
    QCOMPARE(vardelle::centered_position(screen.width(), screen.height(), 1400, 900), window);
    QCOMPARE(vardelle::dialog_position(screen.width(), screen.height(), 420, 320), dialog);
  }

  // The second screen's x offset adds to the centred x: 1920 + 260 = 2180. When the available area
  // cannot hold the wanted size, the size shrinks, and the minimum drops to the placed size only
  // in the dimension that fell below it; for example, 1366 x 768 keeps min width 1200 but gets min
  // height 680. A top task bar moves y to the available top, 40.
  void placement_on_screens_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<vardelle::WindowPlacement>("placement");
    const QSize wanted(1400, 900);
    const QSize least(1200, 700);
    QTest::newRow("full HD with a task bar") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1040)
                                             << vardelle::WindowPlacement{wanted, least, {260, 90}};
    QTest::newRow("second screen to the right")
        << QRect(1920, 0, 1920, 1080) << QRect(1920, 0, 1920, 1080)
        << vardelle::WindowPlacement{wanted, least, {2180, 90}};
    QTest::newRow("1600 x 900: the task bar would hide the bottom")
        << QRect(0, 0, 1600, 900) << QRect(0, 0, 1600, 860)
        << vardelle::WindowPlacement{{1400, 812}, least, {92, 0}};
    QTest::newRow("1366 x 768 with a task bar")
        << QRect(0, 0, 1366, 768) << QRect(0, 0, 1366, 728)
        << vardelle::WindowPlacement{{1350, 680}, {1200, 680}, {0, 0}};
    QTest::newRow("1280 x 720, task bar on top")
        << QRect(0, 0, 1280, 720) << QRect(0, 40, 1280, 680)
        << vardelle::WindowPlacement{{1264, 632}, {1200, 632}, {0, 40}};
  }

  void placement_on_screens() {
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(vardelle::WindowPlacement, placement);
    const vardelle::WindowPlacement placed = vardelle::place_main_window(
        screen, available, {1400, 900}, {1200, 700}, vardelle::kTypicalWindowFrame);
    QCOMPARE(placed.size, placement.size);
    QCOMPARE(placed.minimum, placement.minimum);
    QCOMPARE(placed.position, placement.position);
    // grownBy adds the frame margins, so this checks that the whole framed window, not just its
    // client area, fits the available area in every row.
    QVERIFY(available.contains(
        QRect(placed.position, placed.size.grownBy(vardelle::kTypicalWindowFrame))));
  }

  // On a screen large enough the window has its own size and place; on a smaller one (the same
  // test on a 1280 x 720 screen) all of it, frame included, stays on the screen.
  void window_fits_its_screen() {
    const QScreen& screen = *root_->screen();
    const QRect available = screen.availableGeometry();
    // Which branch runs depends on the screen of the machine running the test; 1000 available
    // pixels leave room for 900 plus a frame.
    if (available.height() >= 1000) {
      QCOMPARE(root_->size(), QSize(1400, 900));
      QCOMPARE(root_->minimumSize(), QSize(1200, 700));
      QCOMPARE(root_->pos(), vardelle::centered_position(screen.geometry().width(),
                                                         screen.geometry().height(), 1400, 900));
      return;
    }
    // On a smaller screen at least one dimension must have been reduced from the wanted size.
    QVERIFY(root_->width() < 1400 || root_->height() < 900);
    // The message prints the frame rectangle so a failure shows where the window ended up.
    QVERIFY2(available.contains(root_->frameGeometry()),
             qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                            .arg(root_->frameGeometry().x())
                            .arg(root_->frameGeometry().y())
                            .arg(root_->frameGeometry().width())
                            .arg(root_->frameGeometry().height())));
    QVERIFY(root_->minimumWidth() <= root_->width() && root_->minimumHeight() <= root_->height());
    // Even when shrunk, the start button must still be shown.
    QVERIFY(window_->action_buttons->start_btn->isVisible());
  }

  // Qt's own texts are Chinese: the buttons of a question box read 确定 and 取消.
  void qt_speaks_chinese() {
    // Installs on the whole application through qApp, so Qt's standard dialog buttons pick up the
    // translation.
    QVERIFY(vardelle::install_chinese_translation(*qApp));
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QString(),
                    QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
  }

  void menu_has_one_entry() {
    const QList<QAction*> menus = root_->menuBar()->actions();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus[0]->text(), QStringLiteral("使用帮助"));
    // A tear-off would add a separate entry and change what open_about triggers.
    QCOMPARE(menus[0]->menu()->isTearOffEnabled(), false);
    const QList<QAction*> entries = menus[0]->menu()->actions();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0]->text(), QStringLiteral("关于我们"));
  }

  void panes_share_width_one_to_two() {
    QSplitter* panes = window_->paned_window;
    QVERIFY(panes);
    QCOMPARE(panes->count(), 2);
    // Stretch factors 1 and 2 divide spare width between the two panes in a one-to-two ratio.
    QCOMPARE(panes->widget(0)->sizePolicy().horizontalStretch(), 1);
    QCOMPARE(panes->widget(1)->sizePolicy().horizontalStretch(), 2);
    QCOMPARE(window_->main_frame->layout()->contentsMargins(), QMargins(10, 10, 10, 10));
  }

  void about_dialog_shows_its_items() {
    QDialog* dialog = open_about();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("关于我们"));
    QCOMPARE(dialog->size(), QSize(420, 320));
    // Equal minimum and maximum mean the dialog cannot be resized.
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog->parentWidget(), root_.get());
    const QRect screen = root_->screen()->geometry();
    // Uses the same formula as the centring rows, measured on the root's screen rather than on the
    // root window.
    QCOMPARE(dialog->pos(), vardelle::dialog_position(screen.width(), screen.height(), 420, 320));

    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      texts << label->text();
    }
    // Only the first four labels are compared, in the order findChildren returns them; the fifth
    // label's text is left unchecked.
    QCOMPARE(texts.mid(0, 4), QStringList({"Vardelle", "版本：v1.0.0", "Holtmere",
                                           QStringLiteral("官网：") + vardelle::kWebsite}));
    QCOMPARE(texts.size(), 5);
  }

  void website_click_opens_the_browser_and_keeps_the_dialog() {
    QDialog* dialog = open_about();
    auto* link = dialog->findChild<QLabel*>("website_label");
    QVERIFY(link);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    // The click reaches effects_ instead of a real browser, so the test can inspect the URL it
    // received.
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(effects_->opened_urls, QStringList{vardelle::kWebsite});
    QVERIFY(dialog->isVisible());

    // Other labels do nothing.
    QTest::mouseClick(dialog->findChildren<QLabel*>().at(0), Qt::LeftButton);
    QCOMPARE(effects_->opened_urls.size(), 1);
  }

  void close_button_destroys_the_dialog() {
    // QPointer becomes null once the dialog is deleted, so it can be checked after the click.
    QPointer<QDialog> dialog = open_about();
    auto* close = dialog->findChild<QPushButton*>();
    QCOMPARE(close->text(), QStringLiteral("关闭"));
    QTest::mouseClick(close, Qt::LeftButton);
    // Polls because the deletion may happen later, from the event loop, rather than during the
    // click.
    QTRY_VERIFY(dialog.isNull());
  }

  void save_config_reports_success_and_writes_the_file() {
    window_->inputs->update_settings([](vardelle::StampSettings& s) { s.stamp_size = 149; });
    window_->save_config();
    QCOMPARE(effects_->boxes.size(), size_t(1));
    QCOMPARE(effects_->boxes[0],
             (RecordingEffects::Box{"info", QStringLiteral("成功"), QStringLiteral("配置已保存")}));
    // Reading into fresh defaults proves that 149 came from the file and not from memory.
    vardelle::StampSettings loaded = vardelle::default_settings(vardelle::home_folder());
    vardelle::read_config(window_->config_file, loaded);
    QCOMPARE(loaded.stamp_size, 149);
  }

  void failed_save_shows_the_reason() {
    QDir().mkpath(home_.filePath(vardelle::kConfigFileName));  // a folder in the file's place
    window_->save_config();
    // Removed before the checks so that a failing check cannot leave a folder behind that
    // cleanup's QFile::remove could not delete.
    QDir(home_.filePath(vardelle::kConfigFileName)).removeRecursively();
    QCOMPARE(effects_->boxes.size(), size_t(1));
    QCOMPARE(effects_->boxes[0].kind, QStringLiteral("error"));
    QCOMPARE(effects_->boxes[0].title, QStringLiteral("错误"));
    QVERIFY2(effects_->boxes[0].text.startsWith(QStringLiteral("保存配置失败: ")),
             qPrintable(effects_->boxes[0].text));
    // A failed save leaves the in-memory settings at the value the window was built with, 150.
    QCOMPARE(window_->inputs->settings().stamp_size, 150);
  }

  void the_sample_seal_is_drawn_at_start() {
    const vardelle::SealImage seal = window_->inputs->seal();
    QVERIFY(seal);
    QCOMPARE(seal->width, 200);
    QCOMPARE(seal->height, 200);
  }

  void stamp_pdf_uses_the_live_settings_and_seal() {
    namespace t = vardelle::test;
    t::TempDir dir;
    vardelle::mupdf::Context ctx;
    {
      t::PdfBuilder pdf(ctx);
      pdf.add_page();
      pdf.add_page();
      pdf.save(dir / "in.pdf");
    }
    window_->inputs->update_settings(
        [](vardelle::StampSettings& s) { s.stamp_mode = "last_page"; });
    window_->inputs->set_seal(std::make_shared<const vardelle::Raster>(t::test_seal()));
    // The seal and mode are not passed in; stamp_pdf must take both from the window's current
    // inputs.
    window_->stamp_pdf(dir / "in.pdf", dir / "out.pdf");

    // The seal's red top half lands in the bottom-right square of the last page only.
    QCOMPARE(t::render_page(ctx, dir / "out.pdf", 1).at(470, 650), t::kRed);
    // Page 0 is the first of the two pages and must keep the plain page colour.
    QCOMPARE(t::render_page(ctx, dir / "out.pdf", 0).at(470, 650), t::kPageColour);
  }

  // The engine reports what went wrong with the output folder; the window words the box.
  void output_folder_failures_are_worded_for_the_box() {
    namespace t = vardelle::test;
    using vardelle::path_text;
    t::TempDir temp;
    const std::filesystem::path file = temp / "report.txt";
    t::write_file(file, "text");
    // Collects the engine's messages, which this test leaves unchecked.
    vardelle::BufferedLog log;
    try {
      // The path names an existing regular file, so the engine reports it as not writable, and the
      // box quotes the path.
      vardelle::prepare_output_dir(path_text(file), log);
      QFAIL("no error");
    } catch (const vardelle::OutputDirError& e) {
      QCOMPARE(vardelle::output_dir_box_text(e).toStdString(),
               "输出目录没有写入权限：\n" + path_text(file) + "\n\n请更换输出目录。");
    }
    try {
      // A folder cannot be created beneath a file, so the box quotes the engine's reason instead
      // of the path.
      vardelle::prepare_output_dir(path_text(file / "out"), log);
      QFAIL("no error");
    } catch (const vardelle::OutputDirError& e) {
      QCOMPARE(vardelle::output_dir_box_text(e).toStdString(),
               "无法创建输出目录：\n" + e.reason() + "\n\n请检查路径或权限。");
    }
  }

  void stored_settings_are_loaded_at_start() {
    // Drops the window that init built, so that a new one is constructed after the file exists.
    cleanup();
    QFile file(home_.filePath(vardelle::kConfigFileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"stamp_size": 300, "stamp_mode": "cross_page"})");
    file.close();
    init();
    const vardelle::StampSettings s = window_->inputs->settings();
    QCOMPARE(s.stamp_size, 300);
    QCOMPARE(s.stamp_mode, std::string("cross_page"));
    // The file has no custom_pages key, so it keeps its default of "1"; only the keys present
    // override the defaults.
    QCOMPARE(s.custom_pages, std::string("1"));
  }
};

// Creates the application and runs each private slot as a test, wrapped by init and cleanup; the
// moc include is needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
