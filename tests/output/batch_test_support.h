/*
 * Gives tests a scratch folder per test and whole-file helpers: TempFolder clears and creates a
 * folder named after the running test and removes it when destroyed, while the free functions read
 * and write bytes in binary mode.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vardelle::testing_support {

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("vardelle-") + test->test_suite_name() + "-" + test->name();
    // Names of parameterised tests contain '/', which would otherwise nest the folder.
    for (char& c : name) {
      if (c == '/') {
        c = '_';
      }
    }
    path_ = std::filesystem::temp_directory_path() / name;
    // A folder left over from an earlier run is cleared first, so each test starts empty.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const {
    return path_ / child;
  }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path u8path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  // Missing parent folders are created, so a path in a new subfolder can be written.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vardelle::testing_support
