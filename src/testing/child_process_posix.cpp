/*
 * Starts programs with fork and exec and follows them with waitpid. A test that ends a child from
 * outside starts it, waits for a file to grow, may pause and signal it, then collects its status.
 * These steps share the Child record: whichever call takes the child's end sets `ended`, and the
 * pid is not waited on again. run_to_its_end does everything in one call instead.
 */
#include "testing/child_process_posix.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "testing/scratch.h"

namespace pelko::testing {
namespace {

// Takes the child's end if it has come, without waiting for it.
bool has_ended(Child& child) {
  // With WNOHANG, waitpid returns 0 while the child still runs, so only a return of its pid counts
  // as the end.
  if (!child.ended && waitpid(child.pid, &child.status, WNOHANG) == child.pid) child.ended = true;
  return child.ended;
}

}  // namespace

Child start_program(const std::string& dir, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment) {
  // Made before the fork: the child only calls what is safe there.
  std::vector<char*> argv{const_cast<char*>(PELKO_BINARY)};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);  // (a name given twice: the first counts)
  envp.push_back(nullptr);
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    // _exit skips the exit handlers and buffered output copied from the test process, which exit
    // would run and flush a second time.
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    execve(PELKO_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

std::vector<std::string> without_locks() {
  // A sanitizer's run-time library that is not loaded first would stop the
  // program at its start.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // start_program puts these entries ahead of the inherited ones, so the options already set are
  // carried over: "a=1" becomes "a=1:verify_asan_link_order=0".
  return {std::string("LD_PRELOAD=") + PELKO_NO_LOCKS_SHIM,
          "ASAN_OPTIONS=" + std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0"};
}

std::uintmax_t size_of(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 ? static_cast<std::uintmax_t>(s.st_size) : 0;
}

bool wait_for_size(Child& child, const std::string& path, std::uintmax_t bytes) {
  // size_of gives 0 for a missing file too, so a wait for 0 bytes also asks whether the file
  // exists.
  while (size_of(path) < bytes || (bytes == 0 && access(path.c_str(), F_OK) != 0)) {
    if (has_ended(child)) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return !has_ended(child);
}

bool pause_child(Child& child) {
  if (child.ended) return false;
  kill(child.pid, SIGSTOP);
  // WUNTRACED makes waitpid report a stop as well as an end. If the child ended before the signal
  // took effect, this call has reaped it, so `ended` must be set below.
  if (waitpid(child.pid, &child.status, WUNTRACED) != child.pid) return false;
  if (WIFSTOPPED(child.status)) return true;
  child.ended = true;
  return false;
}

void signal_and_resume(const Child& child, int signal_number) {
  // Sent while the child is still stopped, a signal such as SIGTERM stays pending and is there
  // when SIGCONT wakes it.
  kill(child.pid, signal_number);
  kill(child.pid, SIGCONT);
}

int wait_for_end(Child& child) {
  while (!child.ended) {
    if (waitpid(child.pid, &child.status, 0) == child.pid && (WIFEXITED(child.status) || WIFSIGNALED(child.status)))
      child.ended = true;
  }
  return child.status;
}

FinishedProgram run_to_its_end(const std::string& dir, const char* program, const std::vector<std::string>& arguments,
                               bool as_nobody) {
  const std::string out_file = dir + ".out", err_file = dir + ".err";
  // Made before the fork: the child only calls what is safe there.
  std::vector<const char*> argv;
  if (as_nobody) argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.push_back(program);
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!freopen(out_file.c_str(), "w", stdout) || !freopen(err_file.c_str(), "w", stderr)) _exit(127);
    execv(as_nobody ? "/usr/bin/setpriv" : program, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit code of 127 can also mean that the child never got as far as running the program.
  FinishedProgram finished{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out_file), read_file(err_file)};
  std::remove(out_file.c_str());
  std::remove(err_file.c_str());
  return finished;
}

}  // namespace pelko::testing
