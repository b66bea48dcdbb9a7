// The real program as a child process, for the tests that end it from
// outside. Every wait here ends on an event (a file grows, the child stops
// or ends), never after a fixed time, so a slow or loaded machine changes
// how long a test takes, not what it finds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pelko::testing {

struct Child {
  pid_t pid = -1;
  bool ended = false;
  int status = 0;  // as waitpid gave it, once ended
};

// Starts the program in `dir` with `arguments`, both standard streams sent
// to /dev/null; `environment` ("NAME=value") is added to the test's own.
Child start_program(const std::string& dir, const std::vector<std::string>& arguments = {"PELKO.CFG"},
                    const std::vector<std::string>& environment = {});

// The environment that starts the program on a share without locks: every
// lock call it makes fails.
std::vector<std::string> without_locks();

// What a program that ran to its end wrote, and its exit status (-1 when a
// signal ended it).
struct FinishedProgram {
  int exit_code = -1;
  std::string out, err;
};

// Runs `program` with `arguments` in `dir` to its end, as the user nobody
// when `as_nobody` (root ignores file modes: setpriv must be there); its
// standard output and error are kept outside `dir`.
FinishedProgram run_to_its_end(const std::string& dir, const char* program, const std::vector<std::string>& arguments,
                               bool as_nobody);

// The size of file `path`, 0 when it is not there.
std::uintmax_t size_of(const std::string& path);

// Waits until file `path` holds at least `bytes` bytes (true), or the child
// has ended (false).
bool wait_for_size(Child& child, const std::string& path, std::uintmax_t bytes);

// Stops the child where it is (SIGSTOP) and waits until it has stopped:
// true, or false when it ended first.
bool pause_child(Child& child);

// Sends `signal_number`, then lets a paused child go on.
void signal_and_resume(const Child& child, int signal_number);

// Waits for the child to end; returns its status as waitpid gives it.
int wait_for_end(Child& child);

}  // namespace pelko::testing
