#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output/run_inputs.h"
#include "output/seal_artwork.h"
#include "panels/ui/settings_access.h"
#include "preview/overlay.h"
#include "rules/background_removal.h"

class QFrame;
class QMainWindow;
class QObject;
class QSplitter;

namespace vardelle {

class ActionButtons;
class Effects;
class FileListSection;
class FunctionSection;
class OutputSection;
class PlacementOptions;
class PreviewPane;
class ProgressPanel;
class RenderThread;
class SigningIdentity;
struct PageDrawing;
class SettingsColumn;
class UiMailbox;
class StampSettingsSection;

// The main window object: owns the program's state and carries its operations, each a short
// forward to the area widget or engine function that does the work. It is not a widget; it
// builds its areas into the root window it is given. Every effect outside those widgets (boxes,
// choosers, the file manager, the browser) goes through `effects`.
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

  // The file list (vardelle_files.cpp). Drops of files and folders on the window come to
  // add_dropped_paths.
  void create_file_management();
  void add_pdf_files();
  void add_folder();
  void delete_selected_files();
  void clear_files();
  void preview_selected_file();
  void update_file_count();
  void add_dropped_paths(const std::vector<std::filesystem::path>& paths);

  // The settings controls (vardelle_settings.cpp). change_settings changes the live settings
  // from code and moves the controls with them.
  void create_stamp_settings();
  void create_function_selection();
  void create_placement_options();
  void create_output_settings();
  void create_action_buttons();
  void on_setting_changed();
  // Draws the previewed page again with the current settings, when a page and a seal are shown.
  void redraw_preview();
  void on_mode_changed();
  void select_output_dir();
  void open_output_dir();
  void change_settings(const std::function<void(StampSettings&)>& change);

  // The seal (vardelle_seal.cpp). clean_stamp shows "去除背景" for the seal file chosen last and
  // makes its cleaned image the seal.
  void load_default_stamp();
  void select_stamp();
  void clean_stamp();

  // Signing the outputs (vardelle_signing.cpp): the certificate chosen, or none; its password is
  // asked when a run starts, and the key it opens is kept for that run only.
  void select_certificate();
  void clear_certificate();
  // The signer for a run about to start: null when no certificate is chosen; nothing when the
  // user cancels the password or the certificate cannot sign (a box says why).
  std::optional<std::shared_ptr<const SigningIdentity>> unlock_certificate();

  // The preview (vardelle_preview.cpp). Pointer positions are pixels of the canvas. Pages are
  // drawn on the preview's drawing thread: render_page asks for a drawing and returns at once,
  // the picture follows (is_drawing tells whether one asked for is still to come), and a newer
  // request supersedes it.
  void load_pdf_preview(const std::filesystem::path& path);
  void clear_preview();
  void render_page(int page_index);
  bool is_drawing() const { return awaited_.has_value(); }
  void prev_page();
  void next_page();
  void first_page();
  void last_page();
  // Does nothing for an index beyond the document or the page shown.
  void go_to_page(int page_index);
  // The number in the page box; out of the document's range, a box names the range.
  void go_to_entered_page();
  void zoom_in();
  void zoom_out();
  void zoom_reset();
  void on_drag_start(int x, int y);
  void on_drag_move(int x, int y);
  void on_drag_end();
  void on_canvas_mousewheel(int delta, bool control);
  void on_canvas_hover(int x, int y);
  void preview_stamp();

  // The run (vardelle_run.cpp). start_stamping starts a worker thread that goes through the
  // file list with the engine's run; its events come back to the UI thread as update_progress,
  // log_message and processing_complete. stamp_pdf stamps one file with the settings and seal in
  // force now, taken together, on the calling thread with the run's stamper and seal cache;
  // throws Error with the user's message.
  void start_stamping();
  void update_progress(int current, int total, const std::string& message);
  void log_message(const std::string& message);
  // A file of the run was saved without any seal; named in a note after the summary.
  void file_unsealed(const std::string& file_name, const std::string& why);
  void file_partly_sealed(const std::string& file_name, const std::string& pages);
  void keyword_not_found(const std::string& file_name);
  void processing_complete(int success, int errors, const std::vector<std::string>& error_details);
  void stamp_pdf(const std::filesystem::path& input_path, const std::filesystem::path& output_path);

  QMainWindow& root;
  Effects& effects;
  std::filesystem::path config_file;
  // The file list, the live settings and the seal, shared with a run's worker.
  const std::shared_ptr<RunInputs> inputs;
  const std::shared_ptr<SealCache> seal_cache;
  std::optional<std::filesystem::path> stamp_path;
  std::optional<std::filesystem::path> sign_certificate;
  bool is_processing = false;
  // Whether a document is previewed. It is opened here, then handed over to the drawing thread,
  // which alone uses it from then on.
  bool current_doc = false;
  std::optional<std::filesystem::path> current_preview_pdf;
  int current_page_index = 0;
  int total_pages = 0;
  double preview_zoom = 1.0;
  // The last drawing's effective zoom, and where its seal is when it shows one.
  double shown_zoom = 1.0;
  std::optional<SealBox> shown_seal;
  bool is_dragging = false;
  int drag_start_x = 0;
  int drag_start_y = 0;

  QFrame* main_frame = nullptr;
  QSplitter* paned_window = nullptr;
  SettingsColumn* left_container = nullptr;
  FileListSection* file_section = nullptr;
  StampSettingsSection* stamp_section = nullptr;
  FunctionSection* function_section = nullptr;
  PlacementOptions* placement_options = nullptr;
  OutputSection* output_section = nullptr;
  ActionButtons* action_buttons = nullptr;
  PreviewPane* right_panel = nullptr;
  ProgressPanel* bottom_panel = nullptr;

 private:
  SettingsAccess settings_access();
  // Asks the drawing thread for a page of the previewed document, with the canvas's size and the
  // settings and seal of the moment; false when there is no such page.
  bool request_drawing(int page_index);
  // What the drawing thread reports; only the drawing awaited counts, and the box of
  // preview_stamp follows it when one is due.
  void show_drawing(std::uint64_t request, const PageDrawing& page);
  void drawing_failed(std::uint64_t request, const std::string& message);
  // Closes the previewed document, if any, and awaits no drawing.
  void close_preview_document();
  // Whether the seal of the shown picture lies under a point of the canvas.
  bool seal_at(int x, int y) const;
  void move_seal(int x, int y);
  // The manual zoom set, its label renewed and the page drawn again.
  void set_manual_zoom(double zoom);
  // The notice of the page and preview buttons while no document is previewed.
  void show_no_preview_notice();
  // Whether a run may start with the page list in force: asks when it selects no page.
  bool confirm_page_list();
  // A seal image made on the seal thread: the file's decoding (with its copy for "去除背景") or
  // its cleaning (with where it was saved, if it was).
  struct MadeSeal {
    SealImage seal;
    SealImage preview;
    std::optional<std::filesystem::path> saved_to;
    // Why `seal` could not be made, or, beside a seal, why it could not be saved.
    std::string failure;
  };
  // Makes the seal on the seal thread; `shown` receives the result on the UI thread, unless
  // another seal was asked for meanwhile.
  void make_seal(std::function<MadeSeal()> make, std::function<void(const MadeSeal&)> shown);
  // A seal file decoded: makes it the seal and names it, or says why it could not be read.
  void show_chosen_seal(const std::filesystem::path& file, const MadeSeal& made);
  void show_cleaned_seal(const std::filesystem::path& file, const MadeSeal& made);

  // A drag of the seal under way: where it started and the offsets then.
  struct SealDrag {
    int x = 0;
    int y = 0;
    int x_offset = 0;
    int y_offset = 0;
  };
  std::optional<SealDrag> seal_drag_;
  // The drawing asked for last and not yet shown or failed: its number and page, and whether
  // preview_stamp's box waits for it.
  struct AwaitedDrawing {
    std::uint64_t request = 0;
    int page_index = 0;
    bool confirm = false;
  };
  std::optional<AwaitedDrawing> awaited_;
  // The preview's drawing thread. Its reports reach the window through connections received by
  // the thread object itself, so none arrives once it is gone.
  std::unique_ptr<RenderThread> render_thread_;

  std::unique_ptr<QObject> drop_target_;
  // Where a run's worker posts its events; closed when the window goes.
  std::unique_ptr<QObject> run_receiver_;
  std::shared_ptr<UiMailbox> mailbox_;
  // The run's files saved without a seal: "{file name}: {why}".
  std::vector<std::string> unsealed_files_;
  std::vector<std::string> partly_sealed_files_;
  std::vector<std::string> keyword_missing_files_;
  // The seal file chosen last as decoded, and its small copy for "去除背景"; empty while the
  // sample seal is in use. The options cleaning used last.
  SealImage chosen_image_;
  SealImage chosen_preview_;
  BackgroundRemoval clean_options_;
  // Seals asked for so far: only the last one's result is shown.
  std::uint64_t seal_requests_ = 0;
  // Decodes the seal file chosen last; joined first when the window goes (its result, posted
  // to the closed mailbox, is dropped).
  std::jthread seal_loader_;
};

}  // namespace vardelle
