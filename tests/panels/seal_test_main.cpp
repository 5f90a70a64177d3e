#include <gtest/gtest.h>

#include <QGuiApplication>

// The sample seal needs the font database of a running QGuiApplication. The offscreen platform
// gives it without a display, also when CTest lists the tests.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
