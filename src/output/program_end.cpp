#include "output/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "output/log_sink.h"
#include "pdf/temporary_file.h"

namespace vardelle {

void end_program_now(int status) {
  remove_temporary_files();
  // Held to the end: no thread starts a line that would be cut off.
  console_mutex().lock();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace vardelle
