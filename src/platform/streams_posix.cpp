/*
 * Carries the standard streams over POSIX descriptors. process_streams() gathers what the
 * terminal, environment and locale allow, output goes through write_all(), and wait_for_key()
 * changes the terminal's mode only for the length of its wait.
 */
#include "platform/streams.h"

#include "platform/signals.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace pelko {
namespace {

void write_all(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the rest is offered again; an interrupted write is
  // simply retried.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

constexpr long kPauseNanoseconds = 300L * 1000 * 1000;

}  // namespace

StandardStreams process_streams() {
  StandardStreams streams;
  streams.stdin_is_terminal = ::isatty(STDIN_FILENO) == 1;
  streams.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  TerminalSettings& t = streams.terminal;
  const char* term = std::getenv("TERM");
  t.dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  const char* no_colour = std::getenv("NO_COLOR");
  t.colour = no_colour == nullptr || *no_colour == '\0';
  // A program starts in the "C" locale; without this call nl_langinfo() would not report the
  // user's character set.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  t.utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  winsize size{};
  if (streams.stdout_is_terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    t.rows = size.ws_row;
    t.columns = size.ws_col;
  }
  return streams;
}

void write_to_process_stream(bool error_stream, std::string_view bytes) {
  write_all(error_stream ? STDERR_FILENO : STDOUT_FILENO, bytes);
}

void wait_for_key(StandardStreams& streams) {
  ++streams.key_waits;
  if (streams.capture) return;
  timespec pause{0, kPauseNanoseconds};
  // nanosleep() stores the time left back in `pause`, so an interrupted pause goes on for the
  // remainder only.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR && stop_signal() == 0) {
  }
  termios saved{};
  const bool have_mode = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (have_mode) {
    termios raw = saved;
    // ISIG is left set, so Ctrl-C still raises SIGINT during the wait.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  tcflush(STDIN_FILENO, TCIFLUSH);
  char key;
  // An interrupted read is retried unless a stop signal was noted; either way the saved mode is
  // restored below.
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR && stop_signal() == 0) {
  }
  if (have_mode) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace pelko
