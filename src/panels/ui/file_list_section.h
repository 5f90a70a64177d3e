#pragma once

#include <QGroupBox>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace vardelle {

// "📁 文件管理": the four list buttons, the list of file names (one row per file, in list
// order) and the count label. The section only shows the list; the window's operations change
// it and keep it equal to the run's file list.
class FileListSection final : public QGroupBox {
 public:
  explicit FileListSection(QWidget* parent);

  void append_rows(const std::vector<std::filesystem::path>& files);
  // Removes the rows at `rows` (ascending).
  void remove_rows(const std::vector<std::size_t>& rows);
  void clear_rows();
  // The selected rows, ascending.
  std::vector<std::size_t> selected_rows() const;
  void show_count(std::size_t count);
  // What the Delete key does while the list has the keyboard focus.
  void on_delete_key(std::function<void()> action);

  QPushButton* add_btn;
  QPushButton* folder_btn;
  QPushButton* delete_btn;
  QPushButton* clear_btn;
  QListWidget* file_listbox;
  QLabel* file_count_label;
};

}  // namespace vardelle
