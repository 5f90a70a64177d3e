/*
 * Runs a child program for tests. Its input comes from the null device, its output and error
 * streams go to files or the null device, and its environment is this program's with some
 * variables replaced. Tests can poll, wait for or interrupt it. On Windows a quoted command line
 * and a wide environment block go to CreateProcessW with inherited handles. On POSIX posix_spawnp
 * gets file actions and is polled with waitpid. status_ is set once, when the child's exit is
 * seen. The destructor kills and waits for a child whose exit was never seen. wait_for_text polls
 * a growing output file.
 */
#include "support/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

#include <cwchar>
#include <fstream>
#include <iterator>
#include <thread>

#include "rules/paths.h"

namespace vardelle::test {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

std::wstring wide(const std::string& text) {
  return text_path(text).wstring();
}

// One argument as CommandLineToArgvW reads it back: quoted when it holds blanks or quotes or is
// empty, with the backslashes before a quote, and before the closing quote, doubled.
std::wstring command_line_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    quoted += c;
    backslashes = 0;
  }
  // Trailing backslashes are doubled so the closing quote is not read as escaped.
  quoted.append(2 * backslashes, L'\\');
  return quoted + L'"';
}

// This program's environment block with `overrides` set over it.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& overrides) {
  // Names match case-insensitively, and the prefix includes '=', so an override of PATH does not
  // drop PATHEXT.
  const auto overridden = [&](const std::wstring& entry) {
    for (const auto& [name, value] : overrides) {
      const std::wstring prefix = wide(name) + L"=";
      if (_wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0) {
        return true;
      }
    }
    return false;
  };
  std::wstring block;
  wchar_t* current = GetEnvironmentStringsW();
  // The block is a run of NUL-terminated entries that ends with an empty one, hence the extra NUL
  // below.
  for (const wchar_t* entry = current; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    if (!overridden(entry)) {
      block.append(entry).push_back(L'\0');
    }
  }
  FreeEnvironmentStringsW(current);
  for (const auto& [name, value] : overrides) {
    block.append(wide(name + "=" + value)).push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

HANDLE open_inherited(const wchar_t* name, DWORD access, DWORD disposition) {
  // Inheritable handles are what let the child receive them as its standard streams.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherited, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Gives this program a console that the programs it starts share, unless it has one: Ctrl-C is
// sent to every program on the sender's console, and this one lets it pass. A program started
// without a console, as tests under Wine are, has a placeholder on which nothing can be sent.
void share_console() {
  static const bool shared = [] {
    DWORD id = 0;
    // A zero count is taken as no usable console, so the placeholder is freed and a real one
    // allocated.
    if (GetConsoleProcessList(&id, 1) == 0) {
      FreeConsole();
      AllocConsole();
    }
    // The handler returns TRUE, so this program ignores the Ctrl-C that interrupt sends. The
    // static makes the setup run once.
    return SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE) != 0;
  }();
  (void)shared;
}

HANDLE open_output(const fs::path& path) {
  // An empty path discards output; CREATE_ALWAYS truncates any existing file.
  return open_inherited(path.empty() ? L"NUL" : path.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
}

}  // namespace

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const ProcessOptions& options) {
  std::wstring command_line = command_line_argument(wide(program));
  for (const std::string& arg : args) {
    command_line += L" " + command_line_argument(wide(arg));
  }
  std::wstring environment = environment_block(options.environment);
  const HANDLE in = open_inherited(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = open_output(options.out);
  // With no error file, both streams share one handle, which is then closed only once below.
  const HANDLE err = options.err.empty() ? out : open_output(options.err);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  share_console();
  // CreateProcessW may write to its command line, hence the mutable buffer. TRUE makes the
  // inheritable handles pass to the child, and the environment is wide, so the Unicode flag is
  // needed.
  started_ = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                            CREATE_UNICODE_ENVIRONMENT, environment.data(),
                            options.folder.empty() ? nullptr : options.folder.c_str(), &startup,
                            &info) != 0;
  // The child has its own copies by now, so the parent's can be closed.
  CloseHandle(in);
  CloseHandle(out);
  if (err != out) {
    CloseHandle(err);
  }
  if (started_) {
    CloseHandle(info.hThread);
    handle_ = info.hProcess;
  }
}

Process::~Process() {
  if (started_) {
    // Only a child whose exit was never observed is terminated and waited for.
    if (!status_) {
      TerminateProcess(handle_, 1);
      WaitForSingleObject(handle_, INFINITE);
    }
    CloseHandle(handle_);
  }
}

std::optional<int> Process::wait_for(std::chrono::milliseconds wait) {
  // Once status_ is set, later calls return it without waiting again.
  if (started_ && !status_ && WaitForSingleObject(handle_, DWORD(wait.count())) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(handle_, &code);
    status_ = int(code);
  }
  return status_;
}

// Sent to the whole console: a program of a process group of its own would take Ctrl-Break
// alone, but its group ignores Ctrl-C, and Wine sends only Ctrl-C.
void Process::interrupt() {
  // Process group 0 means every process on this console, including this one, which ignores it
  // through share_console's handler.
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

#else

namespace {

std::vector<std::string> environment_entries(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool overridden = false;
    for (const auto& [name, value] : overrides) {
      // Unlike Windows, names match case-sensitively; the '=' keeps PATH from matching PATHEXT.
      overridden = overridden || entry.starts_with(name + "=");
    }
    if (!overridden) {
      entries.push_back(entry);
    }
  }
  for (const auto& [name, value] : overrides) {
    entries.push_back(name + "=" + value);
  }
  return entries;
}

// The pointers point into texts, so texts must outlive them and stay unchanged. The trailing null
// ends the list as argv and envp require.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const ProcessOptions& options) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> environment = environment_entries(options.environment);
  const std::vector<char*> argv_pointers = pointers_to(argv);
  const std::vector<char*> environment_pointers = pointers_to(environment);
  const fs::path out = options.out.empty() ? fs::path("/dev/null") : options.out;
  constexpr int kNew = O_WRONLY | O_CREAT | O_TRUNC;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The files first: their names are relative to this program's folder, not the new one's.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // A new or truncated file, readable by all, writable by its owner.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), kNew, 0644);
  if (options.err.empty()) {
    // Duplicated after descriptor 1 is opened, so error output goes to the same file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, options.err.c_str(), kNew, 0644);
  }
  if (!options.folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  }
  // posix_spawnp searches PATH for program. On failure started_ stays false, and wait then returns
  // -1.
  started_ = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv_pointers.data(),
                          environment_pointers.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() {
  if (started_ && !status_) {
    // The child is reaped after the kill so no zombie stays behind.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> Process::wait_for(std::chrono::milliseconds wait) {
  using namespace std::chrono_literals;
  const auto until = std::chrono::steady_clock::now() + wait;
  while (started_ && !status_) {
    int raw = 0;
    // WNOHANG checks without blocking, and the loop sleeps 5 ms between checks until the deadline.
    // A zero wait checks once.
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      // A child ended by a signal reports -1.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    } else if (std::chrono::steady_clock::now() >= until) {
      break;
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  return status_;
}

void Process::interrupt() {
  kill(pid_, SIGINT);
}

#endif

int Process::wait() {
  // Repeats hour-long waits until the child exits; a child that never started gives -1.
  while (started_ && !wait_for(std::chrono::hours(1))) {
  }
  return status_.value_or(-1);
}

bool wait_for_text(const fs::path& file, std::string_view text, std::chrono::milliseconds wait) {
  using namespace std::chrono_literals;
  const auto until = std::chrono::steady_clock::now() + wait;
  std::string seen;
  std::streamoff offset = 0;
  while (true) {
    // The file is reopened on each pass and read from the last offset. A file that does not exist
    // yet adds nothing.
    std::ifstream in(file, std::ios::binary);
    in.seekg(offset);
    const std::string added{std::istreambuf_iterator<char>(in), {}};
    offset += std::streamoff(added.size());
    seen += added;
    if (seen.find(text) != std::string::npos) {
      return true;
    }
    // Only the end of what was seen can begin the text.
    seen.erase(0, seen.size() > text.size() ? seen.size() - text.size() : 0);
    if (std::chrono::steady_clock::now() >= until) {
      return false;
    }
    std::this_thread::sleep_for(2ms);
  }
}

int run_process(const std::string& program, const std::vector<std::string>& args,
                const ProcessOptions& options) {
  Process process(program, args, options);
  // wait returns only after the child exits, so the destructor never has to kill it.
  return process.wait();
}

}  // namespace vardelle::test
