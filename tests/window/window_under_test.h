#pragma once

#include <QMainWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <string>

#include "app/ui/vardelle.h"
#include "support/pdf_test_support.h"
#include "window/recording_effects.h"

namespace vardelle::test {

// The main window as the program builds it, with every box and chooser going to a recorder.
// Made after the test has pointed HOME at a folder of its own.
struct WindowUnderTest {
  WindowUnderTest() : window(root, effects) { root.show(); }

  QMainWindow root;
  RecordingEffects effects;
  Vardelle window;
};

// What a window test class holds: a home folder of its own (no user configuration file), a
// folder for the files its tests make, and the window, made anew for every test.
class WindowFixture {
 protected:
  // From initTestCase.
  void use_own_home() {
    QVERIFY(home_.isValid());
    // The home folder is HOME on Linux, USERPROFILE on Windows.
    qputenv("HOME", home_.path().toUtf8());
    qputenv("USERPROFILE", home_.path().toUtf8());
  }
  // From init and cleanup.
  void open_window() {
    files_ = std::make_unique<TempDir>();
    ui_ = std::make_unique<WindowUnderTest>();
  }
  void close_window() {
    ui_.reset();
    files_.reset();
  }

  Vardelle& window() { return ui_->window; }
  // Lets the event loop run until the preview has shown, or failed, the drawing it asked for
  // last; false when that takes longer than `timeout_ms`.
  [[nodiscard]] bool drawn(int timeout_ms = 30000) {
    return QTest::qWaitFor([this] { return !window().is_drawing(); }, timeout_ms);
  }
  RecordingEffects& effects() { return ui_->effects; }

  // A PDF of `pages` generated pages, named `name`, in the test's folder. No seal can be drawn
  // over the page at `unsealable` (from 0): see make_unsealable.
  std::filesystem::path pdf(const std::string& name, int pages, int unsealable = -1) {
    const std::filesystem::path path = *files_ / name;
    mupdf::Context ctx;
    PdfBuilder builder(ctx);
    for (int i = 0; i < pages; ++i) {
      pdf_obj* page = builder.add_page();
      if (i == unsealable) {
        make_unsealable(builder, page);
      }
    }
    builder.save(path, compressed_writing());
    return path;
  }

  QTemporaryDir home_;
  std::unique_ptr<TempDir> files_;
  std::unique_ptr<WindowUnderTest> ui_;
};

}  // namespace vardelle::test
