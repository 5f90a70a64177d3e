/*
 * Finds the signing certificate's password from, in order, the first line of a password file, an
 * environment variable, or a prompt on the terminal with echo off, and wipes it after use. EchoOff
 * turns echo off for its lifetime and restores the saved mode when destroyed.
 */
#include "cli/sign_password.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include "cli/batch_job.h"
#include "rules/paths.h"

namespace vardelle::batch {
namespace {

constexpr const char* kPasswordVariable = "VARDELLE_SIGN_PASSWORD";

// getline already drops the '\n'; this also removes a '\r' left by Windows line ends, so
// "secret\r" reads as "secret".
void drop_line_end(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
}

// Turns the terminal's echo off while it lives.
class EchoOff {
 public:
  EchoOff() {
#ifdef _WIN32
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    on_ = GetConsoleMode(input_, &mode_) != 0 &&
          SetConsoleMode(input_, mode_ & ~DWORD(ENABLE_ECHO_INPUT)) != 0;
#else
    // on_ records that echo really went off, so the destructor restores only then; when standard
    // input is no terminal, tcgetattr fails and nothing changes.
    on_ = tcgetattr(STDIN_FILENO, &mode_) == 0;
    if (on_) {
      termios quiet = mode_;
      quiet.c_lflag &= ~tcflag_t(ECHO);
      on_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
#endif
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  ~EchoOff() {
    if (on_) {
#ifdef _WIN32
      SetConsoleMode(input_, mode_);
#else
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_);
#endif
    }
  }

 private:
#ifdef _WIN32
  HANDLE input_ = nullptr;
  DWORD mode_ = 0;
#else
  termios mode_{};
#endif
  bool on_ = false;
};

bool input_is_terminal() {
#ifdef _WIN32
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
  return isatty(STDIN_FILENO) == 1;
#endif
}

}  // namespace

std::string sign_password(const std::optional<std::filesystem::path>& file) {
  std::string password;
  if (file) {
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
      throw SetupError(fmt::format("cannot read the password file {}", shown_path(*file)));
    }
    std::getline(in, password);
    drop_line_end(password);
    return password;
  }
  if (const char* given = std::getenv(kPasswordVariable); given != nullptr) {
    return given;
  }
  // With no terminal there is no one to type, so this fails instead of reading piped input.
  if (!input_is_terminal()) {
    throw SetupError(fmt::format(
        "--sign needs the certificate's password: --sign-password-file FILE, the environment "
        "variable {} or a terminal to type it in",
        kPasswordVariable));
  }
  fmt::print(stderr, "证书密码: ");
  std::fflush(stderr);
  {
    // The scope ends before the newline is printed, so echo is back on; the newline stands in for
    // the Enter that was not echoed.
    const EchoOff quiet;
    std::getline(std::cin, password);
  }
  fmt::print(stderr, "\n");
  drop_line_end(password);
  return password;
}

void clear_password(std::string& password) {
  // Writes through a volatile pointer so the compiler keeps the stores even though the string is
  // cleared right after.
  volatile char* characters = password.data();
  for (std::size_t i = 0; i < password.size(); ++i) {
    characters[i] = '\0';
  }
  password.clear();
}

}  // namespace vardelle::batch
