/*
 * Builds the "📁 文件管理" group: a row of four buttons, a list box of file names and a count label.
 * The owning window keeps the list in step with its own file list: it calls append_rows,
 * remove_rows, clear_rows and show_count. It reads selected_rows, which is sorted so it can be
 * passed to remove_rows. The Delete key reaches the window through on_delete_key, which stores an
 * action that the FileListBox subclass calls from its key handler.
 */
#include "panels/ui/file_list_section.h"

#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "panels/ui/text_width.h"
#include "rules/paths.h"

namespace vardelle {

namespace {

// Adds the button to `row` in call order, so the buttons appear in the order they are made. Their
// minimum width comes from text_width for 10.
QPushButton* list_button(const QString& text, const char* name, QWidget* parent, QHBoxLayout* row) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setMinimumWidth(text_width(*button, 10));
  row->addWidget(button);
  return button;
}

// The list box, with the Delete key bound while it has the focus.
class FileListBox final : public QListWidget {
 public:
  explicit FileListBox(QWidget* parent) : QListWidget(parent) {}

  // Empty until on_delete_key sets it; while empty, Delete gets the list's default handling.
  std::function<void()> on_delete;

 protected:
  // Delete is consumed only when an action is set; every other key goes to QListWidget for
  // navigation and selection.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Delete && on_delete) {
      on_delete();
      event->accept();
      return;
    }
    QListWidget::keyPressEvent(event);
  }
};

}  // namespace

FileListSection::FileListSection(QWidget* parent)
    : QGroupBox(QStringLiteral("📁 文件管理"), parent) {
  setObjectName("file_management");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  add_btn = list_button(QStringLiteral("➕ 添加"), "add_btn", this, buttons);
  folder_btn = list_button(QStringLiteral("📂 文件夹"), "folder_btn", this, buttons);
  delete_btn = list_button(QStringLiteral("✂️ 删除"), "delete_btn", this, buttons);
  clear_btn = list_button(QStringLiteral("🗑️ 清空"), "clear_btn", this, buttons);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // The keys file choosers answer to in most programs.
  add_btn->setShortcut(QKeySequence::Open);
  // The tooltip shows the shortcut in the platform's own wording, such as Ctrl+O on Windows.
  add_btn->setToolTip(add_btn->shortcut().toString(QKeySequence::NativeText));
  folder_btn->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  folder_btn->setToolTip(folder_btn->shortcut().toString(QKeySequence::NativeText));

  file_listbox = new FileListBox(this);
  file_listbox->setObjectName("file_listbox");
  // Shift and Ctrl multi-selection, so selected_rows can return many rows.
  file_listbox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  file_listbox->setFont(QFont(QStringLiteral("Microsoft YaHei UI"), 9));
  file_listbox->setStyleSheet(QStringLiteral("QListWidget { background: white; }"));
  // An always-visible scroll bar keeps the list's usable width fixed as rows pass the visible
  // height.
  file_listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Five rows of text high; a row is a line of the list's font and its item margins.
  const int row = file_listbox->fontMetrics().lineSpacing() + 4;
  // With a line spacing of 17, a row is 21 pixels, so the minimum is 105 plus the frame on both
  // sides.
  file_listbox->setMinimumHeight(5 * row + 2 * file_listbox->frameWidth());
  layout->addWidget(file_listbox, 1);

  file_count_label = new QLabel(this);
  file_count_label->setObjectName("file_count_label");
  file_count_label->setStyleSheet(QStringLiteral("color: gray;"));
  // Shows 0 until the window reports a count.
  show_count(0);
  layout->addWidget(file_count_label, 0, Qt::AlignLeft);
}

// Only the file name is shown, so files of the same name from different folders look alike. Rows
// still map to list positions one to one.
void FileListSection::append_rows(const std::vector<std::filesystem::path>& files) {
  QStringList names;
  names.reserve(qsizetype(files.size()));
  for (const std::filesystem::path& file : files) {
    names << QString::fromStdString(shown_path(file.filename()));
  }
  file_listbox->addItems(names);
}

// Rows are taken from the highest down, so each removal leaves the lower indices valid: for {1,
// 3}, removing 1 first would move old row 3 to 2. takeItem hands back the item, which is then
// deleted.
void FileListSection::remove_rows(const std::vector<std::size_t>& rows) {
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    delete file_listbox->takeItem(int(*row));
  }
}

void FileListSection::clear_rows() {
  file_listbox->clear();
}

// selectedRows comes in selection order, not row order; sorting gives the ascending order
// remove_rows needs.
std::vector<std::size_t> FileListSection::selected_rows() const {
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : file_listbox->selectionModel()->selectedRows()) {
    rows.push_back(std::size_t(index.row()));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

void FileListSection::on_delete_key(std::function<void()> action) {
  // The cast holds because the constructor created file_listbox as a FileListBox.
  static_cast<FileListBox*>(file_listbox)->on_delete = std::move(action);
}

void FileListSection::show_count(std::size_t count) {
  file_count_label->setText(QStringLiteral("已添加: %1 个文件").arg(count));
}

}  // namespace vardelle
