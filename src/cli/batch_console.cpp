/*
 * Drives a progress bar on standard error from run events and prints every line through write,
 * which erases the bar, prints, then redraws it under the shared console lock, so lines from
 * concurrent workers do not mix with the bar.
 */
#include "cli/batch_console.h"

#include <algorithm>

#include <fmt/format.h>

#include "rules/text.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vardelle::batch {

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

Console::Console(bool quiet, bool show_bar)
    : quiet_(quiet), show_bar_(show_bar && !quiet), stdout_on_terminal_(is_terminal(stdout)) {}

// Progress is counted by log_message, one step per logged file, so `current` is ignored; this only
// sets the total and the caption.
void Console::update_progress(int, int total, const std::string& message) {
  std::lock_guard lock(console_mutex());
  total_ = total;
  message_ = message;
  draw_bar();
}

void Console::log_message(const std::string&) {
  std::lock_guard lock(console_mutex());
  ++done_;
  draw_bar();
}

void Console::file_unsealed(const std::string& file_name, const std::string& why) {
  write(stderr, fmt::format("警告: {} 未盖章: {}", file_name, why));
}

void Console::file_partly_sealed(const std::string& file_name, const std::string& pages) {
  write(stderr, fmt::format("警告: {} 部分页面未盖章: {}", file_name, pages));
}

void Console::keyword_not_found(const std::string& file_name) {
  write(stderr, fmt::format("警告: {} 找不到关键字", file_name));
}

// Erases the bar and disables it, so the summary printed afterwards starts on a clean line.
void Console::processing_complete(int, int, const std::vector<std::string>&) {
  std::lock_guard lock(console_mutex());
  clear_bar();
  show_bar_ = false;
}

void Console::write(std::FILE* stream, std::string_view text) {
  if (quiet_) {
    return;
  }
  std::lock_guard lock(console_mutex());
  // Standard output sent elsewhere does not cross the bar.
  const bool crosses_bar = stream == stderr || stdout_on_terminal_;
  if (crosses_bar) {
    clear_bar();
  }
  put_console_line(stream, text);
  if (crosses_bar) {
    draw_bar();
  }
}

void Console::clear_bar() {
  if (show_bar_ && total_ > 0) {
    std::fputs("\r\x1b[K", stderr);
  }
}

void Console::draw_bar() {
  if (!show_bar_ || total_ <= 0) {
    return;
  }
  constexpr int kWidth = 30;
  // Done 7 of 20 gives 7*30/20 = 10 '#' and 20 '.'; the min caps it at 30 should done_ pass
  // total_.
  const int filled = std::min(kWidth, done_ * kWidth / total_);
  fmt::print(stderr, "\r\x1b[K[{}{}] {}/{} {}", std::string(filled, '#'),
             std::string(kWidth - filled, '.'), done_, total_, first_characters(message_, 40));
  std::fflush(stderr);
}

}  // namespace vardelle::batch
