#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vardelle {

// Where stamping writes its diagnostic lines: `line` for standard output, `trace` for the
// stack trace of a caught failure (standard error). Implementations used from several threads
// must guard themselves.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // One line of text, without its line break.
  virtual void line(std::string_view text) = 0;
  // A failure's trace, one or more lines, without the final line break.
  virtual void trace(std::string_view text) = 0;
};

// Standard output and standard error are shared by every console writer of the process (the
// run's lines, a command-line tool's progress bar): each holds this lock while it writes, so
// threads never mix the bytes of a line.
std::mutex& console_mutex();

// Writes `text` and a line break to `stream` and flushes it. The caller holds console_mutex().
void put_console_line(std::FILE* stream, std::string_view text);

// Prints each line at once: lines to standard output, traces to standard error, a whole line at
// a time under console_mutex().
class ConsoleLog final : public LogSink {
 public:
  void line(std::string_view text) override;
  void trace(std::string_view text) override;
};

// Drops every line: for benchmarks and fuzzers, whose figures the console would only slow.
class DiscardLog final : public LogSink {
 public:
  void line(std::string_view) override {}
  void trace(std::string_view) override {}
};

// Keeps one document's lines in order, so a caller stamping several documents at once can
// print each document's lines together (replay_to) and tests can read them.
class BufferedLog final : public LogSink {
 public:
  struct Entry {
    bool is_trace = false;
    std::string text;
    bool operator==(const Entry&) const = default;
  };

  void line(std::string_view text) override;
  void trace(std::string_view text) override;

  // Everything written so far, in order.
  std::vector<Entry> entries() const;
  // The standard-output lines only.
  std::vector<std::string> lines() const;
  // Writes the entries to `out` in order and forgets them.
  void replay_to(LogSink& out);

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace vardelle
