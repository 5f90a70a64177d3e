#include <gtest/gtest.h>

#include <QGuiApplication>

// The sample seal needs the font database of a running QGuiApplication; the offscreen
// platform (set by the test's environment) needs no display.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
