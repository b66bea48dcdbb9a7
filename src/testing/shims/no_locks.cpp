// A share without locks, for the tests that start the program itself:
// loaded into it (LD_PRELOAD), this makes every lock call fail with ENOLCK,
// as a network share whose server keeps no locks answers. Every other call
// of fcntl goes on to the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdarg>

namespace {

bool is_lock_call(int command) {
  switch (command) {
    case F_SETLK:
    case F_SETLKW:
    case F_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
    case F_OFD_GETLK: return true;
    default: return false;
  }
}

using Fcntl = int (*)(int, int, ...);

// A lock call fails; any other goes on to the C library's `name`.
int fail_locks(const char* name, int fd, int command, void* argument) {
  if (is_lock_call(command)) {
    errno = ENOLCK;
    return -1;
  }
  const auto next = reinterpret_cast<Fcntl>(dlsym(RTLD_NEXT, name));
  return next(fd, command, argument);
}

}  // namespace

extern "C" {

int flock(int, int) {
  errno = ENOLCK;
  return -1;
}

// (Every fcntl command takes one argument or none; an int and a pointer
// pass alike here.)
int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return fail_locks("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return fail_locks("fcntl64", fd, command, argument);
}
}
