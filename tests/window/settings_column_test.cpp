// The settings column: scrolling, the file list, the seal, the settings controls and drops.

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/config.h"
#include "panels/seal_file.h"
#include "panels/ui/action_buttons.h"
#include "panels/ui/background_removal_dialog.h"
#include "panels/ui/file_list_section.h"
#include "panels/ui/function_section.h"
#include "panels/ui/output_section.h"
#include "panels/ui/placement_options.h"
#include "panels/ui/scale.h"
#include "panels/ui/scrollable_frame.h"
#include "panels/ui/seam_options.h"
#include "panels/ui/settings_column.h"
#include "panels/ui/stamp_settings_section.h"
#include "rules/background_removal.h"
#include "rules/paths.h"
#include "rules/png_codec.h"
#include "support/pdf_test_support.h"
#include "support/seal_photo.h"
#include "window/window_under_test.h"

namespace fs = std::filesystem;
using vardelle::RecordingEffects;
using vardelle::StampSettings;

namespace {

// Gives a path in the text form made by path_text, which is the form the choosers return and the
// tests compare against.
QString text_of(const fs::path& path) {
  return QString::fromStdString(vardelle::path_text(path));
}

// Reads every row's text in list order, so a test can compare the whole list at once.
QStringList rows_of(const QListWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->count(); ++i) {
    rows << list->item(i)->text();
  }
  return rows;
}

}  // namespace

class SettingsColumnTest : public QObject, private vardelle::test::WindowFixture {
  Q_OBJECT

 private:
  QListWidget* list() { return window().file_section->file_listbox; }

  // An empty file named `name` under the test's folder (the list never opens its files).
  fs::path file(const std::string& name) {
    // text_path turns the UTF-8 name into a path, so the tests can use Chinese names. The content
    // is only a PDF header line.
    const fs::path path = *files_ / vardelle::text_path(name);
    vardelle::test::write_file(path, "%PDF-1.4");
    return path;
  }

  // The selection is cleared first so the given rows are the only ones selected; the preview test
  // passes rows out of order on purpose.
  void select_rows(std::initializer_list<int> rows) {
    list()->clearSelection();
    for (int row : rows) {
      list()->item(row)->setSelected(true);
    }
  }

  // The chooser's answer is loaded before the click, because the add button reads next_files when
  // it asks.
  void add_files(const std::vector<fs::path>& paths) {
    effects().next_files.clear();
    for (const fs::path& path : paths) {
      effects().next_files << text_of(path);
    }
    QTest::mouseClick(window().file_section->add_btn, Qt::LeftButton);
  }

 private slots:
  void initTestCase() { use_own_home(); }

  void init() { open_window(); }

  // Removing the configuration file keeps settings saved by one test out of the next window.
  void cleanup() {
    close_window();
    QFile::remove(home_.filePath(vardelle::kConfigFileName));
  }

  // Rows give a wheel delta, where 120 is one notch, and the expected scroll steps. A positive
  // delta scrolls up (negative steps), and a partial notch rounds toward zero: 180 gives -1, 100
  // and -60 give 0.
  void wheel_steps_data() {
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("steps");
    QTest::newRow("one notch away scrolls up") << 120 << -1;
    QTest::newRow("one notch toward scrolls down") << -120 << 1;
    QTest::newRow("two notches") << 240 << -2;
    QTest::newRow("a notch and a half") << 180 << -1;
    QTest::newRow("below a notch") << 100 << 0;
    QTest::newRow("below a notch toward") << -60 << 0;
  }

  void wheel_steps() {
    QFETCH(int, delta);
    QFETCH(int, steps);
    QCOMPARE(vardelle::ScrollableFrame::wheel_steps(delta), steps);
  }

  // The wheel scrolls the column; a slider without the keyboard focus leaves the wheel to it
  // (an ignored wheel event goes on to the slider's parents, up to the column).
  void the_wheel_scrolls_the_column_not_the_sliders() {
    // 700 pixels high is short enough that the column must scroll; the wait lets the layout
    // settle.
    ui_->root.resize(1200, 700);
    QTest::qWait(50);
    vardelle::ScrollableFrame* column = window().left_container->scrollable_left;
    QScrollBar* bar = column->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    // The column never scrolls sideways.
    QCOMPARE(column->horizontalScrollBar()->isVisible(), false);
    const int step = bar->singleStep();
    // Sends a vertical wheel event at the widget's centre and reports whether the widget accepted
    // it.
    const auto wheel = [](QWidget* target, int delta) {
      const QPointF at = QRectF(target->rect()).center();
      QWheelEvent event(at, target->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(target, &event);
      return event.isAccepted();
    };

    // Two notches toward the user (-240) move the column down two single steps. 60 is below a
    // notch and moves nothing; 120 moves one step back; 1200 asks for ten steps up and stops at 0.
    QVERIFY(wheel(column->viewport(), -240));
    QCOMPARE(bar->value(), 2 * step);
    wheel(column->viewport(), 60);
    QCOMPARE(bar->value(), 2 * step);
    wheel(column->viewport(), 120);
    QCOMPARE(bar->value(), step);
    wheel(column->viewport(), 1200);
    QCOMPARE(bar->value(), 0);

    vardelle::Scale* slider = window().stamp_section->size_scale;
    const double before = slider->position();
    // The unfocused slider ignores the wheel and keeps its position. Once focused, it takes the
    // same event and moves.
    QVERIFY(!wheel(slider, -120));
    QCOMPARE(slider->position(), before);
    slider->setFocus();
    QVERIFY(wheel(slider, -120));
    QVERIFY(slider->position() != before);

    // So do the choice boxes of every section.
    for (QComboBox* choice :
         {window().stamp_section->quality_combo, window().placement_options->placement_choice}) {
      // Each box starts at its first entry. Unfocused, the wheel leaves it there; focused, one
      // notch down selects the second entry.
      wheel(choice, -120);
      QCOMPARE(choice->currentIndex(), 0);
      choice->setFocus();
      wheel(choice, -120);
      QCOMPARE(choice->currentIndex(), 1);
    }
  }

  void adding_files_skips_those_listed_already() {
    const fs::path a = file("a.pdf");
    const fs::path b = file("合同.pdf");
    // a is chosen twice in one pick and b is chosen again later. Both repeats are dropped without
    // any box.
    add_files({a, b, a});
    add_files({b});

    QCOMPARE(rows_of(list()), QStringList({"a.pdf", "合同.pdf"}));
    QCOMPARE(window().inputs->files(), (std::vector<fs::path>{a, b}));
    QCOMPARE(window().file_section->file_count_label->text(), QStringLiteral("已添加: 2 个文件"));
    QVERIFY(effects().boxes.empty());

    // An empty answer, as from a cancelled chooser, adds nothing.
    effects().next_files.clear();
    QTest::mouseClick(window().file_section->add_btn, Qt::LeftButton);
    QCOMPARE(list()->count(), 2);
  }

  void adding_a_folder_reports_every_pdf_it_holds() {
    const fs::path listed = file("folder/b.pdf");
    file("folder/A.PDF");
    file("folder/c.pdf");
    file("folder/notes.txt");
    // Only the folder's own files count: the upper-case .PDF is taken, while notes.txt and the
    // file in sub are not.
    file("folder/sub/d.pdf");
    add_files({listed});

    effects().next_folder = text_of(*files_ / "folder");
    // The box counts all 3 PDFs in the folder, including the already listed b.pdf, but the list
    // holds b.pdf only once.
    QTest::mouseClick(window().file_section->folder_btn, Qt::LeftButton);

    QCOMPARE(effects().boxes.size(), size_t(1));
    QCOMPARE(effects().boxes[0],
             (RecordingEffects::Box{"info", "成功", QStringLiteral("已添加 3 个PDF文件")}));
    QCOMPARE(rows_of(list()), QStringList({"b.pdf", "A.PDF", "c.pdf"}));
    QCOMPARE(window().file_section->file_count_label->text(), QStringLiteral("已添加: 3 个文件"));
  }

  void a_folder_without_pdfs_changes_nothing() {
    fs::create_directories(*files_ / "empty");
    // The only PDF is in a subfolder, which is not searched, so this folder counts as having none,
    // just like the folder that does not exist.
    file("empty/sub/d.pdf");
    for (const fs::path& folder : {*files_ / "empty", *files_ / "missing"}) {
      effects().boxes.clear();
      effects().next_folder = text_of(folder);
      QTest::mouseClick(window().file_section->folder_btn, Qt::LeftButton);
      QCOMPARE(effects().boxes.size(), size_t(1));
      QCOMPARE(effects().boxes[0],
               (RecordingEffects::Box{"warning", "提示", QStringLiteral("该文件夹中没有PDF文件")}));
    }
    QCOMPARE(list()->count(), 0);

    // Cancelling the folder chooser shows no box at all.
    effects().boxes.clear();
    effects().next_folder.clear();
    QTest::mouseClick(window().file_section->folder_btn, Qt::LeftButton);
    QVERIFY(effects().boxes.empty());
  }

  // A row shows a name's line breaks and reordering marks spelled out, the file itself as it is.
  // (Windows allows neither in a name.)
  void a_name_with_line_breaks_is_listed_spelled_out() {
#ifdef _WIN32
    QSKIP("Windows file names hold no control characters");
#else
    // The name holds a line break, a right-to-left override and an escape character.
    const fs::path odd = file("a\n处理完成！\u202e\x1b.pdf");
    add_files({file("合同 (副本) 🙂.pdf"), odd});

    // The row shows those characters spelled out as escapes, while the stored path keeps the raw
    // name.
    QCOMPARE(rows_of(list()), QStringList({"合同 (副本) 🙂.pdf",
                                           QStringLiteral("a\\n处理完成！\\u202e\\x1b.pdf")}));
    QCOMPARE(window().inputs->files()[1], odd);
#endif
  }

  // Linux names that differ only in letter case are two files.
  void names_differing_in_letter_case_are_two_files() {
    const fs::path lower = file("case/report.pdf");
    const fs::path upper = file("case/REPORT.pdf");
    add_files({lower, upper});
#ifdef _WIN32
    // On Windows the two spellings are counted as one file.
    QCOMPARE(list()->count(), 1);
#else
    QCOMPARE(list()->count(), 2);
#endif
  }

  void deleting_removes_the_selected_rows_and_their_files() {
    std::vector<fs::path> paths;
    for (const char* name : {"1.pdf", "2.pdf", "3.pdf", "4.pdf", "5.pdf"}) {
      paths.push_back(file(name));
    }
    add_files(paths);

    // With nothing selected, delete removes nothing.
    QTest::mouseClick(window().file_section->delete_btn, Qt::LeftButton);
    QCOMPARE(list()->count(), 5);

    // Rows 0 and 2 (1.pdf and 3.pdf) go, and the stored files follow the rows.
    select_rows({0, 2});
    QTest::mouseClick(window().file_section->delete_btn, Qt::LeftButton);
    QCOMPARE(rows_of(list()), QStringList({"2.pdf", "4.pdf", "5.pdf"}));
    QCOMPARE(window().inputs->files(), (std::vector<fs::path>{paths[1], paths[3], paths[4]}));

    // Row 2 is now 5.pdf; the Delete key on the focused list does what the button does.
    select_rows({2});
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Delete);
    QCOMPARE(rows_of(list()), QStringList({"2.pdf", "4.pdf"}));
    QCOMPARE(window().file_section->file_count_label->text(), QStringLiteral("已添加: 2 个文件"));
    QVERIFY(effects().boxes.empty());
  }

  void clearing_empties_the_list_and_the_preview() {
    add_files({file("a.pdf")});
    // A preview is loaded first, so clearing the list is seen to drop it too.
    window().load_pdf_preview(*files_ / "a.pdf");
    QTest::mouseClick(window().file_section->clear_btn, Qt::LeftButton);
    QCOMPARE(list()->count(), 0);
    QCOMPARE(window().inputs->file_count(), size_t(0));
    QVERIFY(!window().current_preview_pdf);
    QCOMPARE(window().file_section->file_count_label->text(), QStringLiteral("已添加: 0 个文件"));
  }

  void a_double_click_previews_the_first_selected_file() {
    const std::vector<fs::path> paths = {file("a.pdf"), file("b.pdf"), file("c.pdf")};
    add_files(paths);
    QListWidget* box = list();
    const QPoint at = box->visualItemRect(box->item(2)).center();
    // The single click selects row 2 first, so the double click previews c.pdf.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(window().current_preview_pdf, std::optional<fs::path>(paths[2]));

    // Rows 2 then 1 are selected, yet b.pdf is previewed: the first selected row in list order,
    // not the first one selected.
    select_rows({2, 1});
    window().preview_selected_file();
    QCOMPARE(window().current_preview_pdf, std::optional<fs::path>(paths[1]));
  }

  void dropped_files_and_folders_are_added_as_the_buttons_add_them() {
    const fs::path a = file("a.pdf");
    const fs::path b = file("b.pdf");
    file("dropped/c.pdf");
    file("dropped/a.pdf");
    const fs::path notes = file("notes.txt");

    // The drop carries two files, a folder holding two PDFs, and a text file.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(text_of(a)), QUrl::fromLocalFile(text_of(b)),
                  QUrl::fromLocalFile(text_of(*files_ / "dropped")),
                  QUrl::fromLocalFile(text_of(notes))});
    const QPointF centre = QRectF(ui_->root.rect()).center();
    QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&ui_->root, &enter);
    // The drag must be accepted on entry, or the drop would not be delivered.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&ui_->root, &drop);

    // The folder's a.pdf is a different path from the dropped a.pdf, so both are listed under the
    // same name.
    QCOMPARE(rows_of(list()), QStringList({"a.pdf", "b.pdf", "a.pdf", "c.pdf"}));
    // The first box counts the folder's 2 PDFs, as the folder button does. The second box notes
    // the one ignored file that is not a PDF.
    QCOMPARE(effects().boxes.size(), size_t(2));
    QCOMPARE(effects().boxes[0],
             (RecordingEffects::Box{"info", "成功", QStringLiteral("已添加 2 个PDF文件")}));
    QCOMPARE(effects().boxes[1],
             (RecordingEffects::Box{"info", "提示", QStringLiteral("已忽略 1 个非PDF文件")}));
  }

  // Each row gives the slider's object name, the position to set, the size and rotation expected
  // in the settings, and the five value labels.
  void sliders_write_whole_numbers_and_renew_every_label_data() {
    QTest::addColumn<QString>("slider");
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QStringList>("labels");
    // 149.7 is stored as 149 and -45.7 as -45, so the fraction is dropped toward zero rather than
    // rounded.
    QTest::newRow("size") << "size_scale" << 149.7 << 149 << 0
                          << QStringList({"149px", "0°", "100%", "0px", "0px"});
    QTest::newRow("rotation") << "rotation_scale" << -45.7 << 150 << -45
                              << QStringList({"150px", "-45°", "100%", "0px", "0px"});
  }

  void sliders_write_whole_numbers_and_renew_every_label() {
    QFETCH(QString, slider);
    QFETCH(double, position);
    QFETCH(int, size);
    QFETCH(int, rotation);
    QFETCH(QStringList, labels);
    vardelle::StampSettingsSection* section = window().stamp_section;
    // The slider is found by object name, so renaming it breaks this lookup.
    auto* scale = section->findChild<vardelle::Scale*>(slider);
    QVERIFY(scale);

    scale->set_position(position);

    const StampSettings now = window().inputs->settings();
    QCOMPARE(now.stamp_size, size);
    QCOMPARE(now.stamp_rotation, rotation);
    QCOMPARE(
        QStringList({section->size_value_label->text(), section->rotation_value_label->text(),
                     section->opacity_value_label->text(), section->x_offset_value_label->text(),
                     section->y_offset_value_label->text()}),
        labels);
    // Assistive technology reads the whole number the label shows, within the slider's ends.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(scale);
    QVERIFY(accessible && accessible->valueInterface());
    // The accessible value is the same whole number, and the maximum is 500 for size and 180 for
    // rotation.
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(),
             slider == "size_scale" ? size : rotation);
    QCOMPARE(accessible->valueInterface()->maximumValue().toInt(),
             slider == "size_scale" ? 500 : 180);
  }

  void settings_changed_in_code_move_their_controls() {
    window().change_settings([](StampSettings& s) {
      s.stamp_opacity = 40;
      s.stamp_y_offset = -120;
      s.stamp_mode = "custom_pages";
      s.custom_pages = "2-3";
      s.cross_position = "left";
      s.output_dir = "/srv/盖章";
    });
    QCOMPARE(window().stamp_section->opacity_scale->position(), 40.0);
    QCOMPARE(window().stamp_section->y_offset_value_label->text(), QStringLiteral("-120px"));
    // custom_pages is the fifth mode button (index 4), and left is the first position button.
    QVERIFY(window().function_section->mode_buttons[4]->isChecked());
    QVERIFY(window().function_section->custom_pages_entry->isEnabled());
    QCOMPARE(window().function_section->custom_pages_entry->text(), QStringLiteral("2-3"));
    QVERIFY(window().function_section->position_buttons[0]->isChecked());
    QCOMPARE(window().output_section->output_entry->text(), QStringLiteral("/srv/盖章"));

    // An unknown mode leaves no mode button checked, not even the one checked before.
    window().change_settings([](StampSettings& s) { s.stamp_mode = "no_such_mode"; });
    for (QRadioButton* button : window().function_section->mode_buttons) {
      QVERIFY(!button->isChecked());
    }
  }

  void the_controls_start_from_the_configuration_file() {
    // cleanup closes the window and removes the configuration file, so the file written next is
    // the only one the new window reads.
    cleanup();
    QFile config(home_.filePath(vardelle::kConfigFileName));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(R"({"stamp_size": 200, "stamp_mode": "last_page"})");
    config.close();
    init();
    QCOMPARE(window().stamp_section->size_value_label->text(), QStringLiteral("200px"));
    QCOMPARE(window().stamp_section->size_scale->position(), 200.0);
    // last_page is the second mode button, and it keeps the page entry disabled.
    QVERIFY(window().function_section->mode_buttons[1]->isChecked());
    QVERIFY(!window().function_section->custom_pages_entry->isEnabled());
  }

  void the_ink_box_and_the_quality_choice_are_bound_to_the_settings() {
    QCheckBox* ink = window().stamp_section->ink_check;
    QVERIFY(!ink->isChecked());
    // The click lands six pixels in from the left edge, on the box itself.
    QTest::mouseClick(ink, Qt::LeftButton, {}, QPoint(6, ink->height() / 2));
    QVERIFY(window().inputs->settings().ink_blend);
    window().change_settings([](StampSettings& s) { s.ink_blend = false; });
    QVERIFY(!ink->isChecked());

    QComboBox* quality = window().stamp_section->quality_combo;
    QCOMPARE(quality->currentText(), QStringLiteral("标准"));
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // test emits it by hand to reach the settings.
    quality->setCurrentIndex(1);
    emit quality->activated(1);
    QCOMPARE(window().inputs->settings().print_quality, std::string("high"));
    window().change_settings([](StampSettings& s) { s.print_quality = "standard"; });
    QCOMPARE(quality->currentText(), QStringLiteral("标准"));
  }

  void the_seam_mode_alone_shows_its_contract_rows_bound_to_the_settings() {
    vardelle::FunctionSection* section = window().function_section;
    vardelle::SeamOptions* options = section->seam_options;
    QVERIFY(options->isHidden());
    // The third mode button is the one that shows the seam options; the first mode button hides
    // them again.
    QTest::mouseClick(section->mode_buttons[2], Qt::LeftButton);
    QVERIFY(!options->isHidden());
    QCOMPARE(options->whole_seal_choice->currentText(), QStringLiteral("不盖"));
    QVERIFY(!options->whole_pages_entry->isEnabled());
    QCOMPARE(options->seam_page_choice->currentText(), QStringLiteral("全部"));

    // Index 3 of the whole-seal choice is stored as first_and_last.
    options->whole_seal_choice->setCurrentIndex(3);
    emit options->whole_seal_choice->activated(3);
    QCOMPARE(window().inputs->settings().seam_whole_seal, std::string("first_and_last"));
    options->seam_page_choice->setCurrentIndex(1);
    emit options->seam_page_choice->activated(1);
    QVERIFY(options->seam_pages_entry->isEnabled());
    // The entry is enabled only after the seam page choice moves to its second entry.
    QTest::keyClicks(options->seam_pages_entry, "2-6");
    QCOMPARE(window().inputs->settings().seam_pages, std::string("2-6"));
    QCOMPARE(options->seam_pages_hint->text(), QStringLiteral("将盖第 2-6 页"));
    QInputMethodEvent typed;  // as a Chinese input method types
    typed.setCommitString(QStringLiteral("，9"));
    QApplication::sendEvent(options->seam_pages_entry, &typed);
    // Appending a full-width comma makes the whole list unreadable.
    QVERIFY(options->seam_pages_hint->text().startsWith(QStringLiteral("无法识别")));

    QTest::mouseClick(section->mode_buttons[0], Qt::LeftButton);
    QVERIFY(options->isHidden());
  }

  void the_placement_rows_choose_a_keyword_and_redraw_the_preview() {
    vardelle::PlacementOptions* options = window().placement_options;
    QCOMPARE(options->placement_choice->currentText(), QStringLiteral("右下角"));
    QCOMPARE(options->missing_choice->currentText(), QStringLiteral("盖在右下角"));
    QVERIFY(!options->keyword_entry->isEnabled());
    QVERIFY(!options->missing_choice->isEnabled());
    // A preview is loaded first, so each change can be seen to start a redraw.
    window().load_pdf_preview(pdf("a.pdf", 1));
    QVERIFY(drawn());

    // Choosing the keyword placement enables the keyword entry and starts a redraw at once.
    options->placement_choice->setCurrentIndex(1);
    emit options->placement_choice->activated(1);
    QCOMPARE(window().inputs->settings().placement, std::string("keyword"));
    QVERIFY(window().is_drawing());
    QVERIFY(drawn());
    QVERIFY(options->keyword_entry->isEnabled());
    QInputMethodEvent typed;  // as a Chinese input method types
    typed.setCommitString(QStringLiteral("乙方（盖章）"));
    QApplication::sendEvent(options->keyword_entry, &typed);
    QCOMPARE(window().inputs->settings().anchor_text, std::string("乙方（盖章）"));
    QVERIFY(window().is_drawing());
    QVERIFY(drawn());
    options->missing_choice->setCurrentIndex(1);
    emit options->missing_choice->activated(1);
    // The second fallback entry is stored as skip.
    QCOMPARE(window().inputs->settings().anchor_missing, std::string("skip"));

    // Back at the corner, the keyword and its fallback are kept for later.
    window().change_settings([](StampSettings& s) { s.placement = "corner"; });
    QCOMPARE(options->placement_choice->currentText(), QStringLiteral("右下角"));
    QVERIFY(!options->keyword_entry->isEnabled());
    QCOMPARE(options->keyword_entry->text(), QStringLiteral("乙方（盖章）"));
    QCOMPARE(options->missing_choice->currentText(), QStringLiteral("不盖"));
  }

  void the_custom_mode_alone_enables_the_page_entry() {
    vardelle::FunctionSection* section = window().function_section;
    QVERIFY(!section->custom_pages_entry->isEnabled());
    QTest::mouseClick(section->mode_buttons[4], Qt::LeftButton);
    QCOMPARE(window().inputs->settings().stamp_mode, std::string("custom_pages"));
    QVERIFY(section->custom_pages_entry->isEnabled());
    // Selecting all makes the typed text replace what the entry held.
    section->custom_pages_entry->setFocus();
    section->custom_pages_entry->selectAll();
    // The line under the entry says what the list selects while it is typed.
    QVERIFY(section->custom_pages_hint->isVisibleTo(section));
    QInputMethodEvent typed;  // as a Chinese input method types
    typed.setCommitString(QStringLiteral("1，3"));
    QApplication::sendEvent(section->custom_pages_entry, &typed);
    QCOMPARE(section->custom_pages_hint->text(), QStringLiteral("无法识别: 1，3（请用英文逗号）"));
    section->custom_pages_entry->selectAll();
    // With ASCII commas the same pages are read as pages 1 and 3 and stored as typed.
    QTest::keyClicks(section->custom_pages_entry, "1,3");
    QCOMPARE(section->custom_pages_hint->text(), QStringLiteral("将盖第 1、3 页"));
    QCOMPARE(window().inputs->settings().custom_pages, std::string("1,3"));

    // Switching to the seam mode disables the entry and hides its hint, but keeps both the text
    // and the stored list.
    QTest::mouseClick(section->mode_buttons[2], Qt::LeftButton);
    QVERIFY(!section->custom_pages_entry->isEnabled());
    QVERIFY(!section->custom_pages_hint->isVisibleTo(section));
    QCOMPARE(section->custom_pages_entry->text(), QStringLiteral("1,3"));
    QCOMPARE(window().inputs->settings().custom_pages, std::string("1,3"));
    for (QRadioButton* position : section->position_buttons) {
      QVERIFY(position->isEnabled());
    }
  }

  void the_output_folder_is_chosen_and_typed() {
    effects().next_folder = QStringLiteral("/srv/out");
    QTest::mouseClick(window().output_section->browse_btn, Qt::LeftButton);
    QCOMPARE(window().output_section->output_entry->text(), QStringLiteral("/srv/out"));
    QCOMPARE(window().inputs->settings().output_dir, std::string("/srv/out"));

    window().output_section->output_entry->setFocus();
    // Each typed character updates the stored folder at once.
    QTest::keyClicks(window().output_section->output_entry, "2");
    QCOMPARE(window().inputs->settings().output_dir, std::string("/srv/out2"));

    // A cancelled folder chooser keeps the typed folder.
    effects().next_folder.clear();
    QTest::mouseClick(window().output_section->browse_btn, Qt::LeftButton);
    QCOMPARE(window().inputs->settings().output_dir, std::string("/srv/out2"));
  }

  // Only a folder is opened; a missing folder or a file gets the notice and nothing is made.
  void opening_the_output_folder() {
    const fs::path missing = *files_ / "missing";
    const fs::path a_file = file("report.txt");
    for (const fs::path& path : {missing, a_file}) {
      effects().boxes.clear();
      window().change_settings([&](StampSettings& s) { s.output_dir = vardelle::path_text(path); });
      QTest::mouseClick(window().action_buttons->open_btn, Qt::LeftButton);
      QCOMPARE(effects().boxes.size(), size_t(1));
      QCOMPARE(effects().boxes[0],
               (RecordingEffects::Box{"info", "提示",
                                      QStringLiteral("输出目录不存在，将在盖章时自动创建")}));
    }
    // Checking a missing folder does not create it, and nothing was opened.
    QVERIFY(!fs::exists(missing));
    QVERIFY(effects().opened_paths.isEmpty());

    // A folder path ending in "." still names an existing folder, so the folder is opened.
    window().change_settings(
        [&](StampSettings& s) { s.output_dir = vardelle::path_text(*files_ / "."); });
    QTest::mouseClick(window().action_buttons->open_btn, Qt::LeftButton);
    QCOMPARE(effects().opened_paths.size(), 1);

    // An empty text is the working folder, as for a run.
    window().change_settings([](StampSettings& s) { s.output_dir.clear(); });
    QTest::mouseClick(window().action_buttons->open_btn, Qt::LeftButton);
    QCOMPARE(effects().opened_paths.size(), 2);
    QCOMPARE(effects().opened_paths[1],
             QString::fromStdString(vardelle::path_text(fs::current_path())));
  }

  void a_seal_file_replaces_the_seal_and_names_it() {
    const vardelle::SealImage sample = window().inputs->seal();
    QCOMPARE(window().stamp_section->stamp_label->text(), QStringLiteral("示例印章"));

    // A cancelled chooser keeps the sample seal and sets no stamp_path.
    effects().next_file.clear();
    QTest::mouseClick(window().stamp_section->stamp_btn, Qt::LeftButton);
    QCOMPARE(window().inputs->seal(), sample);
    QVERIFY(!window().stamp_path);

    // A text file named .png fails to decode: an error box, with the sample seal and its label
    // kept.
    const fs::path broken = file("不是图片.png");
    effects().next_file = text_of(broken);
    QTest::mouseClick(window().stamp_section->stamp_btn, Qt::LeftButton);
    // The wait is needed because the error arrives after the click returns.
    QTRY_COMPARE(effects().boxes.size(), size_t(1));
    QCOMPARE(effects().boxes[0].kind, QStringLiteral("error"));
    QCOMPARE(effects().boxes[0].title, QStringLiteral("错误"));
    QVERIFY(effects().boxes[0].text.startsWith(QStringLiteral("无法加载印章图片: ")));
    QCOMPARE(window().inputs->seal(), sample);
    QCOMPARE(window().stamp_section->stamp_label->text(), QStringLiteral("示例印章"));

    const std::vector<std::uint8_t> png = vardelle::encode_png(vardelle::test::test_seal());
    const fs::path seal =
        *files_ / vardelle::text_path("公司印章_2026年度_合同专用章_正式版本.png");
    vardelle::test::write_file(seal, std::string(png.begin(), png.end()));
    effects().next_file = text_of(seal);
    QTest::mouseClick(window().stamp_section->stamp_btn, Qt::LeftButton);
    // Decoded off the UI thread; then the preview's own notice: no document is previewed.
    QTRY_COMPARE(effects().boxes.size(), size_t(2));
    QCOMPARE(effects().boxes[1],
             (RecordingEffects::Box{"info", "提示",
                                    QStringLiteral("请先双击左侧文件列表中的PDF文件进行预览")}));
    // The test seal is 150 pixels wide.
    QCOMPARE(window().inputs->seal()->width, 150);
    // The 22-character name is cut to its first 20 characters, without the extension, and the
    // label turns blue once a file is in use.
    QCOMPARE(window().stamp_section->stamp_label->text(),
             QStringLiteral("公司印章_2026年度_合同专用章_正式"));
    QVERIFY(window().stamp_section->stamp_label->styleSheet().contains("blue"));

    // Two files chosen in a row: the last one is the seal, whichever is decoded first.
    const std::vector<std::uint8_t> small = vardelle::encode_png(vardelle::Raster(60, 60));
    // A blank 60 by 60 image is chosen first, then the 150-wide seal, with no wait in between.
    const fs::path first = *files_ / "first.png";
    vardelle::test::write_file(first, std::string(small.begin(), small.end()));
    effects().boxes.clear();
    effects().next_file = text_of(first);
    QTest::mouseClick(window().stamp_section->stamp_btn, Qt::LeftButton);
    effects().next_file = text_of(seal);
    QTest::mouseClick(window().stamp_section->stamp_btn, Qt::LeftButton);
    QTRY_COMPARE(effects().boxes.size(), size_t(1));
    // The extra wait shows that no second box follows.
    QTest::qWait(100);
    QCOMPARE(effects().boxes.size(), size_t(1));
    // A width of 150 shows the later choice won, whichever file was decoded first.
    QCOMPARE(window().inputs->seal()->width, 150);
  }

  void a_photo_of_the_seal_is_offered_cleaning_and_cleaned_into_the_seal() {
    vardelle::StampSettingsSection* section = window().stamp_section;
    // Cleaning is not offered for the sample seal.
    QVERIFY(!section->clean_btn->isEnabled());
    const std::vector<unsigned char> jpeg = vardelle::test::seal_photo().jpeg;
    const fs::path photo = *files_ / vardelle::text_path("印章照片.jpg");
    vardelle::test::write_file(photo, std::string(jpeg.begin(), jpeg.end()));
    effects().next_file = text_of(photo);
    QTest::mouseClick(section->stamp_btn, Qt::LeftButton);
    // A photo of the seal enables cleaning and shows a notice that names background removal.
    QTRY_VERIFY(section->clean_btn->isEnabled());
    QVERIFY(!section->seal_notice_label->isHidden());
    QVERIFY(section->seal_notice_label->text().contains(QStringLiteral("去除背景")));
    const vardelle::SealImage opaque = window().inputs->seal();

    // Applied: the full image cleaned with the options chosen on the small copy.
    effects().next_clean = vardelle::CleanChoice{{30, true, false}, false};
    QTest::mouseClick(section->clean_btn, Qt::LeftButton);
    // The dialog is shown a 300 by 300 copy, not the full photo.
    QCOMPARE(effects().cleaning_shown.back(), std::make_pair(300, 300));
    QTRY_VERIFY(window().inputs->seal() != opaque);
    QVERIFY(vardelle::partly_transparent(*window().inputs->seal()));
    // The cleaned seal has transparent parts, its label is marked as cleaned, and the notice is
    // hidden.
    QCOMPARE(section->stamp_label->text(), QStringLiteral("印章照片.jpg（已去除背景）"));
    QVERIFY(section->seal_notice_label->isHidden());

    // Saved as a PNG too, beside the photo unless told otherwise; the dialog starts from the
    // options used last.
    const fs::path png = *files_ / "cleaned.png";
    // The second field set to true asks for a PNG as well, and the save chooser returns
    // cleaned.png.
    effects().next_clean = vardelle::CleanChoice{{30, true, true}, true};
    effects().next_save_file = text_of(png);
    QTest::mouseClick(section->clean_btn, Qt::LeftButton);
    // The dialog starts from the tolerance of 30 used last time.
    QCOMPARE(effects().cleaning_started_from.tolerance, 30);
    // The suggested name is the photo's name with a suffix added, placed beside the photo.
    QVERIFY(effects().suggested_save_file.endsWith(QStringLiteral("印章照片_去背景.png")));
    QTRY_COMPARE(section->seal_notice_label->text(), QStringLiteral("已另存为 cleaned.png"));
    // The saved file decodes to exactly the seal now in use.
    QCOMPARE(vardelle::load_seal_image(png), *window().inputs->seal());

    // Nothing to take away: the seal in use stays.
    const vardelle::SealImage cleaned = window().inputs->seal();
    effects().boxes.clear();
    // These options leave no seal pixels, so cleaning fails with an error and the seal cleaned
    // earlier stays in use.
    effects().next_clean = vardelle::CleanChoice{{255, false, false}, false};
    QTest::mouseClick(section->clean_btn, Qt::LeftButton);
    QTRY_VERIFY(!effects().boxes.empty());
    QCOMPARE(effects().boxes.back(),
             (RecordingEffects::Box{
                 "error", "错误",
                 QStringLiteral("无法去除背景: 图片中没有找到印章（只有纸色或完全透明）")}));
    QCOMPARE(window().inputs->seal(), cleaned);
  }

  void the_cleaning_dialog_follows_its_options_and_refuses_an_image_without_ink() {
    // The dialog is given the reduced preview of the photo, as the window gives it.
    const vardelle::Raster photo =
        vardelle::removal_preview(vardelle::decode_seal_image(vardelle::test::seal_photo().jpeg));
    // Empty braces give default options; there is no parent widget.
    vardelle::BackgroundRemovalDialog dialog(photo, {}, nullptr);
    QVERIFY(dialog.apply_btn->isEnabled());
    QVERIFY(dialog.clean_message_label->text().isEmpty());
    // The first cleaned rendering is kept so the crop box can be seen to change it.
    const QImage first = dialog.after_label->pixmap().toImage();
    dialog.crop_check->click();
    QVERIFY(dialog.after_label->pixmap().toImage() != first);
    dialog.tolerance_slider->setValue(60);
    QCOMPARE(dialog.tolerance_value_label->text(), QStringLiteral("60"));
    // options() reads the controls: tolerance 60, crop on, recolour off.
    const vardelle::BackgroundRemoval chosen = dialog.options();
    QCOMPARE(chosen.tolerance, 60);
    QVERIFY(chosen.crop && !chosen.recolour);
    dialog.save_png_btn->click();
    // The PNG button closes the dialog with the save result, not the apply result.
    QCOMPARE(dialog.result(), vardelle::BackgroundRemovalDialog::kSaveAsPng);

    // A photo without a seal leaves both result buttons disabled and shows a message in their
    // place.
    vardelle::BackgroundRemovalDialog paper(
        vardelle::decode_seal_image(vardelle::test::seal_photo(false).jpeg), {}, nullptr);
    QVERIFY(!paper.apply_btn->isEnabled());
    QVERIFY(!paper.save_png_btn->isEnabled());
    QVERIFY(paper.clean_message_label->text().startsWith(QStringLiteral("没有找到印章")));
  }
};

// Builds a main that runs each private slot as a test, with init before and cleanup after every
// one.
QTEST_MAIN(SettingsColumnTest)
#include "settings_column_test.moc"
