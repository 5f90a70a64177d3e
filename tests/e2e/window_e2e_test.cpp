// The real program on a real X display (Xvfb, no window manager), driven as a user drives it:
// real key presses through the X server, the real folder chooser, the real boxes. Three files,
// one of them damaged, are added through the folder chooser and stamped; the test waits for the
// summary box and checks it, the outputs and the bar.
//
// Run by ctest under xvfb-run; VARDELLE_PROGRAM names the program. The Windows program is driven
// the same way under Wine (WindowUnderWine) when VARDELLE_WINDOWS_PROGRAM names it, and its
// outputs are compared with those of the Linux tool that VARDELLE_BATCH names.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pdf/mupdf.h"
#include "rules/png_codec.h"
#include "support/pdf_test_support.h"
#include "support/process.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a command printed on standard output, or nothing when it failed.
std::optional<std::string> output_of(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::string text;
  char block[4096];
  while (const std::size_t n = std::fread(block, 1, sizeof block, pipe)) {
    text.append(block, n);
  }
  if (pclose(pipe) != 0) {
    return std::nullopt;
  }
  return text;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

// The one visible window whose title matches the regular expression `title` whole, waiting up to
// `wait` for it. Titles are read with getwindowname and matched here: xdotool's own search does
// not match the titles Wine gives its windows in a legacy encoding.
std::optional<std::string> window_titled(const std::string& title,
                                         std::chrono::seconds wait = 20s) {
  const std::regex wanted(title);
  const auto until = std::chrono::steady_clock::now() + wait;
  do {
    const auto listed = output_of(
        "xdotool search --onlyvisible --name . 2>/dev/null | while read w; do printf '%s\\t' "
        "\"$w\"; xdotool getwindowname \"$w\"; done");
    std::istringstream lines(listed.value_or(""));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t tab = line.find('\t');
      if (tab != std::string::npos && std::regex_match(line.substr(tab + 1), wanted)) {
        return line.substr(0, tab);
      }
    }
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

// The titles of the visible windows, to tell what the screen showed when a step failed.
std::string visible_windows() {
  const auto titles = output_of(
      "xdotool search --onlyvisible --name . 2>/dev/null | while read w; do xdotool getwindowname "
      "$w; done");
  return "visible windows: " + (titles ? *titles : std::string("none"));
}

// Whether a window manager answers within `wait`: one that keeps desktops says how many.
bool window_manager_ready(std::chrono::seconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!output_of("xdotool get_num_desktops 2>/dev/null")) {
    if (std::chrono::steady_clock::now() >= until) {
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Whether no visible window is titled `title` within `wait`.
bool window_gone(const std::string& title, std::chrono::seconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    if (!window_titled(title, 1s)) {
      return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// Gives `window` the keyboard and presses `keys` there.
void press(const std::string& window, const std::string& keys) {
  ASSERT_TRUE(output_of("xdotool windowfocus --sync " + window + " key --delay 50 " + keys));
}

void type(const std::string& window, const std::string& text) {
  ASSERT_TRUE(
      output_of("xdotool windowfocus --sync " + window + " type --delay 5 " + quoted(text)));
}

// The longest run of the progress bar's blue along any row of the screen, in pixels.
int longest_bar_run() {
  const auto size = output_of("xdotool getdisplaygeometry");
  const auto pixels = output_of("import -window root -depth 8 rgb:- 2>/dev/null");
  if (!size || !pixels) {
    return -1;
  }
  const int width = std::stoi(*size);
  const int height = int(pixels->size() / 3 / std::size_t(width));
  int longest = 0;
  for (int y = 0; y < height; ++y) {
    int run = 0;
    for (int x = 0; x < width; ++x) {
      const auto* p =
          reinterpret_cast<const unsigned char*>(pixels->data()) + (std::size_t(y) * width + x) * 3;
      const bool blue = p[2] > 200 && p[0] < 90 && p[1] > 130 && p[1] < 190;
      run = blue ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

// What every end-to-end test starts with: a home folder of its own and an input folder.
class WindowEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VARDELLE_PROGRAM"), nullptr);
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    fs::create_directories(in);
    fs::create_directories(home);
  }

  void make_pdf(const char* name, int pages) {
    test::PdfBuilder pdf(ctx);
    for (int i = 0; i < pages; ++i) {
      pdf.add_page();
    }
    pdf.save(in / name);
  }

  // The program with a home folder of its own, on the X display, its output in program.log.
  std::unique_ptr<test::Process> start_program() {
    return std::make_unique<test::Process>(
        std::getenv("VARDELLE_PROGRAM"), std::vector<std::string>{},
        test::ProcessOptions{.environment = {{"HOME", home.string()},
                                             {"QT_QPA_PLATFORM", "xcb"},
                                             {"LANG", "C.UTF-8"},
                                             {"XDG_RUNTIME_DIR", home.string()}},
                             .out = dir / "program.log"});
  }

  // Adds the input folder through the folder chooser and confirms the box that tells. Typing
  // into the chooser races with its completer popup and, under a window manager, with focus;
  // a path that did not take is typed again over whatever the line holds.
  void add_input_folder(const std::string& main_window) {
    ASSERT_NO_FATAL_FAILURE(press(main_window, "ctrl+shift+o"));
    std::optional<std::string> added;
    for (int attempt = 0; attempt < 3 && !added; ++attempt) {
      const auto chooser = window_titled("选择文件夹", attempt == 0 ? 20s : 1s);
      if (!chooser) {
        ASSERT_GT(attempt, 0) << "the folder chooser did not open; " << screen_report();
        added = window_titled("成功");
        break;
      }
      ASSERT_NO_FATAL_FAILURE(press(*chooser, "ctrl+a"));
      ASSERT_NO_FATAL_FAILURE(type(*chooser, in.string()));
      ASSERT_NO_FATAL_FAILURE(press(*chooser, "Return"));
      added = window_titled("成功", 10s);
    }
    ASSERT_TRUE(added) << "no box told the files were added; " << screen_report();
    ASSERT_NO_FATAL_FAILURE(press(*added, "Return"));
  }

  // openbox, answering before the program starts, so that the program's window is managed from
  // its start, as on a desktop.
  void start_window_manager() {
    window_manager_ = std::make_unique<test::Process>(
        "openbox", std::vector<std::string>{},
        test::ProcessOptions{.environment = {{"HOME", home.string()}}, .out = dir / "openbox.log"});
    ASSERT_TRUE(window_manager_->started());
    ASSERT_TRUE(window_manager_ready(20s)) << test::read_file(dir / "openbox.log");
  }

  // What the screen showed and what the programs printed, for a step that failed.
  std::string screen_report() const {
    return visible_windows() + "\n" + test::read_file(dir / "program.log") +
           test::read_file(dir / "openbox.log");
  }

  test::TempDir dir;
  const fs::path in = dir / "in";
  const fs::path home = dir / "home";
  const fs::path out = home / "Desktop" / "盖章PDF";
  mupdf::Context ctx;
  std::unique_ptr<test::Process> window_manager_;
};

TEST_F(WindowEndToEnd, AFolderOfThreeFilesOneDamagedIsStampedThroughTheWindow) {
  make_pdf("a.pdf", 2);
  make_pdf("c.pdf", 2);
  test::write_file(in / "bad.pdf", "%PDF-1.7 damaged beyond repair");
  const auto vardelle = start_program();
  ASSERT_TRUE(vardelle->started());
  const auto main_window = window_titled("Vardelle v[0-9.]+");
  ASSERT_TRUE(main_window) << "the main window did not show; " << screen_report();
  // The sliders' blue spans a few hundred pixels; the full bar spans the window.
  EXPECT_LT(longest_bar_run(), 500) << "the bar is not empty before the run";

  ASSERT_NO_FATAL_FAILURE(add_input_folder(*main_window));
  ASSERT_NO_FATAL_FAILURE(press(*main_window, "ctrl+Return"));
  const auto summary = window_titled("完成", 60s);
  ASSERT_TRUE(summary) << "no summary box";

  EXPECT_EQ(test::read_facts(ctx, out / "stamped_a.pdf").pages, 2);
  EXPECT_EQ(test::read_facts(ctx, out / "stamped_c.pdf").pages, 2);
  EXPECT_FALSE(fs::exists(out / "stamped_bad.pdf"));
  EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), 2) << "left-over files in the output";
  // The sample seal at the first page's bottom-right corner.
  const test::Render page = test::render_page(ctx, out / "stamped_a.pdf", 0);
  int coloured = 0;
  for (int y = 642; y < 792; ++y) {
    for (int x = 395; x < 545; ++x) {
      coloured += page.at(x, y) != test::Rgb{255, 255, 255};
    }
  }
  EXPECT_GT(coloured, 1000);
  EXPECT_GT(longest_bar_run(), 1000) << "the bar is not full after the run";
  const std::string log = test::read_file(dir / "program.log");
  EXPECT_NE(log.find("[Error] bad.pdf: Cannot open PDF"), std::string::npos) << log;

  press(*summary, "Return");
  EXPECT_TRUE(window_gone("完成", 20s)) << "the summary box stayed";
}

// Under a window manager, the window closed (Alt+F4) while a file is being written: the program
// ends at once, without a question, and the output folder holds only whole outputs.
TEST_F(WindowEndToEnd, ClosingTheWindowDuringARunLeavesNoPartOfAFile) {
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    make_pdf(name, 6000);
  }
  ASSERT_NO_FATAL_FAILURE(start_window_manager());
  const auto vardelle = start_program();
  const auto main_window = window_titled("Vardelle v[0-9.]+");
  ASSERT_TRUE(main_window) << "the main window did not show; " << screen_report();
  ASSERT_NO_FATAL_FAILURE(add_input_folder(*main_window));

  ASSERT_NO_FATAL_FAILURE(press(*main_window, "ctrl+Return"));
  ASSERT_TRUE(test::wait_for_text(dir / "program.log", "Saving to:", 30s))
      << "no file was being written";
  ASSERT_NO_FATAL_FAILURE(press(*main_window, "alt+F4"));
  ASSERT_TRUE(vardelle->wait_for(15s)) << "the program did not end";

  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.starts_with("stamped_")) << "left behind: " << name;
    EXPECT_EQ(test::read_facts(ctx, entry.path()).pages, 6000) << name;
  }
}

// Ctrl+Enter starts run after run; each run of the seam stamp over a one-page file ends with the
// summary and then the note naming that file, both closed with Enter.
TEST_F(WindowEndToEnd, CtrlEnterStartsThreeRunsInARowAndEachNamesTheUnsealedFile) {
  make_pdf("a.pdf", 2);
  make_pdf("one.pdf", 1);
  test::write_file(home / ".vardelle_config.json", R"({"stamp_mode": "cross_page"})");
  const auto vardelle = start_program();
  const auto main_window = window_titled("Vardelle v[0-9.]+");
  ASSERT_TRUE(main_window) << "the main window did not show; " << screen_report();
  ASSERT_NO_FATAL_FAILURE(add_input_folder(*main_window));

  for (int run = 1; run <= 3; ++run) {
    ASSERT_NO_FATAL_FAILURE(press(*main_window, "ctrl+Return"));
    const auto summary = window_titled("完成", 60s);
    ASSERT_TRUE(summary) << "no summary box after run " << run << "; " << screen_report();
    ASSERT_NO_FATAL_FAILURE(press(*summary, "Return"));
    const auto note = window_titled("提示", 20s);
    ASSERT_TRUE(note) << "no note on the unsealed file after run " << run << "; "
                      << screen_report();
    ASSERT_NO_FATAL_FAILURE(press(*note, "Return"));
    ASSERT_TRUE(window_gone("提示", 20s)) << "the note stayed";
  }
  EXPECT_EQ(test::read_facts(ctx, out / "stamped_a.pdf").pages, 2);
  EXPECT_EQ(test::read_facts(ctx, out / "stamped_one.pdf").image_objects, 0);
}

// On a screen smaller than the window, under a window manager, the whole window is on screen:
// title bar, start button and progress panel.
TEST_F(WindowEndToEnd, SmallScreenTheWholeWindowIsOnScreen) {
  ASSERT_NO_FATAL_FAILURE(start_window_manager());
  const auto vardelle = start_program();
  const auto main_window = window_titled("Vardelle v[0-9.]+");
  ASSERT_TRUE(main_window) << "the main window did not show; " << screen_report();
  const auto screen = output_of("xdotool getdisplaygeometry");
  ASSERT_TRUE(screen);
  int screen_width = 0;
  int screen_height = 0;
  ASSERT_EQ(std::sscanf(screen->c_str(), "%d %d", &screen_width, &screen_height), 2);
  ASSERT_LT(screen_height, 900) << "this test needs a screen lower than the window";
  // The window manager may still move the window into place for a moment.
  std::this_thread::sleep_for(1s);
  const auto geometry = output_of("xdotool getwindowgeometry --shell " + *main_window);
  ASSERT_TRUE(geometry);
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_EQ(std::sscanf(geometry->c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &x, &y,
                        &width, &height),
            4)
      << *geometry;
  // The title bar lies above the window's content, so that content starts below the top.
  EXPECT_GT(y, 0) << *geometry;
  EXPECT_GE(x, 0) << *geometry;
  EXPECT_LE(x + width, screen_width) << *geometry;
  EXPECT_LE(y + height, screen_height) << *geometry;
}

// The Windows program under Wine, in the Wine prefix WINEPREFIX names: a folder of Chinese-named
// files is added through the folder chooser Wine shows (its Windows path typed), a seal file
// chosen the same way,
// stamped with Ctrl+Enter, and every output must be the bytes the Linux tool writes for the same
// inputs and settings. With VARDELLE_SCREENSHOT, the screen with the first file previewed is
// saved there.
class WindowUnderWine : public testing::Test {
 protected:
  void SetUp() override {
    const char* program = std::getenv("VARDELLE_WINDOWS_PROGRAM");
    if (program == nullptr) {
      GTEST_SKIP() << "VARDELLE_WINDOWS_PROGRAM names no Windows program";
    }
    program_ = program;
    ASSERT_NE(std::getenv("WINEPREFIX"), nullptr);
    ASSERT_NE(std::getenv("VARDELLE_BATCH"), nullptr);
    fs::create_directories(in);
  }

  // The prefix's user is left as found: its settings file is the test's.
  void TearDown() override {
    if (!program_.empty()) {
      fresh_home();
    }
  }

  // A path as the Windows program sees it: Wine's drive Z: is the root folder.
  static std::string windows_path(const fs::path& path) {
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
  }

  // The user's home in the prefix, made new: the program's own home folder.
  fs::path fresh_home() {
    const fs::path users = fs::path(std::getenv("WINEPREFIX")) / "drive_c" / "users";
    const char* user = std::getenv("USER");
    const fs::path home = users / (user != nullptr ? user : "root");
    fs::remove(home / ".vardelle_config.json");
    return home;
  }

  std::unique_ptr<test::Process> start_program() {
    return std::make_unique<test::Process>(
        "wine", std::vector<std::string>{program_},
        // Wine reads the files' UTF-8 names in the encoding of LANG, which must be a locale the
        // system has.
        test::ProcessOptions{.environment = {{"LANG", "C.UTF-8"}}, .out = dir / "program.log"});
  }

  std::string screen_report() const {
    return visible_windows() + "\n" + test::read_file(dir / "program.log");
  }

  test::TempDir dir;
  // Typed into Wine's chooser, whose keyboard takes no Chinese from xdotool: the files' names are
  // Chinese, the folder's is not.
  const fs::path in = dir / "contracts";
  std::string program_;
  mupdf::Context ctx;
};

TEST_F(WindowUnderWine, AChineseFolderIsStampedAsTheLinuxToolStampsIt) {
  const char* names[] = {"甲方合同.pdf", "乙方 协议.pdf", "附件一.pdf"};
  for (int i = 0; i < 3; ++i) {
    test::PdfBuilder pdf(ctx);
    for (int page = 0; page <= i; ++page) {
      pdf.add_page();
    }
    pdf.save(in / names[i]);
  }
  const fs::path out = dir / "windows";
  const std::string settings = R"({"stamp_mode": "all_pages", "stamp_opacity": 80})";
  test::write_file(fresh_home() / ".vardelle_config.json",
                   settings.substr(0, settings.size() - 1) + R"(, "output_dir": ")" +
                       std::regex_replace(windows_path(out), std::regex(R"(\\)"), R"(\\)") + "\"}");
  const fs::path seal = dir / "seal.png";
  const std::vector<std::uint8_t> png = encode_png(test::test_seal());
  test::write_file(seal, std::string(png.begin(), png.end()));
  const auto vardelle = start_program();
  ASSERT_TRUE(vardelle->started());
  const auto main_window = window_titled("Vardelle v1\\.0\\.0", 120s);
  ASSERT_TRUE(main_window) << "the main window did not show; " << screen_report();

  // The seal, chosen with Ctrl+I: the sample seal is lettered in the fonts each system has.
  ASSERT_NO_FATAL_FAILURE(press(*main_window, "ctrl+i"));
  const auto seal_chooser = window_titled("选择印章图片", 20s);
  ASSERT_TRUE(seal_chooser) << "the seal chooser did not open; " << screen_report();
  ASSERT_NO_FATAL_FAILURE(type(*seal_chooser, windows_path(seal)));
  ASSERT_NO_FATAL_FAILURE(press(*seal_chooser, "Return"));
  ASSERT_TRUE(window_gone("选择印章图片", 20s)) << screen_report();
  // A new seal asks for a preview, of no file yet: a note says how to pick one.
  const auto note = window_titled("提示", 20s);
  ASSERT_TRUE(note) << screen_report();
  ASSERT_NO_FATAL_FAILURE(press(*note, "Return"));
  ASSERT_TRUE(window_gone("提示", 20s)) << screen_report();

  ASSERT_NO_FATAL_FAILURE(press(*main_window, "ctrl+shift+o"));
  // Wine's folder chooser keeps a title of its own.
  const auto chooser = window_titled("选择文件夹|Select Folder", 20s);
  ASSERT_TRUE(chooser) << "the folder chooser did not open; " << screen_report();
  ASSERT_NO_FATAL_FAILURE(type(*chooser, windows_path(in)));
  ASSERT_NO_FATAL_FAILURE(press(*chooser, "Return"));
  const auto added = window_titled("成功", 20s);
  ASSERT_TRUE(added) << "no box told the files were added; " << screen_report();
  ASSERT_NO_FATAL_FAILURE(press(*added, "Return"));
  ASSERT_TRUE(window_gone("成功", 20s));

  ASSERT_NO_FATAL_FAILURE(press(*main_window, "ctrl+Return"));
  const auto summary = window_titled("完成", 120s);
  ASSERT_TRUE(summary) << "no summary box; " << screen_report();
  ASSERT_NO_FATAL_FAILURE(press(*summary, "Return"));

  const fs::path config = dir / "linux.json";
  test::write_file(config, settings);
  ASSERT_EQ(test::run_process(std::getenv("VARDELLE_BATCH"),
                              {"--quiet", "--config", config.string(), "--seal", seal.string(),
                               "--output", (dir / "linux").string(), in.string()},
                              {}),
            0);
  for (const char* name : names) {
    const std::string stamped = std::string("stamped_") + name;
    EXPECT_EQ(test::read_file(out / stamped), test::read_file(dir / "linux" / stamped)) << stamped;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), 3) << "left-over files in the output";

  if (const char* screenshot = std::getenv("VARDELLE_SCREENSHOT")) {
    ASSERT_TRUE(window_gone("完成", 20s));
    // A double-click on the list's first row, where the window draws it, previews that file.
    ASSERT_TRUE(output_of("xdotool mousemove --window " + *main_window +
                          " 60 112 click --repeat 2 --delay 80 1"));
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(std::system(("import -window root " + quoted(screenshot)).c_str()), 0);
  }
}

}  // namespace
}  // namespace vardelle
