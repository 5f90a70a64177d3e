/*
 * Exercises prepare_output_dir, which resolves a folder text against the working folder, creates
 * missing folders, checks that it can write there with a .write_test probe it removes, and logs
 * each step with an "[Output Dir]" prefix. InFolder moves the working folder for one test and
 * restores it on scope exit. Failures come as OutputDirError: its kind tells a folder that cannot
 * be created from one that cannot be written, and its what() equals reason().
 */
#include "output/output_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rules/paths.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

// Runs with the current working folder moved to `folder`, restoring it afterwards.
class InFolder {
 public:
  // previous_ is set in the initialiser list, before the body moves the working folder, so it
  // holds the folder that was in force before.
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  // Restores the folder even when an assertion ends the test early, so later tests do not run
  // inside a deleted temporary folder.
  ~InFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST(PrepareOutputDir, CreatesAMissingFolderWithItsParents) {
  test::TempDir temp;
  // Two missing parents and a non-ASCII last component: every level must be created, and the
  // logged text must be the folder given back by path_text.
  const fs::path folder = temp / "a" / "b" / text_path("盖章PDF");
  BufferedLog log;

  EXPECT_EQ(prepare_output_dir(path_text(folder), log), folder);

  EXPECT_TRUE(fs::is_directory(folder));
  // After a successful check the probe file is gone.
  EXPECT_FALSE(fs::exists(folder / ".write_test"));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Output Dir] " + path_text(folder),
                                                   "[Output Dir] Directory created",
                                                   "[Output Dir] Write permission OK"}));
}

TEST(PrepareOutputDir, UsesAnExistingFolderAndRemovesAnOldProbeFile) {
  test::TempDir temp;
  // A probe left over from an earlier run must not make the check fail, and it is removed.
  test::write_file(temp / ".write_test", "left over");
  BufferedLog log;

  prepare_output_dir(path_text(temp.path()), log);

  EXPECT_FALSE(fs::exists(temp / ".write_test"));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Output Dir] " + path_text(temp.path()),
                                                   "[Output Dir] Directory exists",
                                                   "[Output Dir] Write permission OK"}));
}

// A link planted under the probe's name in a shared folder: the file it points to is neither
// created nor touched, and the link goes.
TEST(PrepareOutputDir, ALinkInThePlaceOfTheProbeIsNeverFollowed) {
  test::TempDir temp;
  test::write_file(temp / "elsewhere" / "precious.txt", "keep me");
  fs::create_directories(temp / "out");
  fs::create_directories(temp / "shared");
  std::error_code no_links;
  // The error_code overload is used so that a system without symbolic links skips the test rather
  // than failing it.
  fs::create_symlink(temp / "elsewhere" / "precious.txt", temp / "out" / ".write_test", no_links);
  if (no_links) {
    GTEST_SKIP() << "this system makes no symbolic links: " << no_links.message();
  }
  // This link points at a file that does not exist, so following it would create created.txt.
  fs::create_symlink(temp / "elsewhere" / "created.txt", temp / "shared" / ".write_test");
  BufferedLog log;

  prepare_output_dir(path_text(temp / "out"), log);
  prepare_output_dir(path_text(temp / "shared"), log);

  // Neither link target was written or created, and neither link is left in place.
  EXPECT_EQ(test::read_file(temp / "elsewhere" / "precious.txt"), "keep me");
  EXPECT_FALSE(fs::exists(temp / "elsewhere" / "created.txt"));
  EXPECT_FALSE(fs::is_symlink(temp / "out" / ".write_test"));
  EXPECT_FALSE(fs::is_symlink(temp / "shared" / ".write_test"));
}

TEST(PrepareOutputDir, EmptyAndRelativeTextsStandForTheWorkingFolder) {
  test::TempDir temp;
  // InFolder is declared after temp, so it is destroyed first and the working folder leaves the
  // temporary one before that folder is deleted.
  InFolder in(temp.path());
  BufferedLog log;

  // An empty text stands for the working folder itself, and a relative text is resolved against
  // it, giving an absolute path.
  EXPECT_EQ(prepare_output_dir("", log), fs::current_path());
  EXPECT_EQ(prepare_output_dir("out", log), fs::current_path() / "out");
  EXPECT_TRUE(fs::is_directory(temp / "out"));
  EXPECT_EQ(log.lines().at(0), "[Output Dir] " + path_text(fs::current_path()));
}

TEST(PrepareOutputDir, APathNamingAFileIsNotWritable) {
  test::TempDir temp;
  const fs::path file = temp / "report.txt";
  test::write_file(file, "text");
  BufferedLog log;

  // A regular file already stands at the path, so the log reports that the directory exists; the
  // write check then fails without changing the file's bytes.
  try {
    prepare_output_dir(path_text(file), log);
    FAIL() << "no error";
  } catch (const OutputDirError& e) {
    EXPECT_EQ(e.kind(), OutputDirError::Kind::kNotWritable);
    EXPECT_EQ(e.folder(), file);
    EXPECT_EQ(std::string(e.what()), e.reason());
  }
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Output Dir] " + path_text(file),
                                                   "[Output Dir] Directory exists"}));
  EXPECT_EQ(test::read_file(file), "text");
}

TEST(PrepareOutputDir, AFolderThatCannotBeCreatedGivesTheSystemsReason) {
  test::TempDir temp;
  test::write_file(temp / "report.txt", "text");
  const fs::path folder = temp / "report.txt" / "out";
  BufferedLog log;

  try {
    prepare_output_dir(path_text(folder), log);
    FAIL() << "no error";
  } catch (const OutputDirError& e) {
    EXPECT_EQ(e.kind(), OutputDirError::Kind::kCannotCreate);
    // Creating a folder under a regular file fails. The reason must name the folder, and only the
    // first log line is written.
    EXPECT_NE(e.reason().find(path_text(folder)), std::string::npos) << e.reason();
    EXPECT_EQ(std::string(e.what()), e.reason());
  }
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[Output Dir] " + path_text(folder)});
}

}  // namespace
}  // namespace vardelle
