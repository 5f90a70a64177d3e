/*
 * Tests process_files, which stamps each listed file with a stamper from a StamperFactory, reports
 * progress and outcomes to a RunObserver, writes each file's lines to a LogSink and returns a
 * RunTally. A fake stamper replaces real PDF stamping, so tests control failures, reports and
 * timing. Hooks that run inside the fake stamper let a test change the RunInputs list, settings or
 * seal while a file is under way. The BatchRun fixture gives each test its own temporary in and
 * out folders. Other tests check how output names avoid overwriting any input or output of the
 * run, even through links or folders that ignore letter case, and how several jobs keep each
 * file's log lines together and in list order.
 */
#include "output/batch_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "output/output_folder.h"
#include "output/run_summary.h"
#include "rules/error.h"
#include "rules/paths.h"
#include "support/pdf_test_support.h"
#include "support/process.h"

namespace vardelle {
namespace {

// A one-time signal from one thread to another. (std::latch hangs under MinGW's libstdc++ on
// Wine.)
class Signal {
 public:
  // The flag is set under the lock, and waiters are woken only after the lock is released. A
  // waiter between its check and its sleep therefore cannot miss the change.
  void raise() {
    {
      const std::lock_guard lock(mutex_);
      raised_ = true;
    }
    raised_changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    // The predicate form rechecks raised_ on every wakeup, so spurious wakeups are ignored. A wait
    // that begins after raise() returns at once.
    raised_changed_.wait(lock, [this] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable raised_changed_;
  // Once set it stays true; a Signal cannot be reset, so each one serves a single hand-off.
  bool raised_ = false;
};

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Records every event as one line of text, in order.
class RecordingObserver final : public RunObserver {
 public:
  // Each callback becomes one string, so a test can match the whole sequence of events with
  // ElementsAre.
  void update_progress(int current, int total, const std::string& message) override {
    events.push_back(fmt::format("progress {}/{} {}", current, total, message));
  }
  void log_message(const std::string& message) override { events.push_back("note " + message); }
  void file_unsealed(const std::string& file_name, const std::string& why) override {
    events.push_back(fmt::format("unsealed {}: {}", file_name, why));
  }
  void file_partly_sealed(const std::string& file_name, const std::string& pages) override {
    events.push_back(fmt::format("partly {}: {}", file_name, pages));
  }
  void keyword_not_found(const std::string& file_name) override {
    events.push_back("no keyword " + file_name);
  }
  void processing_complete(int success, int errors,
                           const std::vector<std::string>& error_details) override {
    // The details are joined with " | " inside brackets, so a run with no errors ends with
    // "complete N 0 []".
    events.push_back(
        fmt::format("complete {} {} [{}]", success, errors, fmt::join(error_details, " | ")));
  }

  std::vector<std::string> events;
};

// Stands in for document stamping: a "PDF" is any file starting with "%PDF"; its output is the
// input's bytes plus the seal's width, so tests can tell which seal a file got.
StampFunction fake_stamp(std::vector<StampRequest>* requests = nullptr,
                         std::function<void(const StampRequest&)> during = {}) {
  // The lambda copies requests and during, so every call records into the caller's vector through
  // the shared pointer. The hook runs after the log line but before the input is read, so a
  // blocking hook holds the file mid-stamp. For the input "%PDF-1.4 body" and a seal 3 pixels
  // wide, the output is "%PDF-1.4 body seal 3".
  return [=](const StampRequest& request, LogSink& log) -> StampReport {
    if (requests) {
      requests->push_back(request);
    }
    log.line("[fake] stamping");
    if (during) {
      during(request);
    }
    const std::string bytes = test::read_file(request.input);
    // rfind from position 0 only matches at the start, so this is a prefix test for "%PDF".
    if (bytes.rfind("%PDF", 0) != 0) {
      throw Error("Cannot open PDF: no objects found");
    }
    test::write_file(request.output, bytes + " seal " + std::to_string(request.seal->width));
    return {};
  };
}

StamperFactory factory(StampFunction stamp) {
  // Every call of the factory returns a copy of the same function, so all jobs share one requests
  // pointer and one hook.
  return [stamp] { return stamp; };
}

SealImage seal_of_width(int width) {
  // fake_stamp reads only the width, so a raster one pixel high is enough.
  return std::make_shared<const Raster>(width, 1);
}

class BatchRun : public ::testing::Test {
 protected:
  // The name may include folders, for example "x/合同.pdf". The default bytes start with "%PDF", so
  // fake_stamp accepts the file.
  fs::path pdf(const std::string& name, const std::string& bytes = "%PDF-1.4 body") {
    const fs::path path = in_ / text_path(name);
    test::write_file(path, bytes);
    return path;
  }
  // Only output_dir is set. The other fields keep their defaults, such as the stamp_size of 150
  // that the settings test expects.
  StampSettings settings() const {
    StampSettings s;
    s.output_dir = path_text(out_);
    return s;
  }

  test::TempDir temp_;
  // in_ and out_ are built from temp_, so temp_ must stay declared above them; members are
  // initialized in declaration order.
  fs::path in_ = temp_ / "in";
  fs::path out_ = temp_ / "out";
  RecordingObserver observer_;
  BufferedLog log_;
};

TEST_F(BatchRun, AFailingFileBetweenTwoGoodOnesIsCountedAndTheRunGoesOn) {
  const fs::path a = pdf("a.pdf");
  const fs::path b = pdf("b.pdf", "just text");
  const fs::path c = pdf("c.pdf");
  RunInputs inputs({a, b, c}, settings(), seal_of_width(3));

  const RunTally tally = process_files(inputs, factory(fake_stamp()), observer_, log_);

  EXPECT_EQ(tally.success, 2);
  EXPECT_EQ(tally.failures, 1);
  // Both good outputs hold the same bytes, "%PDF-1.4 body seal 3", so one size serves both OK
  // notes and both Success lines. Progress counts from 0, at each file's start.
  const std::string size = std::to_string(fs::file_size(out_ / "stamped_a.pdf"));
  EXPECT_THAT(observer_.events,
              ElementsAre("progress 0/3 Processing: a.pdf", "note OK: a.pdf (" + size + " bytes)",
                          "progress 1/3 Processing: b.pdf",
                          "note Failed: b.pdf - Cannot open PDF: no objects found",
                          "progress 2/3 Processing: c.pdf", "note OK: c.pdf (" + size + " bytes)",
                          "complete 2 1 [b.pdf: Cannot open PDF: no objects found]"));
  EXPECT_EQ(test::read_file(out_ / "stamped_a.pdf"), "%PDF-1.4 body seal 3");
  EXPECT_TRUE(fs::exists(out_ / "stamped_c.pdf"));
  EXPECT_FALSE(fs::exists(out_ / "stamped_b.pdf"));

  const auto out = [&](const char* name) { return path_text(out_ / name); };
  // Each file logs its Process, Input and Output lines, then the stamper's own line, then either
  // Success or an Error line. A failing file still gets an Output line naming the path it would
  // have written.
  EXPECT_THAT(log_.lines(), ElementsAre("\n[Process] " + path_text(a), "  Input: " + path_text(a),
                                        "  Output: " + out("stamped_a.pdf"), "[fake] stamping",
                                        "  Success: " + size + " bytes",  //
                                        "\n[Process] " + path_text(b), "  Input: " + path_text(b),
                                        "  Output: " + out("stamped_b.pdf"), "[fake] stamping",
                                        "\n[Error] b.pdf: Cannot open PDF: no objects found",  //
                                        "\n[Process] " + path_text(c), "  Input: " + path_text(c),
                                        "  Output: " + out("stamped_c.pdf"), "[fake] stamping",
                                        "  Success: " + size + " bytes"));
  // The trace follows the error line, on the trace stream.
  const auto entries = log_.entries();
  // lines() returns 15 items, and entries() has one more: the trace. Its index 10 comes right
  // after b.pdf's error line at index 9 (a.pdf fills 0 to 4, b.pdf 5 to 9).
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_TRUE(entries[10].is_trace);
  EXPECT_THAT(entries[10].text, HasSubstr("Failure while stamping " + path_text(b)));
  EXPECT_THAT(entries[10].text, HasSubstr("vardelle::Error: Cannot open PDF: no objects found"));
}

TEST_F(BatchRun, SizesAreWrittenWithThousandsSeparators) {
  RunInputs inputs({pdf("big.pdf")}, settings(), seal_of_width(1));
  const StampFunction exact_size = [](const StampRequest& request, LogSink&) {
    // 1234567 bytes checks that the digits are grouped in threes from the right: "1,234,567".
    test::write_file(request.output, std::string(1234567, 'x'));
    return StampReport{};
  };

  process_files(inputs, factory(exact_size), observer_, log_);

  // Index 1 is the note that follows the first progress event.
  EXPECT_EQ(observer_.events.at(1), "note OK: big.pdf (1,234,567 bytes)");
  EXPECT_THAT(log_.lines(), ::testing::Contains("  Success: 1,234,567 bytes"));
}

TEST_F(BatchRun, FilesSavedWithoutTheSealOnEveryChosenPageAreNamedBeforeTheirNotesAndTallied) {
  RunInputs inputs({pdf("a.pdf"), pdf("one page.pdf"), pdf("torn.pdf")}, settings(),
                   seal_of_width(1));
  // Each report is built positionally. one page.pdf gives 1 page and Unsealed::kTooFewForSeam.
  // torn.pdf gives pages 3, 5, 6, 7 and 9 of 10. a.pdf gives neither.
  const StampFunction seam = [](const StampRequest& request, LogSink&) {
    test::write_file(request.output, "%PDF");
    const fs::path name = request.input.filename();
    if (name == "one page.pdf") {
      return StampReport{false, 1, Unsealed::kTooFewForSeam, {}};
    }
    return StampReport{false, 10, std::nullopt,
                       name == "torn.pdf" ? std::vector{3, 5, 6, 7, 9} : std::vector<int>{}};
  };

  const RunTally tally = process_files(inputs, factory(seam), observer_, log_);

  EXPECT_EQ(tally.success, 3);
  EXPECT_THAT(tally.unsealed_details, ElementsAre("one page.pdf: 只有 1 页，无法盖骑缝章"));
  // The consecutive pages 5, 6 and 7 are expected to merge into "5-7", and the total of 10 pages
  // comes from the report.
  EXPECT_THAT(tally.missed_details, ElementsAre("torn.pdf: 第 3、5-7、9 页（共 10 页）"));
  // The unsealed or partly event falls between a file's progress event and its OK note. All three
  // files still count as successes, as "complete 3 0 []" shows.
  EXPECT_THAT(observer_.events,
              ElementsAre("progress 0/3 Processing: a.pdf", "note OK: a.pdf (4 bytes)",
                          "progress 1/3 Processing: one page.pdf",
                          "unsealed one page.pdf: 只有 1 页，无法盖骑缝章",
                          "note OK: one page.pdf (4 bytes)", "progress 2/3 Processing: torn.pdf",
                          "partly torn.pdf: 第 3、5-7、9 页（共 10 页）",
                          "note OK: torn.pdf (4 bytes)", "complete 3 0 []"));
}

TEST_F(BatchRun, FilesWithoutTheirKeywordAreNamedBeforeTheirNotesAndTallied) {
  RunInputs inputs({pdf("found.pdf"), pdf("scan.pdf")}, settings(), seal_of_width(1));
  const StampFunction on_keyword = [](const StampRequest& request, LogSink&) {
    test::write_file(request.output, "%PDF");
    StampReport report{false, 2, std::nullopt, {}};
    // The flag is set after construction, and only for scan.pdf.
    report.keyword_missing = request.input.filename() == "scan.pdf";
    return report;
  };

  const RunTally tally = process_files(inputs, factory(on_keyword), observer_, log_);

  EXPECT_THAT(tally.keyword_missing_files, ElementsAre("scan.pdf"));
  EXPECT_THAT(observer_.events,
              ElementsAre("progress 0/2 Processing: found.pdf", "note OK: found.pdf (4 bytes)",
                          "progress 1/2 Processing: scan.pdf", "no keyword scan.pdf",
                          "note OK: scan.pdf (4 bytes)", "complete 2 0 []"));
  // The summary is a heading line followed by one bulleted line per file.
  EXPECT_EQ(keyword_missing_summary_text(tally.keyword_missing_files),
            "以下文件的页面上找不到关键字（详见日志）：\n• scan.pdf");
}

TEST_F(BatchRun, AStamperThatWritesNothingFailsTheFile) {
  RunInputs inputs({pdf("a.pdf")}, settings(), seal_of_width(1));
  // This stamper reports success but writes nothing. The run is expected to check for the output
  // file itself and count the file as failed.
  const StampFunction silent = [](const StampRequest&, LogSink&) { return StampReport{}; };

  const RunTally tally = process_files(inputs, factory(silent), observer_, log_);

  const std::string message = "Output file not created: " + path_text(out_ / "stamped_a.pdf");
  EXPECT_EQ(tally.error_details, std::vector<std::string>{"a.pdf: " + message});
  EXPECT_EQ(observer_.events.at(1), "note Failed: a.pdf - " + message);
}

TEST_F(BatchRun, AnEntryAppendedDuringTheRunIsStampedPastTheTotal) {
  const fs::path late = pdf("late.pdf");
  RunInputs inputs({pdf("a.pdf"), pdf("b.pdf")}, settings(), seal_of_width(1));
  bool appended = false;
  // The hook first runs while a.pdf is stamped, so late.pdf is appended before the run reaches the
  // end of the list.
  const auto append_once = [&](const StampRequest&) {
    if (!appended) {
      inputs.append_file(late);
      appended = true;
    }
  };

  const RunTally tally =
      process_files(inputs, factory(fake_stamp(nullptr, append_once)), observer_, log_);

  EXPECT_EQ(tally.success, 3);
  // The total stays at the 2 files listed when the run began, so the appended file shows as "2/2".
  // The current count keeps rising past the total.
  EXPECT_EQ(observer_.events.at(4), "progress 2/2 Processing: late.pdf");
  EXPECT_EQ(observer_.events.back(), "complete 3 0 []");
  EXPECT_TRUE(fs::exists(out_ / "stamped_late.pdf"));
}

TEST_F(BatchRun, ClearingTheListEndsTheRunAfterTheFileUnderWay) {
  RunInputs inputs({pdf("a.pdf"), pdf("b.pdf"), pdf("c.pdf")}, settings(), seal_of_width(1));
  // The list is cleared while a.pdf is under way. a.pdf still finishes and counts, and b.pdf and
  // c.pdf never start.
  const auto clear = [&](const StampRequest&) { inputs.clear_files(); };

  const RunTally tally =
      process_files(inputs, factory(fake_stamp(nullptr, clear)), observer_, log_);

  EXPECT_EQ(tally.success, 1);
  EXPECT_THAT(observer_.events,
              ElementsAre("progress 0/3 Processing: a.pdf", ::testing::StartsWith("note OK: a.pdf"),
                          "complete 1 0 []"));
  EXPECT_FALSE(fs::exists(out_ / "stamped_b.pdf"));
}

// Rows deleted in front of the file under way make the run skip nothing still listed; rows
// deleted behind it are not stamped.
TEST_F(BatchRun, DeletingRowsDuringTheRunSkipsNoFileStillListed) {
  RunInputs inputs({pdf("a.pdf"), pdf("b.pdf"), pdf("c.pdf"), pdf("d.pdf"), pdf("e.pdf")},
                   settings(), seal_of_width(1));
  const auto delete_rows = [&](const StampRequest& request) {
    if (request.input.filename() == "b.pdf") {
      // The indices refer to the list as it stands at the call. Afterwards it holds b, c and e,
      // with b under way. The test expects c and e to follow, with no file skipped because
      // positions shifted.
      inputs.remove_files({0, 3});  // a.pdf, stamped already, and d.pdf, not reached yet
    }
  };

  const RunTally tally =
      process_files(inputs, factory(fake_stamp(nullptr, delete_rows)), observer_, log_);

  EXPECT_EQ(tally.success, 4);
  for (const char* name : {"stamped_a.pdf", "stamped_b.pdf", "stamped_c.pdf", "stamped_e.pdf"}) {
    EXPECT_TRUE(fs::exists(out_ / name)) << name;
  }
  EXPECT_FALSE(fs::exists(out_ / "stamped_d.pdf"));
}

TEST_F(BatchRun, EachFileTakesTheSettingsAndSealInForceAtItsStart) {
  const fs::path elsewhere = temp_ / "elsewhere";
  RunInputs inputs({pdf("a.pdf"), pdf("b.pdf")}, settings(), seal_of_width(1));
  std::vector<StampRequest> requests;
  // Changes made while a.pdf is stamped must reach only b.pdf. a.pdf's request keeps the settings
  // and seal it started with.
  const auto change = [&](const StampRequest& request) {
    if (request.input.filename() == "a.pdf") {
      inputs.update_settings([&](StampSettings& s) {
        s.output_dir = path_text(elsewhere);
        s.stamp_size = 99;
      });
      inputs.set_seal(seal_of_width(2));
    }
  };

  process_files(inputs, factory(fake_stamp(&requests, change)), observer_, log_);

  ASSERT_EQ(requests.size(), 2u);
  // 150 is the default stamp_size, because settings() sets only output_dir.
  EXPECT_EQ(requests[0].settings.stamp_size, 150);
  EXPECT_EQ(requests[1].settings.stamp_size, 99);
  EXPECT_EQ(test::read_file(out_ / "stamped_a.pdf"), "%PDF-1.4 body seal 1");
  EXPECT_EQ(test::read_file(elsewhere / "stamped_b.pdf"), "%PDF-1.4 body seal 2");
}

TEST_F(BatchRun, SevenFailuresAreAllListedForTheSummary) {
  std::vector<fs::path> files;
  for (int i = 1; i <= 7; ++i) {
    files.push_back(pdf(fmt::format("bad{}.pdf", i), "not a pdf"));
  }
  RunInputs inputs(files, settings(), seal_of_width(1));

  const RunTally tally = process_files(inputs, factory(fake_stamp()), observer_, log_);

  EXPECT_EQ(tally.failures, 7);
  ASSERT_EQ(tally.error_details.size(), 7u);
  // Index 6 is the seventh failure. None are dropped, and each keeps the form "name: message".
  EXPECT_EQ(tally.error_details[6], "bad7.pdf: Cannot open PDF: no objects found");
  // The summary event lists the details in file order, starting with bad1.pdf.
  EXPECT_THAT(observer_.events.back(), ::testing::StartsWith("complete 0 7 [bad1.pdf: "));
}

TEST_F(BatchRun, SameNamedFilesFromTwoFoldersGetDistinctOutputs) {
  const fs::path first = pdf("x/合同.pdf", "%PDF first");
  const fs::path second = pdf("y/合同.pdf", "%PDF second");
  const fs::path third = pdf("z/合同.pdf", "%PDF third");
  const fs::path own_name = pdf("合同 (2).pdf", "%PDF own");
  // This file is neither an input nor an output of this run. The first output takes its name and
  // replaces its contents.
  test::write_file(out_ / text_path("stamped_合同.pdf"), "from an earlier run");
  RunInputs inputs({first, second, third, own_name}, settings(), seal_of_width(1));

  const RunTally tally = process_files(inputs, factory(fake_stamp()), observer_, log_);

  EXPECT_EQ(tally.success, 4);
  EXPECT_EQ(test::read_file(out_ / text_path("stamped_合同.pdf")), "%PDF first seal 1");
  EXPECT_EQ(test::read_file(out_ / text_path("stamped_合同 (2).pdf")), "%PDF second seal 1");
  EXPECT_EQ(test::read_file(out_ / text_path("stamped_合同 (3).pdf")), "%PDF third seal 1");
  // "合同 (2).pdf" would become "stamped_合同 (2).pdf", but the second input already took that name,
  // so a further " (2)" is added before the extension.
  EXPECT_EQ(test::read_file(out_ / text_path("stamped_合同 (2) (2).pdf")), "%PDF own seal 1");
  EXPECT_THAT(
      log_.lines(),
      ::testing::Contains("  Output: " + path_text(out_ / text_path("stamped_合同 (2).pdf"))));
}

// On Windows, names that differ only in letter case name one file; elsewhere two.
TEST_F(BatchRun, OutputNamesDifferingOnlyInLetterCaseAreOneFileOnWindows) {
  const fs::path upper = pdf("x/REPORT.pdf", "%PDF upper");
  const fs::path lower = pdf("y/report.pdf", "%PDF lower");
  // These fullwidth letters are distinct characters from ASCII. The expected names show that only
  // their own lowercase form collides with them on Windows.
  const fs::path wide = pdf("z/ＲＥＰＯＲＴ.pdf", "%PDF fullwidth upper");
  const fs::path wide_lower = pdf("w/ｒｅｐｏｒｔ.pdf", "%PDF fullwidth lower");
  RunInputs inputs({upper, lower, wide, wide_lower}, settings(), seal_of_width(1));

  const RunTally tally = process_files(inputs, factory(fake_stamp()), observer_, log_);

  EXPECT_EQ(tally.success, 4);
#ifdef _WIN32
  // On Windows, "stamped_report.pdf" names the same file as the REPORT output already written, so
  // the suffix is added.
  const char* second = "stamped_report (2).pdf";
  const char* fourth = "stamped_ｒｅｐｏｒｔ (2).pdf";
#else
  const char* second = "stamped_report.pdf";
  const char* fourth = "stamped_ｒｅｐｏｒｔ.pdf";
#endif
  EXPECT_EQ(test::read_file(out_ / "stamped_REPORT.pdf"), "%PDF upper seal 1");
  EXPECT_EQ(test::read_file(out_ / text_path(second)), "%PDF lower seal 1");
  EXPECT_EQ(test::read_file(out_ / text_path("stamped_ＲＥＰＯＲＴ.pdf")),
            "%PDF fullwidth upper seal 1");
  EXPECT_EQ(test::read_file(out_ / text_path(fourth)), "%PDF fullwidth lower seal 1");
}

TEST_F(BatchRun, AnOutputNeverWritesOverAnInputOfTheRun) {
  const fs::path report = pdf("报告.pdf", "%PDF report");
  const fs::path stamped_report = pdf("stamped_报告.pdf", "%PDF stamped earlier");
  const fs::path late = pdf("late.pdf", "%PDF late");
  const fs::path stamped_late = pdf("stamped_late.pdf", "%PDF stamped late");
  StampSettings s = settings();
  // Outputs go into the inputs' own folder, so some natural output names are input files.
  s.output_dir = path_text(in_);
  RunInputs inputs({report, stamped_report, late}, s, seal_of_width(1));
  bool added = false;
  const auto add_while_running = [&](const StampRequest&) {
    // std::exchange returns the old value and stores true, so the file is appended only during the
    // first stamp.
    if (!std::exchange(added, true)) {
      inputs.append_file(stamped_late);
    }
  };

  const RunTally tally =
      process_files(inputs, factory(fake_stamp(nullptr, add_while_running)), observer_, log_);

  EXPECT_EQ(tally.success, 4);
  // "stamped_报告.pdf" is an input of the run, so report's output takes " (2)".
  EXPECT_EQ(test::read_file(in_ / text_path("stamped_报告 (2).pdf")), "%PDF report seal 1");
  EXPECT_EQ(test::read_file(in_ / text_path("stamped_stamped_报告.pdf")),
            "%PDF stamped earlier seal 1");
  // stamped_late.pdf becomes an input only when it is appended mid-run, yet late.pdf's output
  // still avoids it.
  EXPECT_EQ(test::read_file(in_ / "stamped_late (2).pdf"), "%PDF late seal 1");
  EXPECT_EQ(test::read_file(in_ / "stamped_stamped_late.pdf"), "%PDF stamped late seal 1");
  EXPECT_THAT(log_.lines(), ::testing::Contains(
                                "  Output: " + path_text(in_ / text_path("stamped_报告 (2).pdf"))));
}

// Paths spelled through links: an output folder that is an input's folder under another name, an
// input that is a link to an output's path, an output name that leads to a file the run wrote.
TEST_F(BatchRun, NoOutputWritesOverAnInputOrAnOutputOfTheRunWhateverPathLeadsThere) {
  const fs::path report = pdf("report.pdf", "%PDF report");
  const fs::path stamped_report = pdf("stamped_report.pdf", "%PDF stamped earlier");
  test::write_file(out_ / "stamped_plan.pdf", "%PDF plan of an earlier run");
  std::error_code no_links;
  // The error_code overload reports failure instead of throwing, so a system without symbolic
  // links skips the test rather than failing it.
  fs::create_symlink(out_ / "stamped_plan.pdf", in_ / "linked.pdf", no_links);
  if (no_links) {
    GTEST_SKIP() << "this system makes no symbolic links: " << no_links.message();
  }
  const fs::path linked = in_ / "linked.pdf";
  const fs::path plan = pdf("plan.pdf", "%PDF plan");
  const fs::path a = pdf("x/A.pdf", "%PDF A");
  const fs::path b = pdf("y/B.pdf", "%PDF B");
  // As a folder that takes names in either letter case as one shows it a file of another name.
  fs::create_symlink("stamped_A.pdf", out_ / "stamped_B.pdf");
  // in_again reaches in_ by another path. The first run's natural output name for report.pdf is
  // then the existing input stamped_report.pdf.
  fs::create_directory_symlink(in_, temp_ / "in_again");
  StampSettings elsewhere = settings();
  elsewhere.output_dir = path_text(temp_ / "in_again");
  RunInputs inputs({report, stamped_report}, elsewhere, seal_of_width(1));
  const RunTally first = process_files(inputs, factory(fake_stamp()), observer_, log_);
  // The second run's inputs: linked points at out_/stamped_plan.pdf, and plan.pdf's natural output
  // is that same file.
  RunInputs more({linked, plan, a, b}, settings(), seal_of_width(2));

  const RunTally second = process_files(more, factory(fake_stamp()), observer_, log_);

  EXPECT_EQ(first.success + second.success, 6);
  // The input reached through the linked output folder is left untouched, and report's output gets
  // " (2)" instead.
  EXPECT_EQ(test::read_file(stamped_report), "%PDF stamped earlier");
  EXPECT_EQ(test::read_file(in_ / "stamped_report (2).pdf"), "%PDF report seal 1");
  // plan.pdf's output must not overwrite the file that the input linked.pdf points to, so it goes
  // to " (2)".
  EXPECT_EQ(test::read_file(linked), "%PDF plan of an earlier run");
  EXPECT_EQ(test::read_file(out_ / "stamped_plan (2).pdf"), "%PDF plan seal 2");
  EXPECT_EQ(test::read_file(out_ / "stamped_A.pdf"), "%PDF A seal 2");
  // The name stamped_B.pdf leads to stamped_A.pdf, which this run wrote, so B's output takes "
  // (2)".
  EXPECT_EQ(test::read_file(out_ / "stamped_B (2).pdf"), "%PDF B seal 2");
}

#ifndef _WIN32
// A FAT image mounted through FUSE: a folder that takes names in either letter case as one, and
// whose file numbers differ by the name a file is looked up with.
class FatFolder {
 public:
  explicit FatFolder(const fs::path& where) : image_(where / "fat.img"), mount_(where / "fat") {
    fs::create_directories(mount_);
    const std::string image = image_.string();
    // The image is made at 4 MB, formatted as FAT and mounted read-write. && stops at the first
    // failing step, which leaves mounted_ false so the test skips.
    mounted_ = test::run_process("truncate", {"-s", "4M", image}, {}) == 0 &&
               test::run_process("mkfs.vfat", {image}, {}) == 0 &&
               test::run_process("fusefat", {"-o", "rw+", image, mount_.string()}, {}) == 0;
  }
  // The object is a local in the test body, so it unmounts before the fixture's temporary folder
  // is removed, and only if the mount succeeded.
  ~FatFolder() {
    if (mounted_) {
      test::run_process("fusermount", {"-u", mount_.string()}, {});
    }
  }
  bool mounted() const { return mounted_; }
  const fs::path& path() const { return mount_; }

 private:
  fs::path image_;
  fs::path mount_;
  bool mounted_ = false;
};

TEST_F(BatchRun, NamesDifferingInLetterCaseAreOneOutputWhereTheFolderSaysSo) {
  FatFolder fat(temp_.path());
  if (!fat.mounted()) {
    GTEST_SKIP() << "no FAT image could be mounted through FUSE (mkfs.vfat, fusefat)";
  }
  const fs::path upper = pdf("x/Contract.pdf", "%PDF upper");
  const fs::path lower = pdf("y/contract.pdf", "%PDF lower");
  const fs::path x = pdf("x.pdf", "%PDF x");
  test::write_file(fat.path() / "Stamped_x.pdf", "%PDF an input");
  StampSettings s = settings();
  s.output_dir = path_text(fat.path());
  // Stamped_x.pdf in the FAT folder is an input. x.pdf's natural output, stamped_x.pdf, is the
  // same file there, so it must take " (2)".
  RunInputs inputs({upper, lower, fat.path() / "Stamped_x.pdf", x}, s, seal_of_width(1));

  const RunTally tally = process_files(inputs, factory(fake_stamp()), observer_, log_);

  EXPECT_EQ(tally.success, 4);
  EXPECT_EQ(test::read_file(fat.path() / "stamped_Contract.pdf"), "%PDF upper seal 1");
  // On FAT, stamped_contract.pdf and stamped_Contract.pdf are one name, so the second file gets a
  // suffix.
  EXPECT_EQ(test::read_file(fat.path() / "stamped_contract (2).pdf"), "%PDF lower seal 1");
  EXPECT_EQ(test::read_file(fat.path() / "Stamped_x.pdf"), "%PDF an input");
  EXPECT_EQ(test::read_file(fat.path() / "stamped_x (2).pdf"), "%PDF x seal 1");
}
#endif

TEST_F(BatchRun, AStamperThatCannotBeMadeFailsEveryFile) {
  RunInputs inputs({pdf("a.pdf"), pdf("b.pdf")}, settings(), seal_of_width(1));
  // The factory throws instead of returning a stamper. Each file is expected to fail with that
  // message and be listed separately.
  const StamperFactory broken = []() -> StampFunction { throw Error("no MuPDF context"); };

  const RunTally tally = process_files(inputs, broken, observer_, log_);

  EXPECT_EQ(tally.error_details,
            (std::vector<std::string>{"a.pdf: no MuPDF context", "b.pdf: no MuPDF context"}));
}

TEST_F(BatchRun, AnotherThreadMayChangeTheInputsWhileSeveralJobsRun) {
  const fs::path first = pdf("first.pdf");
  std::vector<fs::path> later;
  for (int i = 0; i < 5; ++i) {
    later.push_back(pdf(fmt::format("later{}.pdf", i)));
  }
  RunInputs inputs({first}, settings(), seal_of_width(1));
  Signal started;
  Signal changed;
  // Stands in for the window's thread: it adds files and replaces the seal and settings while
  // the first file is being stamped.
  std::jthread window([&] {
    started.wait();
    for (const fs::path& file : later) {
      inputs.append_file(file);
    }
    inputs.set_seal(seal_of_width(2));
    inputs.update_settings([](StampSettings& s) { s.stamp_size = 80; });
    changed.raise();
  });
  const auto wait_on_first = [&](const StampRequest& request) {
    if (request.input == first) {
      started.raise();
      // This holds the first file mid-stamp until all the other thread's changes are in, so they
      // all happen during the run.
      changed.wait();
    }
  };

  const RunTally tally =
      process_files(inputs, factory(fake_stamp(nullptr, wait_on_first)), observer_, log_, 2);

  EXPECT_EQ(tally.success, 6);
  // The first file keeps the seal it started with, width 1, even though the seal was replaced
  // while it ran.
  EXPECT_EQ(test::read_file(out_ / "stamped_first.pdf"), "%PDF-1.4 body seal 1");
  for (const fs::path& file : later) {
    EXPECT_TRUE(fs::exists(out_ / ("stamped_" + file.filename().string()))) << file;
  }
  // The total is the 1 file listed at the start, and later4.pdf is the sixth file to start, hence
  // "5/1".
  EXPECT_THAT(observer_.events, ::testing::Contains("progress 5/1 Processing: later4.pdf"));
}

TEST_F(BatchRun, SeveralJobsKeepEachFilesLinesTogether) {
  std::vector<fs::path> files;
  for (int i = 0; i < 12; ++i) {
    // {:02} pads to two digits, giving f00 to f11. f05 is the one that fails.
    files.push_back(pdf(fmt::format("f{:02}.pdf", i), i == 5 ? "broken" : "%PDF-1.4"));
  }
  RunInputs inputs(files, settings(), seal_of_width(1));
  std::atomic<int> stampers = 0;
  const StamperFactory counting = [&] {
    ++stampers;
    return fake_stamp();
  };

  const RunTally tally = process_files(inputs, counting, observer_, log_, 3);

  EXPECT_EQ(tally.success, 11);
  EXPECT_EQ(tally.error_details,
            std::vector<std::string>{"f05.pdf: Cannot open PDF: no objects found"});
  // The factory is expected to be called once per job, not once per file.
  EXPECT_EQ(stampers.load(), 3);
  EXPECT_EQ(observer_.events.back(), "complete 11 1 [f05.pdf: Cannot open PDF: no objects found]");
  std::set<std::string> started;
  for (const std::string& event : observer_.events) {
    if (event.rfind("progress ", 0) == 0) {
      started.insert(event);
    }
  }
  // Every one of the 12 files gets its own distinct progress event.
  EXPECT_EQ(started.size(), 12u);

  // Every file's block: its three lines, the stamper's line, then its outcome.
  const auto lines = log_.lines();
  // Five lines per file, with no other file's lines in between even though three jobs run at once.
  ASSERT_EQ(lines.size(), 12u * 5);
  for (std::size_t i = 0; i < lines.size(); i += 5) {
    ASSERT_EQ(lines[i].rfind("\n[Process] ", 0), 0u) << lines[i];
    const std::string input = lines[i].substr(std::string("\n[Process] ").size());
    const std::string name = fs::path(input).filename().string();
    EXPECT_EQ(lines[i + 1], "  Input: " + input);
    EXPECT_EQ(lines[i + 2], "  Output: " + path_text(out_ / ("stamped_" + name)));
    EXPECT_EQ(lines[i + 3], "[fake] stamping");
    EXPECT_TRUE(lines[i + 4].rfind("  Success: ", 0) == 0 ||
                lines[i + 4] == "\n[Error] " + name + ": Cannot open PDF: no objects found")
        << lines[i + 4];
  }
}

TEST_F(BatchRun, SeveralJobsPrintTheFilesInListOrder) {
  std::vector<fs::path> files;
  for (int i = 0; i < 6; ++i) {
    files.push_back(pdf(fmt::format("f{:02}.pdf", i), i == 3 ? "broken" : "%PDF-1.4"));
  }
  RunInputs inputs(files, settings(), seal_of_width(1));
  BufferedLog one_job;
  // The one-job run serves as the reference order. The second run overwrites these outputs, which
  // are not inputs, so its Output lines name the same paths.
  process_files(inputs, factory(fake_stamp()), observer_, one_job, 1);

  // The first file ends only after the second has started, so its block is ready later.
  Signal second_started;
  const auto first_waits = [&](const StampRequest& request) {
    if (request.input.filename() == "f00.pdf") {
      // f00.pdf cannot finish until f01.pdf has started, so its block is ready after f01's.
      second_started.wait();
    } else if (request.input.filename() == "f01.pdf") {
      second_started.raise();
    }
  };
  BufferedLog three_jobs;
  process_files(inputs, factory(fake_stamp(nullptr, first_waits)), observer_, three_jobs, 3);

  // The comparison covers whole entries, including f03.pdf's trace, so both order and stream must
  // match the one-job run.
  EXPECT_EQ(three_jobs.entries(), one_job.entries());
}

}  // namespace
}  // namespace vardelle
