#pragma once

namespace vardelle {

// Ends the program at once while a run's saves may still be under way on other threads (the
// window closed during a run, Ctrl-C): the temporary files of unfinished saves are removed,
// every output that took its name stays whole, the console's last line is complete, and nothing
// waits for the file under way.
[[noreturn]] void end_program_now(int status);

}  // namespace vardelle
