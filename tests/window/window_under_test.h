#pragma once

#include <QMainWindow>

#include <memory>

#include "app/ui/vardelle.h"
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

}  // namespace vardelle::test
