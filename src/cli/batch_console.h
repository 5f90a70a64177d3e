#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "output/batch_run.h"
#include "output/log_sink.h"

namespace vardelle::batch {

// Whether a stream writes to a terminal.
bool is_terminal(std::FILE* stream);

// The tool's console: the run's lines on standard output, traces on standard error, and, when
// `show_bar`, a progress bar on the last line of standard error that steps aside for every line
// written to the terminal. `quiet` drops lines, traces and bar. Safe to call from several
// threads: it writes under the console lock every console writer shares.
class Console final : public LogSink, public RunObserver {
 public:
  Console(bool quiet, bool show_bar);

  void line(std::string_view text) override { write(stdout, text); }
  void trace(std::string_view text) override { write(stderr, text); }

  void update_progress(int current, int total, const std::string& message) override;
  void log_message(const std::string& message) override;
  // A warning line on standard error.
  void file_unsealed(const std::string& file_name, const std::string& why) override;
  void file_partly_sealed(const std::string& file_name, const std::string& pages) override;
  void keyword_not_found(const std::string& file_name) override;
  void processing_complete(int success, int errors,
                           const std::vector<std::string>& error_details) override;

 private:
  void write(std::FILE* stream, std::string_view text);
  void clear_bar();
  void draw_bar();

  const bool quiet_;
  bool show_bar_;
  const bool stdout_on_terminal_;
  // Guarded by console_mutex().
  int total_ = 0;
  int done_ = 0;
  std::string message_;
};

}  // namespace vardelle::batch
