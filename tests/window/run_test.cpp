// The batch run in the window: the start button's checks, the output folder, the worker's
// progress and the summary.

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "output/ui/progress_panel.h"
#include "panels/ui/action_buttons.h"
#include "panels/ui/file_list_section.h"
#include "panels/ui/output_section.h"
#include "panels/ui/stamp_settings_section.h"
#include "rules/paths.h"
#include "rules/png_codec.h"
#include "signing/signing.h"
#include "support/pdf_test_support.h"
#include "support/test_certificates.h"
#include "window/window_under_test.h"

namespace fs = std::filesystem;
using vardelle::RecordingEffects;

// Drives the batch run through WindowFixture. Every test starts with a fresh window that writes
// into out(), and each test ends only after any run it began has finished.
class RunTest : public QObject, private vardelle::test::WindowFixture {
  Q_OBJECT

 private:
  QPushButton* start() { return window().action_buttons->start_btn; }
  fs::path out() const { return *files_ / "out"; }
  // Forwards to the fixture's PDF maker with a one-page default. The cross-page test shows what
  // unsealable does: pages 3 with unsealable 1 gives a file whose page 2 is reported as not
  // sealed.
  fs::path pdf(const std::string& name, int pages = 1, int unsealable = -1) {
    return WindowFixture::pdf(name, pages, unsealable);
  }

  // Appends straight through the inputs, without the add button or its chooser, so effects()
  // records nothing here.
  void list(const std::vector<fs::path>& files) {
    for (const fs::path& file : files) {
      window().inputs->append_file(file);
    }
  }

  // Goes through change_settings, the same route the tests use for every setting they change
  // before a run.
  void output_to(const fs::path& folder) {
    window().change_settings(
        [&](vardelle::StampSettings& s) { s.output_dir = vardelle::path_text(folder); });
  }

 private slots:
  void initTestCase() { use_own_home(); }

  // The output folder is set to out() but not created, which lets tests check that a refused run
  // leaves no folder behind.
  void init() {
    open_window();
    output_to(out());
  }

  // Waits up to 30 seconds for a run to end before the window closes, so no worker is still
  // writing when it goes.
  void cleanup() {
    QTRY_VERIFY_WITH_TIMEOUT(!window().is_processing, 30000);
    close_window();
  }

  // The start checks come in order: an empty list first, then a missing seal, then a run already
  // under way. Each one shows its own box and creates nothing.
  void the_start_checks_the_list_the_seal_and_a_run_under_way() {
    QTest::mouseClick(start(), Qt::LeftButton);
    QCOMPARE(effects().boxes.back(),
             (RecordingEffects::Box{"warning", "提示", QStringLiteral("请先添加PDF文件")}));
    QVERIFY(!fs::exists(out()));

    list({pdf("a.pdf")});
    const vardelle::SealImage seal = window().inputs->seal();
    window().inputs->set_seal(nullptr);
    QTest::mouseClick(start(), Qt::LeftButton);
    QCOMPARE(effects().boxes.back(),
             (RecordingEffects::Box{"warning", "提示", QStringLiteral("请先选择印章图片")}));
    window().inputs->set_seal(seal);

    // Setting the flag by hand and calling start_stamping directly skips the button, which a real
    // run disables.
    window().is_processing = true;
    window().start_stamping();
    QCOMPARE(effects().boxes.back(),
             (RecordingEffects::Box{"info", "提示", QStringLiteral("正在处理中，请稍候...")}));
    window().is_processing = false;
    QVERIFY(!fs::exists(out()));
  }

  void an_output_folder_that_cannot_take_the_run_stops_it() {
    list({pdf("a.pdf")});
    const fs::path a_file = *files_ / "a.pdf";
    // A regular file given as the output folder fails the write check, and the error box names
    // that exact path.
    output_to(a_file);
    QTest::mouseClick(start(), Qt::LeftButton);
    QCOMPARE(effects().boxes.back().title, QStringLiteral("错误"));
    QCOMPARE(effects().boxes.back().text, QStringLiteral("输出目录没有写入权限：\n") +
                                              QString::fromStdString(vardelle::path_text(a_file)) +
                                              QStringLiteral("\n\n请更换输出目录。"));

    // A folder under a regular file cannot be created, so this time the error is the creation
    // failure. The window is left idle with the button enabled.
    output_to(a_file / "out");
    QTest::mouseClick(start(), Qt::LeftButton);
    QVERIFY(effects().boxes.back().text.startsWith(QStringLiteral("无法创建输出目录：\n")));
    QVERIFY(effects().boxes.back().text.endsWith(QStringLiteral("\n\n请检查路径或权限。")));
    QVERIFY(!window().is_processing);
    QVERIFY(start()->isEnabled());
  }

  void a_run_with_a_failing_file_reports_it_and_stamps_the_others() {
    fs::create_directories(out());
    // A leftover probe file in the output folder; the run's own write check is expected to remove
    // it before stamping starts.
    vardelle::test::write_file(out() / ".write_test", "left over");
    const fs::path bad = *files_ / "bad.pdf";
    vardelle::test::write_file(bad, "not a pdf");
    // One file that is not a PDF sits between two good ones, so the run must go on past the
    // failure.
    list({pdf("a.pdf"), bad, pdf("c.pdf")});

    QTest::mouseClick(start(), Qt::LeftButton);
    QVERIFY(!fs::exists(out() / ".write_test"));
    // These checks run right after the click, while the worker is still busy: the flag is set and
    // the button shows its busy text and is disabled.
    QVERIFY(window().is_processing);
    QVERIFY(!start()->isEnabled());
    QCOMPARE(start()->text(), QStringLiteral("处理中..."));

    QTRY_VERIFY_WITH_TIMEOUT(!window().is_processing, 30000);
    QVERIFY(start()->isEnabled());
    QCOMPARE(start()->text(), QStringLiteral("▶ 开始盖章"));
    QVERIFY(fs::exists(out() / "stamped_a.pdf"));
    QVERIFY(!fs::exists(out() / "stamped_bad.pdf"));
    QVERIFY(fs::exists(out() / "stamped_c.pdf"));
    // With any failure the summary is a warning rather than information. Each failed file gets
    // exactly one bullet carrying its error.
    const RecordingEffects::Box& summary = effects().boxes.back();
    QCOMPARE(summary.kind, QStringLiteral("warning"));
    QCOMPARE(summary.title, QStringLiteral("完成"));
    QVERIFY(summary.text.startsWith(QStringLiteral("处理完成！\n成功: 2 个文件\n失败: 1 个文件")));
    QCOMPARE(summary.text.count(QStringLiteral("• ")), 1);
    QVERIFY(summary.text.contains(QStringLiteral("• bad.pdf: Cannot open PDF: ")));
    QCOMPARE(window().bottom_panel->progress_label->text(), QStringLiteral("处理完成"));
    // After the last file the bar reads 100 and the detail line keeps the last success message,
    // here the one for c.pdf.
    QCOMPARE(window().bottom_panel->percent(), 100.0);
    QVERIFY(
        window().bottom_panel->progress_detail->text().startsWith(QStringLiteral("OK: c.pdf (")));
  }

  void a_run_where_every_file_succeeds_ends_with_an_information_box() {
    list({pdf("a.pdf"), pdf("b.pdf")});
    QTest::mouseClick(start(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window().is_processing, 30000);
    // With no failure the summary is an information box whose text is only the two counts.
    QCOMPARE(effects().boxes.back(),
             (RecordingEffects::Box{"info", "完成",
                                    QStringLiteral("处理完成！\n成功: 2 个文件\n失败: 0 个文件")}));
  }

  // A certificate chosen: each run asks its password first and signs every output; one that
  // cannot sign stops the run before the output folder is made.
  void a_run_with_a_certificate_signs_every_output() {
    // The certificate is written as a PKCS#12 file protected by the password "secret".
    const fs::path pfx = *files_ / "company.pfx";
    vardelle::test::TestCa::get().write_pkcs12(pfx, "secret");
    list({pdf("a.pdf"), pdf("b.pdf")});
    // The sign button's file chooser returns this path. The label then names the file and says the
    // password will be asked when stamping starts.
    effects().next_file = QString::fromStdString(vardelle::path_text(pfx));
    QTest::mouseClick(window().output_section->sign_btn, Qt::LeftButton);
    QCOMPARE(window().output_section->sign_label->text(),
             QStringLiteral("company.pfx（开始盖章时输入密码）"));

    // A wrong password ends in an error box, with no run and no output folder.
    effects().next_password = QStringLiteral("wrong");
    QTest::mouseClick(start(), Qt::LeftButton);
    QCOMPARE(effects().boxes.back(),
             (RecordingEffects::Box{"error", "错误",
                                    QStringLiteral("无法签名: 证书 company.pfx 的密码不正确")}));
    QVERIFY(!window().is_processing);
    QVERIFY(!fs::exists(out()));

    // After a cancelled prompt, the last box is the password prompt itself and no run starts.
    effects().next_password.reset();  // cancelled
    QTest::mouseClick(start(), Qt::LeftButton);
    QCOMPARE(effects().boxes.back().kind, QStringLiteral("password"));
    QVERIFY(!window().is_processing);

    effects().next_password = QStringLiteral("secret");
    QTest::mouseClick(start(), Qt::LeftButton);
    // With the right password, the label switches to the certificate's signer and expiry before
    // the run finishes.
    QVERIFY(window().output_section->sign_label->text().startsWith(
        QStringLiteral("Vardelle Test Signer（有效期至 ")));
    QTRY_VERIFY_WITH_TIMEOUT(!window().is_processing, 30000);
    QCOMPARE(effects().boxes.back().kind, QStringLiteral("info"));
    vardelle::mupdf::Context ctx;
    // Trust checking is skipped, so only the integrity of each output's single signature is
    // tested.
    for (const char* name : {"stamped_a.pdf", "stamped_b.pdf"}) {
      const std::vector<vardelle::SignatureStatus> signatures =
          vardelle::verify_signatures(ctx, out() / name, vardelle::TrustCheck::kSkip);
      QCOMPARE(signatures.size(), size_t(1));
      QVERIFY(signatures[0].intact());
    }

    // Clearing the certificate resets the label and drops the window's certificate.
    QTest::mouseClick(window().output_section->clear_sign_btn, Qt::LeftButton);
    QCOMPARE(window().output_section->sign_label->text(), QStringLiteral("不签名"));
    QVERIFY(!window().sign_certificate);
  }

  // Files added through the window while a long file is stamped are stamped too, counted past
  // the list's length at the start, with the bar full.
  void files_added_during_the_run_are_stamped_too() {
    // 6000 pages stamped on every page keep the worker busy long enough for the add button to be
    // clicked mid-run.
    list({pdf("long.pdf", 6000)});
    window().change_settings([](vardelle::StampSettings& s) { s.stamp_mode = "all_pages"; });
    QTest::mouseClick(start(), Qt::LeftButton);
    QTRY_COMPARE(window().bottom_panel->progress_label->text(),
                 QStringLiteral("Processing: long.pdf"));
    // The add button's chooser returns a second file while long.pdf is still being processed.
    effects().next_files = {QString::fromStdString(vardelle::path_text(pdf("late.pdf")))};
    QTest::mouseClick(window().file_section->add_btn, Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(!window().is_processing, 30000);
    QVERIFY(fs::exists(out() / "stamped_long.pdf"));
    QVERIFY(fs::exists(out() / "stamped_late.pdf"));
    QCOMPARE(effects().boxes.back().text,
             QStringLiteral("处理完成！\n成功: 2 个文件\n失败: 0 个文件"));
    // The late file is counted past the starting total of 1, yet the bar is capped at 100;
    // the_bar_shows_the_share_of_files_started traces the same case.
    QCOMPARE(window().bottom_panel->percent(), 100.0);
  }

  // Clearing the list while a long file is stamped ends the run after that file.
  void clearing_the_list_ends_the_run_after_the_file_under_way() {
    list({pdf("long.pdf", 6000), pdf("b.pdf"), pdf("c.pdf")});
    window().change_settings([](vardelle::StampSettings& s) { s.stamp_mode = "all_pages"; });
    QTest::mouseClick(start(), Qt::LeftButton);
    QTRY_COMPARE(window().bottom_panel->progress_label->text(),
                 QStringLiteral("Processing: long.pdf"));
    // Clearing mid-run: long.pdf finishes, b.pdf and c.pdf never start, and the summary counts one
    // success.
    QTest::mouseClick(window().file_section->clear_btn, Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(!window().is_processing, 30000);
    QVERIFY(fs::exists(out() / "stamped_long.pdf"));
    QVERIFY(!fs::exists(out() / "stamped_b.pdf"));
    QVERIFY(!fs::exists(out() / "stamped_c.pdf"));
    QCOMPARE(effects().boxes.back().text,
             QStringLiteral("处理完成！\n成功: 1 个文件\n失败: 0 个文件"));
  }

  // A list that selects no page asks before the run; 取消 leaves everything as it was, 确定 runs,
  // and the files saved without a seal are named after the summary, with the reason.
  void a_run_that_stamps_nothing_says_so() {
    // a.pdf has 2 pages and b.pdf has 1, so the page list selects nothing in either file.
    list({pdf("a.pdf", 2), pdf("b.pdf", 1)});
    window().change_settings([](vardelle::StampSettings& s) {
      s.stamp_mode = "custom_pages";
      // The separator is a full-width comma, which the page parser does not accept.
      s.custom_pages = "1，3";
    });
    // Refusing the question leaves one box, no run and no output folder.
    effects().next_answer = false;
    QTest::mouseClick(start(), Qt::LeftButton);
    QCOMPARE(effects().boxes.size(), size_t(1));
    QCOMPARE(effects().boxes[0].kind, QStringLiteral("question"));
    QCOMPARE(effects().boxes[0].title, QStringLiteral("提示"));
    QVERIFY(effects().boxes[0].text.contains(QStringLiteral("无法识别: 1，3（请用英文逗号）")));
    QVERIFY(!window().is_processing);
    QVERIFY(!fs::exists(out()));

    // Confirming gives four boxes in order: the earlier question, this question, the summary, and
    // the list of files saved without a seal.
    effects().next_answer = true;
    QTest::mouseClick(start(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window().is_processing, 30000);
    QCOMPARE(effects().boxes.size(), size_t(4));
    QCOMPARE(effects().boxes[2].title, QStringLiteral("完成"));
    QCOMPARE(effects().boxes[3],
             (RecordingEffects::Box{
                 "warning", "提示",
                 QStringLiteral("以下文件没有盖上印章，保存的是未盖章的副本：\n"
                                "• a.pdf: 页码没有选中本文件的任何一页（共 2 页）\n"
                                "• b.pdf: 页码没有选中本文件的任何一页（共 1 页）")}));
    // A file with no page selected is still written under the stamped_ name, as an unsealed copy.
    QVERIFY(fs::exists(out() / "stamped_a.pdf"));

    // A list that selects pages asks nothing; a seam stamp on one page is named, and so is a
    // file with a page the seal could not go onto.
    effects().boxes.clear();
    // c.pdf has 3 pages and page 2 cannot take the seal. With seam mode over a, b and c, only
    // b.pdf (one page) and c.pdf (page 2) are named.
    list({pdf("c.pdf", 3, 1)});
    window().change_settings([](vardelle::StampSettings& s) { s.stamp_mode = "cross_page"; });
    QTest::mouseClick(start(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window().is_processing, 30000);
    // Two boxes: the summary, then one text that holds both lists separated by a blank line.
    QCOMPARE(effects().boxes.size(), size_t(2));
    QCOMPARE(effects().boxes[1].text,
             QStringLiteral("以下文件没有盖上印章，保存的是未盖章的副本：\n"
                            "• b.pdf: 只有 1 页，无法盖骑缝章\n\n"
                            "以下文件有选中的页面没有盖上印章（原因见日志）：\n"
                            "• c.pdf: 第 2 页（共 3 页）"));
  }

  void files_without_their_keyword_are_named_after_the_summary() {
    list({pdf("a.pdf", 2), pdf("b.pdf", 1)});
    window().change_settings([](vardelle::StampSettings& s) {
      s.stamp_mode = "all_pages";
      s.placement = "keyword";
      // The keyword is absent from both test PDFs, so each file is named once after the summary.
      s.anchor_text = "盖章处";
    });
    QTest::mouseClick(start(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window().is_processing, 30000);
    QCOMPARE(effects().boxes.size(), size_t(2));
    QCOMPARE(effects().boxes[1],
             (RecordingEffects::Box{"warning", "提示",
                                    QStringLiteral("以下文件的页面上找不到关键字（详见日志）：\n"
                                                   "• a.pdf\n• b.pdf")}));

    // Found on every page, in other letter case: the summary alone.
    effects().boxes.clear();
    window().change_settings([](vardelle::StampSettings& s) { s.anchor_text = "VARDELLE"; });
    QTest::mouseClick(start(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window().is_processing, 30000);
    QCOMPARE(effects().boxes.size(), size_t(1));
    QCOMPARE(effects().boxes[0].title, QStringLiteral("完成"));
  }

  // Ctrl+I chooses the seal, and Ctrl+Enter starts run after run: the button's changing text
  // does not drop it.
  void keys_choose_the_seal_and_start_every_run() {
    const fs::path a = pdf("a.pdf");
    list({a});
    // Key shortcuts reach the window only once it is the active window.
    QVERIFY(QTest::qWaitForWindowActive(&ui_->root));
    const fs::path seal = a.parent_path() / vardelle::text_path("公司印章.png");
    const std::vector<std::uint8_t> png = vardelle::encode_png(vardelle::test::test_seal());
    vardelle::test::write_file(seal, std::string(png.begin(), png.end()));
    effects().next_file = QString::fromStdString(vardelle::path_text(seal));
    QTest::keyClick(&ui_->root, Qt::Key_I, Qt::ControlModifier);
    QTRY_COMPARE(window().stamp_section->stamp_label->text(), QStringLiteral("公司印章.png"));
    // Three runs in a row by shortcut. Clearing the boxes each time makes the wait below see only
    // this run's summary.
    for (int run = 1; run <= 3; ++run) {
      effects().boxes.clear();
      QTest::keyClick(&ui_->root, Qt::Key_Return, Qt::ControlModifier);
      QTRY_VERIFY_WITH_TIMEOUT(!effects().boxes.empty(), 30000);
      // The summary box comes after the run has ended, so the flag is already clear here.
      QVERIFY(!window().is_processing);
      QCOMPARE(effects().boxes.back().title, QStringLiteral("完成"));
    }
  }

  // The detail line holds its height while empty: its first text does not grow the panel.
  void the_progress_panel_keeps_its_height() {
    // The height is taken while the detail line is still empty.
    const int height = window().bottom_panel->sizeHint().height();
    window().log_message("OK: 合同_03.pdf (10,271 bytes)");
    QCOMPARE(window().bottom_panel->sizeHint().height(), height);
  }

  void the_bar_shows_the_share_of_files_started() {
    QCOMPARE(window().bottom_panel->progress_label->text(), QStringLiteral("就绪"));
    for (int current = 0; current < 4; ++current) {
      // update_progress(current, total) shows the share of files started: current 0 of 4 gives 25,
      // and current 3 of 4 gives 100.
      window().update_progress(current, 4, "Processing: x.pdf");
      QCOMPARE(window().bottom_panel->percent(), 25.0 * (current + 1));
    }
    QCOMPARE(window().bottom_panel->progress_detail->text(), QStringLiteral("进度: 4 / 4"));
    // A file added mid-run: index 4 of a total of 4 shows 5 / 4 in the detail line, while the bar
    // stays at 100.
    window().update_progress(4, 4, "Processing: late.pdf");
    QCOMPARE(window().bottom_panel->percent(), 100.0);
    QCOMPARE(window().bottom_panel->progress_detail->text(), QStringLiteral("进度: 5 / 4"));
    QCOMPARE(window().bottom_panel->progress_label->text(), QStringLiteral("Processing: late.pdf"));
  }
};

// Builds a main that runs each private slot as a test, with init before and cleanup after every
// one.
QTEST_MAIN(RunTest)
#include "run_test.moc"
