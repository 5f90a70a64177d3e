#pragma once

#include <filesystem>
#include <memory>

#include "output/run_inputs.h"
#include "output/seal_artwork.h"

class QFrame;
class QMainWindow;
class QSplitter;

namespace vardelle {

class Effects;
class PreviewPane;
class ProgressPanel;
class SettingsColumn;

// The main window object: owns the program's state and carries its operations, each a short
// forward to the area widget or engine function that does the work. It is not a widget; it
// builds its areas into the root window it is given. Every effect outside those widgets (boxes,
// choosers, the browser) goes through `effects`.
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

  // Stamps one file with the settings and seal in force now, taken together, on the calling
  // thread with the run's stamper and seal cache. Throws Error with the user's message.
  void stamp_pdf(const std::filesystem::path& input_path, const std::filesystem::path& output_path);

  QMainWindow& root;
  Effects& effects;
  std::filesystem::path config_file;
  // The file list, the live settings and the seal, shared with a run's worker.
  const std::shared_ptr<RunInputs> inputs;
  const std::shared_ptr<SealCache> seal_cache;

  QFrame* main_frame = nullptr;
  QSplitter* paned_window = nullptr;
  SettingsColumn* left_panel = nullptr;
  PreviewPane* right_panel = nullptr;
  ProgressPanel* bottom_panel = nullptr;
};

}  // namespace vardelle
