// The batch run over real document stamping: sharing the seal across documents changes
// nothing that can be observed.

#include "output/batch_stamper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "output/output_folder.h"
#include "rules/paths.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

class SilentObserver final : public RunObserver {
 public:
  void update_progress(int, int, const std::string&) override {}
  void log_message(const std::string& message) override { notes.push_back(message); }
  void file_unsealed(const std::string&, const std::string&) override {}
  void file_partly_sealed(const std::string&, const std::string&) override {}
  void keyword_not_found(const std::string&) override {}
  void processing_complete(int, int, const std::vector<std::string>&) override {}
  std::vector<std::string> notes;
};

struct RunRecord {
  std::vector<std::string> lines;
  std::vector<std::string> notes;
  std::vector<std::string> outputs;  // each output file's bytes, in input order
};

class SharedSeal : public ::testing::TestWithParam<const char*> {
 protected:
  // Stamps the inputs into `folder`; after the second file the seal size changes, so a cached
  // seal must be replaced mid-run.
  RunRecord run(const fs::path& folder, std::shared_ptr<SealCache> cache) {
    StampSettings settings;
    settings.stamp_mode = GetParam();
    settings.stamp_rotation = 30;
    settings.stamp_opacity = 70;
    settings.output_dir = path_text(folder);
    RunInputs inputs(inputs_, settings, std::make_shared<const Raster>(test::test_seal()));
    const StamperFactory stamper = document_stamper(std::move(cache));
    int started = 0;
    const StamperFactory resizing = [&] {
      StampFunction stamp = stamper();
      return [&, stamp](const StampRequest& request, LogSink& log) {
        const StampReport report = stamp(request, log);
        if (++started == 2) {
          inputs.update_settings([](StampSettings& s) { s.stamp_size = 90; });
        }
        return report;
      };
    };
    SilentObserver observer;
    BufferedLog log;
    process_files(inputs, resizing, observer, log);

    RunRecord record;
    // The output folder is the one difference the two runs are allowed. It is replaced as plain
    // text: a Windows path's backslashes are no regular expression.
    const std::string folder_text = path_text(folder);
    for (std::string line : log.lines()) {
      for (std::size_t at = line.find(folder_text); at != std::string::npos;
           at = line.find(folder_text, at)) {
        line.replace(at, folder_text.size(), "OUT");
      }
      record.lines.push_back(line);
    }
    record.notes = observer.notes;
    for (const fs::path& input : inputs_) {
      record.outputs.push_back(test::read_file(folder / ("stamped_" + input.filename().string())));
    }
    return record;
  }

  void SetUp() override {
    for (int pages : {1, 3, 2, 4}) {
      test::PdfBuilder builder(ctx_);
      for (int i = 0; i < pages; ++i) {
        builder.add_page();
      }
      inputs_.push_back(dir_ / fmt::format("doc{}.pdf", inputs_.size()));
      builder.save(inputs_.back());
    }
  }

  mupdf::Context ctx_;
  test::TempDir dir_;
  std::vector<fs::path> inputs_;
};

TEST_P(SharedSeal, GivesTheSameBytesAndLinesAsPreparingItPerDocument) {
  const RunRecord shared = run(dir_ / "shared", std::make_shared<SealCache>());
  const RunRecord own = run(dir_ / "own", nullptr);

  EXPECT_EQ(shared.lines, own.lines);
  EXPECT_EQ(shared.notes, own.notes);
  ASSERT_EQ(shared.outputs.size(), own.outputs.size());
  for (std::size_t i = 0; i < own.outputs.size(); ++i) {
    EXPECT_FALSE(own.outputs[i].empty());
    EXPECT_TRUE(shared.outputs[i] == own.outputs[i]) << "output " << i << " differs";
  }
  // The size change reached the documents after it.
  EXPECT_THAT(shared.lines, ::testing::Contains(::testing::HasSubstr("size=90")));
}

INSTANTIATE_TEST_SUITE_P(Modes, SharedSeal,
                         ::testing::Values("first_page", "all_pages", "cross_page"));

}  // namespace
}  // namespace vardelle
