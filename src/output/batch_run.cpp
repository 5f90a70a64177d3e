#include "output/batch_run.h"

#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <utility>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include <fmt/format.h>

#include "output/output_folder.h"
#include "output/output_names.h"
#include "output/run_summary.h"
#include "rules/paths.h"
#include "rules/shown_text.h"

namespace vardelle {

namespace fs = std::filesystem;

namespace {

std::string type_name(const std::exception& e) {
  const char* mangled = typeid(e).name();
#if defined(__GNUG__)
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  if (status == 0 && readable) {
    return readable.get();
  }
#endif
  return mangled;
}

void describe(const std::exception& e, std::string& out) {
  out += fmt::format("\n  {}: {}", type_name(e), shown_text(e.what()));
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& cause) {
    describe(cause, out);
  } catch (...) {
    out += "\n  (a failure that is not a std::exception)";
  }
}

// C++ keeps no stack for a caught exception; the trace names the failing call and the chain of
// exceptions that reached it. A message may quote a path or bytes of the file: it is shown as
// shown_text shows it, one line each.
std::string failure_trace(const fs::path& input, std::exception_ptr failure) {
  std::string trace = fmt::format("Failure while stamping {}:", shown_path(input));
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    describe(e, trace);
  } catch (...) {
    trace += "\n  (a failure that is not a std::exception)";
  }
  return trace;
}

// The failure's message as log lines and the summary show it.
std::string failure_message(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return shown_text(e.what());
  } catch (...) {
    return "unknown failure";
  }
}

class Run {
 public:
  Run(RunSource& source, RunObserver& observer, LogSink& log, bool keep_lines_together)
      : source_(source),
        observer_(observer),
        log_(log),
        keep_lines_together_(keep_lines_together),
        total_(static_cast<int>(source.file_count())) {
    source_.begin_run();
  }

  // One thread's share of the run: files one after another until the list has none left.
  void work(const StamperFactory& make_stamper) {
    StampFunction stamp;
    std::exception_ptr setup_failure;
    try {
      stamp = make_stamper();
    } catch (...) {
      setup_failure = std::current_exception();
    }
    while (const auto next = take_next()) {
      if (!keep_lines_together_) {
        stamp_one(next->first, next->second, stamp, setup_failure, log_);
        continue;
      }
      auto block = std::make_unique<BufferedLog>();
      stamp_one(next->first, next->second, stamp, setup_failure, *block);
      std::lock_guard lock(mutex_);
      print_in_list_order(next->first, std::move(block));
    }
  }

  RunTally finish() {
    std::lock_guard lock(mutex_);
    observer_.processing_complete(tally_.success, tally_.failures, tally_.error_details);
    return tally_;
  }

 private:
  std::optional<std::pair<int, fs::path>> take_next() {
    std::lock_guard lock(mutex_);
    auto next = source_.take_next();
    if (!next) {
      return std::nullopt;
    }
    return std::pair{static_cast<int>(next->first), std::move(next->second)};
  }

  void stamp_one(int position, const fs::path& input, const StampFunction& stamp,
                 const std::exception_ptr& setup_failure, LogSink& file_log) {
    const std::string file_name = shown_path(input.filename());
    try {
      StampRequest request{input, {}, {}, {}};
      {
        std::lock_guard lock(mutex_);
        observer_.update_progress(position, total_, "Processing: " + file_name);
        StampInputs now = source_.stamp_inputs();
        request.settings = std::move(now.settings);
        request.seal = std::move(now.seal);
        const fs::path wanted = resolve_output_dir(request.settings.output_dir) /
                                text_path("stamped_" + path_text(input.filename()));
        reserve_listed_inputs();
        request.output = names_.claim(wanted);
      }
      file_log.line("\n[Process] " + shown_path(input));
      file_log.line("  Input: " + shown_path(input));
      file_log.line("  Output: " + shown_path(request.output));
      if (setup_failure) {
        std::rethrow_exception(setup_failure);
      }
      const StampReport report = stamp(request, file_log);
      if (!fs::exists(request.output)) {
        throw Error("Output file not created: " + shown_path(request.output));
      }
      const std::string size = format_size(fs::file_size(request.output));
      file_log.line(fmt::format("  Success: {} bytes", size));
      std::lock_guard lock(mutex_);
      names_.wrote(request.output);
      ++tally_.success;
      tally_.repaired += report.repaired ? 1 : 0;
      if (report.unsealed) {
        const std::string why = unsealed_text(*report.unsealed, report.pages);
        tally_.unsealed_details.push_back(file_name + ": " + why);
        observer_.file_unsealed(file_name, why);
      }
      if (!report.missed_pages.empty()) {
        const std::string pages = missed_pages_text(report.missed_pages, report.pages);
        tally_.missed_details.push_back(file_name + ": " + pages);
        observer_.file_partly_sealed(file_name, pages);
      }
      if (report.keyword_missing) {
        tally_.keyword_missing_files.push_back(file_name);
        observer_.keyword_not_found(file_name);
      }
      observer_.log_message(fmt::format("OK: {} ({} bytes)", file_name, size));
    } catch (...) {
      const std::string message = failure_message(std::current_exception());
      file_log.line(fmt::format("\n[Error] {}: {}", file_name, message));
      file_log.trace(failure_trace(input, std::current_exception()));
      std::lock_guard lock(mutex_);
      ++tally_.failures;
      tally_.error_details.push_back(file_name + ": " + message);
      observer_.log_message(fmt::format("Failed: {} - {}", file_name, message));
    }
  }

  // Prints the block of the file at `position` once the blocks of every earlier file are out,
  // so that the log reads the same for any number of jobs. Called under mutex_.
  void print_in_list_order(int position, std::unique_ptr<BufferedLog> block) {
    finished_blocks_.emplace(position, std::move(block));
    for (auto next = finished_blocks_.find(printed_); next != finished_blocks_.end();
         next = finished_blocks_.find(printed_)) {
      next->second->replay_to(log_);
      finished_blocks_.erase(next);
      ++printed_;
    }
  }

  // Reserves the inputs listed now that were not listed before: an input listed at the run's
  // start or added since is never written over. Called under mutex_.
  void reserve_listed_inputs() {
    for (const std::size_t count = source_.file_count(); reserved_ < count; ++reserved_) {
      if (const auto input = source_.file_at(reserved_)) {
        names_.reserve_input(*input);
      }
    }
  }

  RunSource& source_;
  RunObserver& observer_;
  LogSink& log_;
  const bool keep_lines_together_;
  const int total_;

  // Guards everything below, the source, the observer and (with several jobs) the log.
  std::mutex mutex_;
  RunTally tally_;
  OutputNames names_;
  std::size_t reserved_ = 0;  // the list's entries reserved in names_
  // With several jobs: the blocks of files that ended before an earlier one, by position.
  std::map<int, std::unique_ptr<BufferedLog>> finished_blocks_;
  int printed_ = 0;  // the position whose block is printed next
};

}  // namespace

RunTally process_files(RunSource& source, const StamperFactory& make_stamper, RunObserver& observer,
                       LogSink& log, int jobs) {
  Run run(source, observer, log, jobs > 1);
  if (jobs <= 1) {
    run.work(make_stamper);
  } else {
    // The calling thread is one of the workers: when the system refuses more threads, the run
    // goes on with those it has.
    std::vector<std::jthread> threads;
    for (int i = 1; i < jobs; ++i) {
      try {
        threads.emplace_back([&] { run.work(make_stamper); });
      } catch (const std::system_error&) {
        break;
      }
    }
    run.work(make_stamper);
  }
  return run.finish();
}

}  // namespace vardelle
