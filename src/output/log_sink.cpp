/*
 * Implements the sinks: ConsoleLog writes each line or trace straight to stdout or stderr under
 * the process-wide console lock, while BufferedLog stores entries under its own mutex until
 * replay_to passes them on in order.
 */
#include "output/log_sink.h"

namespace vardelle {

std::mutex& console_mutex() {
  // A function-local static is built on first use, thread-safely, so every caller shares one
  // mutex.
  static std::mutex mutex;
  return mutex;
}

void put_console_line(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void ConsoleLog::line(std::string_view text) {
  std::lock_guard lock(console_mutex());
  put_console_line(stdout, text);
}

void ConsoleLog::trace(std::string_view text) {
  std::lock_guard lock(console_mutex());
  put_console_line(stderr, text);
}

void BufferedLog::line(std::string_view text) {
  std::lock_guard lock(mutex_);
  entries_.push_back({false, std::string(text)});
}

void BufferedLog::trace(std::string_view text) {
  std::lock_guard lock(mutex_);
  entries_.push_back({true, std::string(text)});
}

std::vector<BufferedLog::Entry> BufferedLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<std::string> BufferedLog::lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Entry& e : entries_) {
    if (!e.is_trace) {
      out.push_back(e.text);
    }
  }
  return out;
}

void BufferedLog::replay_to(LogSink& out) {
  std::vector<Entry> taken;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock empties the buffer, and the replay then runs outside it, so writes
    // to out never hold this mutex.
    taken.swap(entries_);
  }
  for (const Entry& e : taken) {
    if (e.is_trace) {
      out.trace(e.text);
    } else {
      out.line(e.text);
    }
  }
}

}  // namespace vardelle
