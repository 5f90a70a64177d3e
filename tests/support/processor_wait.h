#pragma once

#include <fstream>

namespace vardelle::test {

// How long the calling thread has waited for a processor so far, in ms (Linux's schedstat; 0
// where there is none): time a busy machine took, which the thread could not have used.
inline double waited_for_processor_ms() {
  std::ifstream stat("/proc/thread-self/schedstat");
  long long running_ns = 0;
  long long waiting_ns = 0;
  stat >> running_ns >> waiting_ns;
  return double(waiting_ns) / 1e6;
}

}  // namespace vardelle::test
