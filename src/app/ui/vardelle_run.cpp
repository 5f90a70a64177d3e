/*
 * Runs a batch. start_stamping checks files, seal, a run in progress, the page list, the
 * certificate and the output folder, in that order. Only then does it mark the run busy and start
 * a detached worker with shared copies of the inputs, seal cache, signing identity and events. The
 * worker reports through RunEvents, whose handlers update the progress panel and collect files
 * left unsealed, partly sealed or without their keyword. processing_complete restores the start
 * button, shows the summary and one combined note, and empties the collected lists. stamp_pdf
 * stamps a single file synchronously, without signing.
 */
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <thread>
#include <utility>

#include "app/ui/effects.h"
#include "app/ui/vardelle.h"
#include "output/batch_stamper.h"
#include "output/log_sink.h"
#include "output/output_folder.h"
#include "output/run_summary.h"
#include "output/ui/output_dir_messages.h"
#include "output/ui/progress_panel.h"
#include "output/ui/run_events.h"
#include "panels/page_list_hint.h"
#include "panels/ui/action_buttons.h"
#include "rules/page_selection.h"

namespace vardelle {

// The progress panel, below the panes across the window's width at its natural height.
void Vardelle::create_bottom_panel() {
  bottom_panel = new ProgressPanel(main_frame);
  main_frame->layout()->addWidget(bottom_panel);
}

void Vardelle::start_stamping() {
  if (inputs->file_count() == 0) {
    effects.show_warning(QStringLiteral("提示"), QStringLiteral("请先添加PDF文件"));
    return;
  }
  if (!inputs->seal()) {
    effects.show_warning(QStringLiteral("提示"), QStringLiteral("请先选择印章图片"));
    return;
  }
  if (is_processing) {
    effects.show_info(QStringLiteral("提示"), QStringLiteral("正在处理中，请稍候..."));
    return;
  }
  if (!confirm_page_list()) {
    return;
  }
  // Before any folder or file is touched: a certificate that cannot sign stops the run here.
  const std::optional<std::shared_ptr<const SigningIdentity>> signing = unlock_certificate();
  // No value means the password was cancelled or the certificate refused; a value holding a null
  // pointer means no certificate was chosen and the run goes on unsigned.
  if (!signing) {
    return;
  }
  ConsoleLog console;
  try {
    // The folder is prepared on this thread before the run starts; a failure shows a box and
    // leaves the button and busy flag untouched.
    prepare_output_dir(inputs->settings().output_dir, console);
  } catch (const OutputDirError& e) {
    effects.show_error(QStringLiteral("错误"), output_dir_box_text(e));
    return;
  }
  // The busy flag and button change only after every check has passed, so a refused start leaves
  // the window as it was.
  is_processing = true;
  unsealed_files_.clear();
  partly_sealed_files_.clear();
  keyword_missing_files_.clear();
  action_buttons->start_btn->setEnabled(false);
  action_buttons->start_btn->setText(QStringLiteral("处理中..."));

  // The worker shares what it reads and where it posts, never the window itself; it does not
  // keep the program alive.
  auto events = std::make_shared<RunEvents>(
      mailbox_,
      RunEvents::Handlers{[this](int current, int total, const std::string& message) {
                            update_progress(current, total, message);
                          },
                          [this](const std::string& message) { log_message(message); },
                          [this](const std::string& file_name, const std::string& why) {
                            file_unsealed(file_name, why);
                          },
                          [this](const std::string& file_name, const std::string& pages) {
                            file_partly_sealed(file_name, pages);
                          },
                          [this](const std::string& file_name) { keyword_not_found(file_name); },
                          [this](int success, int errors, const std::vector<std::string>& details) {
                            processing_complete(success, errors, details);
                          }});
  // The thread holds its own shared pointers to the inputs, seal cache, identity and events; it is
  // detached, and nothing joins it.
  std::thread([run_inputs = inputs, cache = seal_cache, signing = *signing, events] {
    ConsoleLog log;
    process_files(*run_inputs, document_stamper(cache, signing), *events, log);
  }).detach();
}

void Vardelle::update_progress(int current, int total, const std::string& message) {
  // current counts from 0: the first of four files (current 0) shows 25% and "1 / 4".
  bottom_panel->show_percent(double(current + 1) / total * 100);
  bottom_panel->progress_label->setText(QString::fromStdString(message));
  bottom_panel->progress_detail->setText(
      QStringLiteral("进度: %1 / %2").arg(current + 1).arg(total));
}

void Vardelle::log_message(const std::string& message) {
  // Shares the detail line with progress, so the next progress report overwrites this message.
  bottom_panel->progress_detail->setText(QString::fromStdString(message));
}

void Vardelle::file_unsealed(const std::string& file_name, const std::string& why) {
  unsealed_files_.push_back(file_name + ": " + why);
}

void Vardelle::file_partly_sealed(const std::string& file_name, const std::string& pages) {
  partly_sealed_files_.push_back(file_name + ": " + pages);
}

void Vardelle::keyword_not_found(const std::string& file_name) {
  keyword_missing_files_.push_back(file_name);
}

void Vardelle::processing_complete(int success, int errors,
                                   const std::vector<std::string>& error_details) {
  // Clearing the busy flag lets start_stamping accept a new run.
  is_processing = false;
  action_buttons->start_btn->setEnabled(true);
  action_buttons->start_btn->setText(QStringLiteral("▶ 开始盖章"));
  bottom_panel->show_percent(100);
  bottom_panel->progress_label->setText(QStringLiteral("处理完成"));
  const QString text = QString::fromStdString(summary_text(success, errors, error_details));
  // Any error turns the summary into a warning rather than an info box.
  if (errors == 0) {
    effects.show_info(QStringLiteral("完成"), text);
  } else {
    effects.show_warning(QStringLiteral("完成"), text);
  }
  // One note for the files saved without a seal, those with pages left without one and those
  // without their keyword.
  QStringList notes;
  if (!unsealed_files_.empty()) {
    // std::exchange hands the list to the summary text and leaves the member empty for the next
    // run.
    notes << QString::fromStdString(unsealed_summary_text(std::exchange(unsealed_files_, {})));
  }
  if (!partly_sealed_files_.empty()) {
    notes << QString::fromStdString(
        missed_pages_summary_text(std::exchange(partly_sealed_files_, {})));
  }
  if (!keyword_missing_files_.empty()) {
    notes << QString::fromStdString(
        keyword_missing_summary_text(std::exchange(keyword_missing_files_, {})));
  }
  if (!notes.isEmpty()) {
    effects.show_warning(QStringLiteral("提示"), notes.join(QStringLiteral("\n\n")));
  }
}

// A custom page list that selects no page saves every file without a seal: the user is asked
// first.
bool Vardelle::confirm_page_list() {
  const StampSettings settings = inputs->settings();
  // Only custom-page mode can select nothing; every other mode passes.
  if (settings.stamp_mode != StampMode::CUSTOM_PAGES) {
    return true;
  }
  const PageListHint hint = page_list_hint(settings.custom_pages);
  // The question is asked only when the list selects nothing; declining returns false, and
  // start_stamping stops.
  return !hint.selects_nothing ||
         effects.ask_question(
             QStringLiteral("提示"),
             QStringLiteral("自定义页码没有选中任何页面：\n%1\n\n继续盖章将只保存未盖章的副本，"
                            "是否继续？")
                 .arg(QString::fromStdString(hint.text)));
}

void Vardelle::stamp_pdf(const std::filesystem::path& input_path,
                         const std::filesystem::path& output_path) {
  // Uses the inputs as they are now, passes no signing identity, and runs on the calling thread.
  StampInputs now = inputs->stamp_inputs();
  ConsoleLog log;
  document_stamper(seal_cache)()(
      {input_path, output_path, std::move(now.settings), std::move(now.seal)}, log);
}

}  // namespace vardelle
