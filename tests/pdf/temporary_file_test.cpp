#include "pdf/temporary_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "rules/error.h"
#include "rules/paths.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

std::size_t files_in(const fs::path& folder) {
  return std::size_t(std::distance(fs::directory_iterator(folder), {}));
}

TEST(TemporaryFile, IsAShortHiddenNewFileThatTakesItsNameOrGoes) {
  test::TempDir dir;
  {
    TemporaryFile dropped(dir.path());
    const std::string name = dropped.path().filename().string();
    EXPECT_LE(name.size(), TemporaryFile::kMaxNameLength);
    EXPECT_EQ(name.front(), '.');
    EXPECT_TRUE(TemporaryFile::is_temporary_name(name));
    EXPECT_TRUE(fs::is_regular_file(dropped.path()));
  }
  EXPECT_EQ(files_in(dir.path()), 0u);

  TemporaryFile kept(dir.path());
  std::FILE* stream = kept.take_stream();
  std::fputs("written", stream);
  std::fclose(stream);
  kept.rename_to(dir / "stamped_a");
  EXPECT_EQ(test::read_file(dir / "stamped_a"), "written");
  EXPECT_EQ(files_in(dir.path()), 1u);
}

// A protected file is never replaced, whichever path leads to it, for as long as it is protected.
TEST(TemporaryFile, NeverReplacesAProtectedFile) {
  test::TempDir dir;
  const fs::path input = dir / "input.pdf";
  test::write_file(input, "the input");
  std::error_code no_links;
  fs::create_directory_symlink(dir.path(), dir / "through", no_links);
  const fs::path other_spelling = no_links ? input : dir / "through" / "input.pdf";
  {
    ProtectedFiles run;
    run.protect(input);
    TemporaryFile written(dir.path());
    std::fclose(written.take_stream());
    EXPECT_TRUE(is_protected(other_spelling));
    EXPECT_THROW(written.rename_to(other_spelling), Error);
    EXPECT_EQ(test::read_file(input), "the input");
  }
  EXPECT_FALSE(is_protected(input));
  TemporaryFile written(dir.path());
  std::fclose(written.take_stream());
  written.rename_to(other_spelling);
  EXPECT_EQ(test::read_file(input), "");
}

TEST(TemporaryFile, NamesOfItsOwnAreTold) {
  for (const char* name : {".~vd0a1f9", ".~vdfffff"}) {
    EXPECT_TRUE(TemporaryFile::is_temporary_name(name)) << name;
  }
  for (const char* name :
       {".~vd0a1f", ".~vd0a1f90", ".~vd0A1F9", "~vd0a1f9a", ".~vd0a1fg", "stamped_a.pdf"}) {
    EXPECT_FALSE(TemporaryFile::is_temporary_name(name)) << name;
  }
}

TEST(TemporaryFile, AFolderThatCannotBeWrittenGivesTheSystemsReason) {
  test::TempDir dir;
  try {
    TemporaryFile file(dir / "missing");
    ADD_FAILURE() << "created " << file.path();
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_TRUE(message.starts_with("Cannot create a file to write: ")) << message;
    EXPECT_NE(message.find(path_text(dir / "missing")), std::string::npos) << message;
  }
}

// What a killed program left is removed by the next run into the folder once nothing has
// written it for an hour; anything else stays.
TEST(TemporaryFile, StaleFilesOfItsOwnNamesAreRemoved) {
  test::TempDir dir;
  const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const char* name : {".~vd0a1f9", "stamped_a.pdf", ".~vd0a1f9.pdf"}) {
    test::write_file(dir / name, "old");
    fs::last_write_time(dir / name, two_hours_ago);
  }
  test::write_file(dir / ".~vd00002", "being written");
  std::vector<std::string> kept = {"stamped_a.pdf", ".~vd0a1f9.pdf", ".~vd00002"};
#ifndef _WIN32
  fs::create_symlink(dir / "stamped_a.pdf", dir / ".~vd00003");
  kept.push_back(".~vd00003");
#endif

  remove_stale_temporary_files(dir.path());

  EXPECT_FALSE(fs::exists(dir / ".~vd0a1f9"));
  for (const std::string& name : kept) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name))) << name;
  }
}

// A program ending mid-save removes the files being written, refuses new ones, and a save that
// comes to its rename afterwards fails instead of leaving anything.
TEST(TemporaryFileDeathTest, AProgramEndingRemovesEveryFileBeingWritten) {
  test::TempDir dir;
  EXPECT_EXIT(
      {
        bool refused = false;
        bool rename_failed = false;
        {
          TemporaryFile first(dir.path());
          TemporaryFile second(dir.path());
          remove_temporary_files();
          try {
            TemporaryFile late(dir.path());
          } catch (const Error&) {
            refused = true;
          }
          try {
            first.rename_to(dir / "stamped_a");
          } catch (const Error&) {
            rename_failed = true;
          }
        }
        // Once the writers let go, as they do when the program ends, nothing is left. (Windows
        // removes a file still open only then.)
        std::_Exit(refused && rename_failed && files_in(dir.path()) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vardelle
