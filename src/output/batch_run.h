#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "output/log_sink.h"
#include "output/run_inputs.h"
#include "output/stamp_report.h"
#include "rules/raster.h"
#include "rules/stamp_settings.h"

namespace vardelle {

// Receives a run's events, in the order the run makes them and never two at once (a run with
// several jobs serializes them), on the run's own threads: a window adapter posts each one to
// its UI thread, a command-line tool can print at once. Every file name, path and failure message
// in them is as shown_path and shown_text show it, so each text can be printed as it is.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // A file starts. `current` is its position in the file list (from 0), `total` the number of
  // entries the list had when the run began; `current` passes `total` when the list grew.
  virtual void update_progress(int current, int total, const std::string& message) = 0;
  // A file ended: "OK: {file name} ({size} bytes)" or "Failed: {file name} - {message}".
  virtual void log_message(const std::string& message) = 0;
  // A file was saved without any seal (a page list beyond its end, a seam stamp on one page):
  // its name and why, in the user's words. Comes before that file's log_message.
  virtual void file_unsealed(const std::string& file_name, const std::string& why) = 0;
  // A file was saved with pages the mode chose left without the seal (a page that could not be
  // drawn on), and the seal on others: its name and those pages (missed_pages_text). Comes
  // before that file's log_message.
  virtual void file_partly_sealed(const std::string& file_name, const std::string& pages) = 0;
  // A file whose seal goes on a keyword holds it on none of the pages the mode chose. Comes
  // before that file's log_message.
  virtual void keyword_not_found(const std::string& file_name) = 0;
  // The run's last event: the counts and one "{file name}: {message}" per failed file.
  virtual void processing_complete(int success, int errors,
                                   const std::vector<std::string>& error_details) = 0;
};

// One document for the stamper: paths, and the settings and seal taken at the file's start.
struct StampRequest {
  std::filesystem::path input;
  std::filesystem::path output;
  StampSettings settings;
  SealImage seal;
};

// Stamps one document and saves it at `request.output`, writing its own lines to the sink;
// throws on failure with the message the summary shows as what().
using StampFunction = std::function<StampReport(const StampRequest& request, LogSink& log)>;
// Called once on each of a run's threads to make that thread's StampFunction, which may hold
// per-thread library state (its own MuPDF context). A throw fails every file of that thread.
using StamperFactory = std::function<StampFunction()>;

// The details' names and messages are as shown_path and shown_text show them.
struct RunTally {
  int success = 0;
  int failures = 0;
  std::vector<std::string> error_details;     // "{file name}: {message}", in order of failure
  int repaired = 0;                           // successes stamped from a repaired reading
  std::vector<std::string> unsealed_details;  // "{file name}: {why}" per success without a seal
  // "{file name}: {pages}" per success with chosen pages left without the seal
  std::vector<std::string> missed_details;
  // The names of the successes whose keyword was on none of the pages chosen
  std::vector<std::string> keyword_missing_files;
};

// The batch run: takes the source's entries by position from 0 while the list has one at the
// next position, writes each to "stamped_{file name}" (the name as it is) in the output folder
// that the settings name at that file's start, and reports through `observer`. A failed file
// never stops the run. Within one run no output is written twice, and no input of the run (listed
// at its start or since) is written over, however their paths are spelled: a file whose output
// path this run already used, or that names such an input or output, gets
// "stamped_{stem} (2){extension}" (or the next free number; see OutputNames); a file left by an
// earlier run is replaced. With `jobs` above 1 that many threads stamp at once; each file's lines
// still reach `log` together and in list order, as with one job. Returns the tally also given to
// processing_complete.
RunTally process_files(RunSource& source, const StamperFactory& make_stamper, RunObserver& observer,
                       LogSink& log, int jobs = 1);

}  // namespace vardelle
