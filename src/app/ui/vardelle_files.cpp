/*
 * Builds the file list area and its operations. The buttons, the Delete key, a double-click and
 * drops on the main window all end up changing inputs and the list rows together, with the same
 * paths or row indices. This keeps each row aligned with the run's file list. Each change then
 * renews the count.
 */
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <system_error>

#include "app/ui/effects.h"
#include "app/ui/vardelle.h"
#include "panels/pdf_files.h"
#include "panels/ui/file_list_section.h"
#include "panels/ui/settings_column.h"
#include "rules/paths.h"

namespace vardelle {

namespace fs = std::filesystem;

namespace {

// Appends the files the list does not hold yet, to the run's list and to the rows together.
void append_new_files(Vardelle& window, const std::vector<fs::path>& files) {
  // files_to_append leaves out paths the list already holds. The same result goes to both lists,
  // so they grow alike.
  const std::vector<fs::path> added = files_to_append(window.inputs->files(), files);
  window.inputs->append_files(added);
  window.file_section->append_rows(added);
}

// Adds the PDF files of one folder as "📂 文件夹" does: a box tells how many the folder holds,
// or that it holds none.
void add_folder_files(Vardelle& window, const fs::path& folder) {
  const std::vector<fs::path> found = pdf_files_in(folder);
  // With an empty folder only the warning shows: nothing is added and the count is not renewed.
  if (found.empty()) {
    window.effects.show_warning(QStringLiteral("提示"), QStringLiteral("该文件夹中没有PDF文件"));
    return;
  }
  append_new_files(window, found);
  window.update_file_count();
  // The number in the box is every PDF found, including any already listed. For example, a folder
  // of 5 PDFs with 2 already in the list adds 3 and reports 5.
  window.effects.show_info(QStringLiteral("成功"),
                           QStringLiteral("已添加 %1 个PDF文件").arg(found.size()));
}

// Hands files and folders dropped anywhere on the window to the file list.
class DropTarget final : public QObject {
 public:
  explicit DropTarget(Vardelle& window) : window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Both DragEnter and DragMove must be accepted for a Drop to arrive. Drags without URLs fall
    // through to the base filter.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (drag->mimeData()->hasUrls()) {
        drag->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      std::vector<fs::path> paths;
      for (const QUrl& url : drop->mimeData()->urls()) {
        if (url.isLocalFile()) {
          // Non-local URLs are left out silently and are not counted as skipped later.
          paths.push_back(text_path(url.toLocalFile().toStdString()));
        }
      }
      drop->acceptProposedAction();
      // Sorting folders, PDFs and other files is left to add_dropped_paths.
      window_.add_dropped_paths(paths);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  Vardelle& window_;
};

}  // namespace

void Vardelle::create_file_management() {
  file_section = new FileListSection(left_container->left_frame);
  left_container->add_section(file_section);
  QObject::connect(file_section->add_btn, &QPushButton::clicked, [this] { add_pdf_files(); });
  QObject::connect(file_section->folder_btn, &QPushButton::clicked, [this] { add_folder(); });
  QObject::connect(file_section->delete_btn, &QPushButton::clicked,
                   [this] { delete_selected_files(); });
  QObject::connect(file_section->clear_btn, &QPushButton::clicked, [this] { clear_files(); });
  file_section->on_delete_key([this] { delete_selected_files(); });
  QObject::connect(file_section->file_listbox, &QListWidget::itemDoubleClicked,
                   [this] { preview_selected_file(); });

  // The window owns the filter. The root must accept drops, or no drag events reach the filter.
  drop_target_ = std::make_unique<DropTarget>(*this);
  root.setAcceptDrops(true);
  root.installEventFilter(drop_target_.get());
}

void Vardelle::add_pdf_files() {
  // A cancelled chooser gives an empty list, so nothing is appended, but the count is still
  // renewed.
  const QStringList chosen = effects.choose_files(
      QStringLiteral("选择PDF文件"), QStringLiteral("PDF文件 (*.pdf);;所有文件 (*.*)"));
  std::vector<fs::path> files;
  for (const QString& file : chosen) {
    files.push_back(text_path(file.toStdString()));
  }
  append_new_files(*this, files);
  update_file_count();
}

void Vardelle::add_folder() {
  const QString folder = effects.choose_folder(QStringLiteral("选择文件夹"), QString());
  // An empty string means the chooser was cancelled.
  if (folder.isEmpty()) {
    return;
  }
  add_folder_files(*this, text_path(folder.toStdString()));
}

void Vardelle::delete_selected_files() {
  const std::vector<std::size_t> rows = file_section->selected_rows();
  if (rows.empty()) {
    return;
  }
  // The same rows go to the run's list and to the widget, so both drop the same entries.
  inputs->remove_files(rows);
  file_section->remove_rows(rows);
  update_file_count();
}

void Vardelle::clear_files() {
  inputs->clear_files();
  file_section->clear_rows();
  update_file_count();
  // The preview is cleared as well, even when the previewed file was not in the list.
  clear_preview();
}

void Vardelle::preview_selected_file() {
  const std::vector<std::size_t> rows = file_section->selected_rows();
  if (rows.empty()) {
    return;
  }
  // Only the first selected row is previewed. When file_at yields nothing, no preview loads.
  if (const std::optional<fs::path> file = inputs->file_at(rows.front())) {
    load_pdf_preview(*file);
  }
}

void Vardelle::update_file_count() {
  file_section->show_count(inputs->file_count());
}

// Files are added as "➕ 添加" adds them, folders as "📂 文件夹" does, with its boxes; other
// files are left out, with one notice of how many.
void Vardelle::add_dropped_paths(const std::vector<fs::path>& paths) {
  std::vector<fs::path> files;
  int skipped = 0;
  for (const fs::path& path : paths) {
    // The error_code overloads turn a missing or unreadable path into false instead of an
    // exception, so such a path counts as skipped.
    std::error_code error;
    if (fs::is_directory(path, error)) {
      // Files dropped before the folder come before its files, as they were dropped.
      append_new_files(*this, files);
      files.clear();
      add_folder_files(*this, path);
    } else if (is_pdf_name(path) && fs::is_regular_file(path, error)) {
      files.push_back(path);
    } else {
      // For example, dropping a.pdf, folder F and b.txt appends a.pdf, then F's files with F's
      // box, and gives a notice of 1 ignored file.
      ++skipped;
    }
  }
  // Files dropped after the last folder, or all files when no folder was dropped, are appended
  // here.
  append_new_files(*this, files);
  update_file_count();
  if (skipped > 0) {
    effects.show_info(QStringLiteral("提示"), QStringLiteral("已忽略 %1 个非PDF文件").arg(skipped));
  }
}

}  // namespace vardelle
