/*
 * Tests the settings file: the defaults, the exact layout written to disk, members written only
 * when they differ from their defaults, and how reading copes with bad members, unusable files and
 * numbers out of range. It also checks that a file named by the user is read or refused with a
 * reason, and that a failed save leaves the old file intact. Each test gets a fresh folder from
 * the ConfigFile fixture. Its load helper writes the text and reads it over the defaults for home
 * "/home/u", so every expectation starts from default_settings and changes only the members that
 * should load.
 */
#include "app/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "rules/error.h"
#include "support/pdf_test_support.h"

namespace vardelle {
namespace {

namespace fs = std::filesystem;

// Gives each test its own empty folder, with path_ at the configuration file's usual name inside
// it.
class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name combines the run's random seed with the test's name, so tests and repeated
    // runs do not share files. Removing it first clears anything an interrupted run left behind.
    dir_ = fs::temp_directory_path() /
           ("vardelle-config-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / kConfigFileName;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode writes the bytes exactly as given, with no line-end translation, so the layout
  // tests compare exact bytes.
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Reading over the defaults means any member the file leaves out or that is refused keeps its
  // default value.
  StampSettings load(const std::string& text) {
    write(text);
    StampSettings settings = default_settings("/home/u");
    read_config(path_, settings);
    return settings;
  }

  fs::path dir_;
  fs::path path_;
};

TEST(StampSettingsDefaults, MatchTheFreshProgram) {
  const StampSettings s = default_settings("/home/u");
  EXPECT_EQ(s.stamp_size, 150);
  EXPECT_EQ(s.stamp_rotation, 0);
  EXPECT_EQ(s.stamp_opacity, 100);
  EXPECT_EQ(s.stamp_mode, "first_page");
  EXPECT_EQ(s.cross_position, "right");
  EXPECT_EQ(s.custom_pages, "1");
#ifdef _WIN32
  EXPECT_EQ(s.output_dir, "/home/u\\Desktop\\盖章PDF");  // the platform's own separators
#else
  EXPECT_EQ(s.output_dir, "/home/u/Desktop/盖章PDF");
#endif
  EXPECT_EQ(s.stamp_x_offset, 0);
  EXPECT_EQ(s.stamp_y_offset, 0);
}

TEST(WholeNumber, DropsTheFraction) {
  // whole_number truncates toward zero rather than rounding or flooring: -12.7 gives -12, and both
  // 0.99 and -0.99 give 0.
  EXPECT_EQ(whole_number(149.9), 149);
  EXPECT_EQ(whole_number(-12.7), -12);
  EXPECT_EQ(whole_number(0.99), 0);
  EXPECT_EQ(whole_number(-0.99), 0);
}

TEST_F(ConfigFile, IsWrittenInItsExactLayout) {
  StampSettings s = default_settings("/home/u");
  s.stamp_size = 149;
  s.stamp_rotation = -45;
  s.stamp_mode = "cross_page";
  s.output_dir = "C:\\Users\\张三\\Desktop\\盖章PDF";
  s.custom_pages = "2-3";
  s.stamp_y_offset = -500;
  write_config(path_, s);
#ifdef _WIN32
  const std::string nl = "\r\n";
#else
  const std::string nl = "\n";
#endif
  // The file uses a two-space indent and the platform's line end, lists the eight members in this
  // order, has no line end after the closing brace, and has no custom_pages. JSON escaping doubles
  // each backslash in output_dir.
  EXPECT_EQ(read(), "{" + nl + "  \"stamp_size\": 149," + nl + "  \"stamp_rotation\": -45," + nl +
                        "  \"stamp_opacity\": 100," + nl + "  \"stamp_mode\": \"cross_page\"," +
                        nl + "  \"cross_position\": \"right\"," + nl +
                        "  \"output_dir\": \"C:\\\\Users\\\\张三\\\\Desktop\\\\盖章PDF\"," + nl +
                        "  \"stamp_x_offset\": 0," + nl + "  \"stamp_y_offset\": -500" + nl + "}");
}

TEST_F(ConfigFile, RoundTripsEverythingButTheCustomPages) {
  StampSettings s = default_settings("/home/u");
  s.stamp_size = 300;
  s.stamp_opacity = 5;
  // An unknown mode and position are written and read back as they are, not replaced by their
  // defaults.
  s.stamp_mode = "unknown mode";
  s.cross_position = "center";
  // The quote and the tab must be escaped on writing and unescaped on reading for the folder name
  // to survive the round trip.
  s.output_dir = "D:\\输出 \"quoted\"\t";
  s.stamp_x_offset = 800;
  s.custom_pages = "4-9";
  write_config(path_, s);

  StampSettings loaded = default_settings("/home/u");
  read_config(path_, loaded);
  StampSettings expected = s;
  // custom_pages is never written, so reading the file back leaves it at "1" rather than "4-9".
  expected.custom_pages = "1";
  EXPECT_EQ(loaded, expected);
}

// The seam mode's contract settings follow the eight members, each only when it is not at its
// default, so a file of the defaults is the one older versions write.
TEST_F(ConfigFile, ContractSettingsAreWrittenOnlyAwayFromTheirDefaultsAndRoundTrip) {
  StampSettings s = default_settings("/home/u");
  s.seam_whole_seal = "custom_pages";
  s.seam_whole_pages = "1,7";
  s.seam_page_choice = "custom_pages";
  write_config(path_, s);
  const std::string text = read();
  // The first contract setting must start on the line right after stamp_y_offset, using whichever
  // line end the file used. This also shows that stamp_y_offset gained a trailing comma.
  EXPECT_NE(text.find("\"stamp_y_offset\": 0," +
                      std::string(text.find('\r') == std::string::npos ? "\n" : "\r\n") +
                      "  \"seam_whole_seal\": \"custom_pages\""),
            std::string::npos)
      << text;
  // seam_pages stays at its default, so no member of that name may appear.
  EXPECT_EQ(text.find("seam_pages"), std::string::npos) << "at its default, the empty list";

  StampSettings loaded = default_settings("/home/u");
  read_config(path_, loaded);
  EXPECT_EQ(loaded, s);
}

TEST_F(ConfigFile, TheInkBlendAndHighQualityAreWrittenOnlyWhenChosen) {
  StampSettings s = default_settings("/home/u");
  write_config(path_, s);
  // At the defaults neither member is written, so the file matches one written without these
  // settings.
  EXPECT_EQ(read().find("ink_blend"), std::string::npos);
  EXPECT_EQ(read().find("print_quality"), std::string::npos);
  s.ink_blend = true;
  s.print_quality = "high";
  write_config(path_, s);
  StampSettings loaded = default_settings("/home/u");
  read_config(path_, loaded);
  EXPECT_EQ(loaded, s);
  // A string where a boolean belongs leaves ink_blend at false.
  EXPECT_FALSE(load(R"({"ink_blend": "yes"})").ink_blend) << "a value of the wrong type";
  // A quality the program does not know loads as "standard".
  EXPECT_EQ(load(R"({"print_quality": "ultra"})").print_quality, "standard");
}

// The placement on a keyword follows the other members, each only when away from its default.
TEST_F(ConfigFile, KeywordPlacementIsWrittenOnlyAwayFromItsDefaultsAndRoundTrips) {
  StampSettings s = default_settings("/home/u");
  write_config(path_, s);
  const std::string at_defaults = read();
  // None of the three keyword members appears while they are at their defaults.
  for (const char* member : {"placement", "anchor_text", "anchor_missing"}) {
    EXPECT_EQ(at_defaults.find(member), std::string::npos) << member;
  }
  s.placement = "keyword";
  s.anchor_text = "乙方（盖章）";
  s.anchor_missing = "skip";
  write_config(path_, s);
  EXPECT_THAT(read(), ::testing::HasSubstr("\"anchor_text\": \"乙方（盖章）\""));
  StampSettings loaded = default_settings("/home/u");
  read_config(path_, loaded);
  EXPECT_EQ(loaded, s);

  // Back at the defaults the file is the one written before.
  write_config(path_, default_settings("/home/u"));
  // Going back to the defaults gives a byte-for-byte identical file, so the optional members leave
  // no trace.
  EXPECT_EQ(read(), at_defaults);
}

TEST_F(ConfigFile, AnUnknownPlacementChoiceLoadsItsDefault) {
  StampSettings expected = default_settings("/home/u");
  expected.anchor_text = "盖章处";
  // The unknown "middle" and a number for anchor_missing are each refused, while anchor_text next
  // to them still loads.
  EXPECT_EQ(load(R"({"placement": "middle", "anchor_text": "盖章处", "anchor_missing": 1})"),
            expected);
  expected.placement = "keyword";
  expected.anchor_missing = "corner";
  // "hide" is refused as well, and anchor_missing loads as "corner".
  EXPECT_EQ(load(R"({"placement": "keyword", "anchor_text": "盖章处", "anchor_missing": "hide"})"),
            expected);
}

TEST_F(ConfigFile, ABadContractSettingLoadsItsDefaultAndTheRestStillLoads) {
  StampSettings expected = default_settings("/home/u");
  expected.stamp_size = 200;
  expected.seam_pages = "2-9";
  // Each of the three bad contract values is refused on its own; stamp_size and seam_pages next to
  // them still load.
  EXPECT_EQ(load(R"({"stamp_size": 200, "seam_whole_seal": "every_page", "seam_whole_pages": 3,
                     "seam_page_choice": "half", "seam_pages": "2-9"})"),
            expected);
}

TEST_F(ConfigFile, LoadsOnlyTheMembersItHolds) {
  StampSettings expected = default_settings("/home/u");
  expected.stamp_size = 200;
  // custom_pages "7" is ignored just like the unknown "extra"; only stamp_size changes.
  EXPECT_EQ(load(R"({"stamp_size": 200, "custom_pages": "7", "extra": [1, 2]})"), expected);
}

TEST_F(ConfigFile, UnusableFilesLeaveEveryDefault) {
  const StampSettings defaults = default_settings("/home/u");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"invalid JSON", R"({"stamp_size": 200,)"},
      {"byte-order mark", "\xEF\xBB\xBF{\"stamp_size\": 200}"},
      {"array at top level", R"([{"stamp_size": 200}])"},
      {"number at top level", "200"},
      {"empty file", ""},
      {"invalid UTF-8", "{\"stamp_size\": 200, \"output_dir\": \"\xC3\x28\"}"},
  };
  // Every case refuses the whole file, so the stamp_size of 200 that five of them carry never
  // loads. A byte-order mark is refused here even though a named file accepts one.
  for (const auto& c : cases) {
    EXPECT_EQ(load(c.text), defaults) << c.name;
  }
  StampSettings settings = defaults;
  // A file that does not exist is no error here; the settings simply stay as they were.
  read_config(dir_ / "missing.json", settings);
  EXPECT_EQ(settings, defaults);
}

TEST_F(ConfigFile, NumbersReadAsWholeNumbersAndKeepTheirRange) {
  // JSON fractions are truncated toward zero: 45.9 gives 45, -12.7 gives -12 and -0.5 gives 0.
  const StampSettings s = load(
      R"({"stamp_size": 800, "stamp_rotation": 45.9, "stamp_opacity": 5,
          "stamp_x_offset": -12.7, "stamp_y_offset": -0.5})");
  EXPECT_EQ(s.stamp_size, 800);
  EXPECT_EQ(s.stamp_rotation, 45);
  EXPECT_EQ(s.stamp_opacity, 5);
  EXPECT_EQ(s.stamp_x_offset, -12);
  EXPECT_EQ(s.stamp_y_offset, 0);
}

TEST_F(ConfigFile, MembersOfTheWrongTypeKeepTheirFieldAndTheRestStillLoads) {
  // Each member of the wrong type is skipped on its own. The string "200" is not converted to a
  // number, and only stamp_y_offset changes.
  const StampSettings s = load(
      R"({"stamp_size": "200", "stamp_rotation": null, "stamp_opacity": true,
          "stamp_mode": 3, "cross_position": ["left"], "output_dir": {"a": 1},
          "stamp_y_offset": 30})");
  StampSettings expected = default_settings("/home/u");
  expected.stamp_y_offset = 30;
  EXPECT_EQ(s, expected);
}

// A value beyond the int range is in force at the range's end: a huge offset clamps the seal to
// the page's edge, a huge size fails the file as too large.
TEST_F(ConfigFile, NumbersBeyondTheIntRangeHoldAtItsEnds) {
  // 3000000000 and 1e300 clamp to 2147483647; -3000000000.5 clamps to the int minimum, and
  // -2147483648 is already that minimum.
  const StampSettings s = load(
      R"({"stamp_size": 3000000000, "stamp_rotation": -3000000000.5, "stamp_x_offset": 1e300,
          "stamp_y_offset": -2147483648})");
  EXPECT_EQ(s.stamp_size, 2147483647);
  // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in an
  // int.
  EXPECT_EQ(s.stamp_rotation, -2147483647 - 1);
  EXPECT_EQ(s.stamp_x_offset, 2147483647);
  EXPECT_EQ(s.stamp_y_offset, -2147483647 - 1);
}

// A file the user names is read or refused, never silently replaced by the defaults; a
// byte-order mark, as Windows Notepad writes it, is fine.
TEST_F(ConfigFile, ANamedFileIsReadOrRefusedWithTheReason) {
  const fs::path path = dir_ / "job.json";
  // The three bytes before the object are a UTF-8 byte-order mark.
  test::write_file(path, "\xEF\xBB\xBF{\"stamp_size\": 200}");
  StampSettings settings = default_settings("/home/u");
  read_named_config(path, settings);
  EXPECT_EQ(settings.stamp_size, 200);

  const struct {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"syntax error", R"({"stamp_size": 200,)", "parse error"},
      {"array at top level", "[]", "its top level is not an object"},
      {"empty file", "", "parse error"},
  };
  // Each case must throw an Error whose text contains its reason; reading it without an error
  // counts as a failure.
  for (const auto& c : cases) {
    test::write_file(path, c.text);
    try {
      read_named_config(path, settings);
      ADD_FAILURE() << c.name << " was read";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr(c.reason)) << c.name;
    }
  }
  // A folder given where the file should be is refused as well.
  EXPECT_THROW(read_named_config(dir_, settings), Error);
}

TEST_F(ConfigFile, AFailedSaveKeepsThePreviousFileWhole) {
  StampSettings s = default_settings("/home/u");
  write_config(path_, s);
  const std::string before = read();

  // A folder standing where the temporary file goes makes the write fail half-way.
  fs::path blocker = path_;
  blocker += ".saving";
  // A folder at path_ plus ".saving" takes the name of the temporary file the save writes first.
  fs::create_directory(blocker);
  s.stamp_size = 400;
  EXPECT_THROW(write_config(path_, s), Error);
  // The file from the first save is left exactly as it was.
  EXPECT_EQ(read(), before);
  fs::remove(blocker);
}

TEST_F(ConfigFile, AFailedOpenReportsTheSystemsReason) {
  // The folder in this path does not exist, and the save must not create it.
  const fs::path path = dir_ / "missing folder" / kConfigFileName;
  try {
    write_config(path, default_settings("/home/u"));
    FAIL() << "save succeeded";
  } catch (const Error& e) {
    // The error carries the operating system's own reason text.
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
        << e.what();
  }
  // The failed save leaves nothing behind at the path.
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace vardelle
