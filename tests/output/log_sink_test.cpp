#include "output/log_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vardelle {
namespace {

using ::testing::ElementsAre;

TEST(LogSink, ConsolePrintsLinesToStandardOutputAndTracesToStandardError) {
  ConsoleLog log;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();

  log.line("\n[stamp_pdf] Processing: a.pdf");
  log.trace("Seam stamping failed on page 2 of 3");
  log.line("[stamp_pdf] PDF saved successfully");

  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\n[stamp_pdf] Processing: a.pdf\n[stamp_pdf] PDF saved successfully\n");
  EXPECT_EQ(err, "Seam stamping failed on page 2 of 3\n");
}

TEST(LogSink, BufferedKeepsTheOrderAndReplaysItOnce) {
  BufferedLog buffered;
  buffered.line("first");
  buffered.trace("trace");
  buffered.line("second");
  BufferedLog target;

  buffered.replay_to(target);

  EXPECT_THAT(target.lines(), ElementsAre("first", "second"));
  EXPECT_THAT(target.entries(),
              ElementsAre(BufferedLog::Entry{false, "first"}, BufferedLog::Entry{true, "trace"},
                          BufferedLog::Entry{false, "second"}));
  EXPECT_TRUE(buffered.entries().empty());
}

}  // namespace
}  // namespace vardelle
