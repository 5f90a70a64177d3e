#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "rules/raster.h"

class QFrame;
class QMainWindow;
class QSplitter;

namespace vardelle {

class Effects;

// The program version, shown in the window title and the About dialog.
inline constexpr const char* kVersion = "1.0.0";
// The maker's web site, shown and opened by the About dialog.
inline constexpr const char* kWebsite = "https://www.holtmere.com";

// The main window object: holds all of the program's state and carries its operations. It is
// not a widget; it builds its widgets into the root window it is given. Every effect outside
// those widgets (boxes, choosers, the browser) goes through `effects`.
class Vardelle {
 public:
  Vardelle(QMainWindow& root, Effects& effects);
  Vardelle(const Vardelle&) = delete;
  Vardelle& operator=(const Vardelle&) = delete;
  ~Vardelle();

  // Window set-up, called only by the constructor.
  void set_window_icon();
  void center_window();
  void create_ui();
  void create_menu();

  // The configuration file (read once by the constructor; written by the save button).
  void load_config();
  void save_config();

  void show_about_dialog();

  // The areas of the window.
  void create_left_panel();
  void create_right_panel();
  void create_bottom_panel();

  void load_default_stamp();

  // Stamps one file with the settings and seal in force now (a consistent snapshot of both),
  // on the calling thread with its own MuPDF context. Throws Error with the user's message.
  void stamp_pdf(const std::filesystem::path& input_path, const std::filesystem::path& output_path);

  QMainWindow& root;
  Effects& effects;
  std::filesystem::path config_file;
  std::vector<std::filesystem::path> pdf_files;
  // Replaced as a whole by the UI thread while a run's worker may be loading it.
  std::atomic<SealImage> stamp_image;
  std::optional<std::filesystem::path> stamp_path;
  std::optional<std::filesystem::path> current_preview_pdf;
  int current_page_index = 0;
  int total_pages = 0;
  std::atomic<bool> is_processing = false;
  double preview_zoom = 1.0;
  int drag_start_x = 0;
  int drag_start_y = 0;
  bool is_dragging = false;
  // The nine live settings, in one record the UI thread writes and a run's worker snapshots.
  SettingsRecord settings{StampSettings{}};

  QFrame* main_frame = nullptr;
  QSplitter* paned_window = nullptr;
};

}  // namespace vardelle
