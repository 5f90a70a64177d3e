/*
 * Checks the log sinks and the number formatter. ConsoleLog sends line() text to standard output
 * and trace() text to standard error, each ending in a newline. BufferedLog records both kinds in
 * call order and hands them to another sink with replay_to. fixed() must give exactly what fmt
 * gives for the same value and decimals.
 */
#include "output/log_sink.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "output/log_format.h"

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

  // Both streams are captured before the first write and read back after the last, so the
  // interleaved calls show which stream each one went to; a leading newline in a line() text is
  // kept as given.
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

  // lines() keeps only the non-trace entries, while entries() keeps all of them, with the flag set
  // for traces.
  EXPECT_THAT(target.lines(), ElementsAre("first", "second"));
  EXPECT_THAT(target.entries(),
              ElementsAre(BufferedLog::Entry{false, "first"}, BufferedLog::Entry{true, "trace"},
                          BufferedLog::Entry{false, "second"}));
  // replay_to leaves the source empty, so a second replay would add nothing.
  EXPECT_TRUE(buffered.entries().empty());
}

// fixed() writes log numbers fmt used to write with "{:.Nf}": it must round as fmt does, ties
// to even included.
TEST(LogFormat, FixedRoundsAsFmtDoes) {
  struct Case {
    double value;
    int decimals;
  };
  const Case cases[] = {{842.5, 0}, {843.5, 0}, {0.25, 1},      {691.875, 1}, {-0.4, 0},
                        {395.0, 1}, {1e20, 0},  {-12.34565, 4}, {0.049, 1},   {2896.999999, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(fixed(c.value, c.decimals), fmt::format("{:.{}f}", c.value, c.decimals)) << c.value;
  }
  // 842.5 lies exactly halfway between two integers and rounds to the even one, 842, not 843.
  EXPECT_EQ(fixed(842.5, 0), "842");
}

}  // namespace
}  // namespace vardelle
