#include "platform/streams.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/line_ends.h"
#include "platform/signals.h"

namespace pelko {
namespace {

// A terminal is a console handle: isatty() is true for NUL as well.
bool is_console(HANDLE h, DWORD* mode) { return GetConsoleMode(h, mode) != 0; }

// The console's output code page and mode as the run found them, put back
// when the process ends.
struct SavedConsole {
  bool saved = false;
  UINT code_page = 0;
  DWORD mode = 0;
};
SavedConsole g_saved;

void put_console_back() {
  if (!g_saved.saved) return;
  SetConsoleOutputCP(g_saved.code_page);
  SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), g_saved.mode);
}

void write_all(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return;  // nowhere left to report to
    bytes.remove_prefix(written);
  }
}

constexpr DWORD kPauseMilliseconds = 300;
constexpr DWORD kStep = 20;  // how often a key wait looks for a stop signal

}  // namespace

StandardStreams process_streams() {
  StandardStreams streams;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD in_mode = 0, out_mode = 0;
  streams.stdin_is_terminal = is_console(in, &in_mode);
  streams.stdout_is_terminal = is_console(out, &out_mode);
  TerminalSettings& t = streams.terminal;
  const char* term = std::getenv("TERM");
  t.dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  const char* no_colour = std::getenv("NO_COLOR");
  t.colour = no_colour == nullptr || *no_colour == '\0';
  t.utf8 = true;
  if (streams.stdout_is_terminal) {
    g_saved = {true, GetConsoleOutputCP(), out_mode};
    std::atexit(put_console_back);
    t.utf8 = SetConsoleOutputCP(CP_UTF8) != 0;
    // The screen is drawn with escape sequences; a console that cannot take
    // them gets nothing drawn.
    if (!SetConsoleMode(out, out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) t.dumb = true;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out, &info)) {
      const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
      const int columns = info.srWindow.Right - info.srWindow.Left + 1;
      if (rows > 0 && columns > 0) {
        t.rows = rows;
        t.columns = columns;
      }
    }
  }
  return streams;
}

void write_to_process_stream(bool error_stream, std::string_view bytes) {
  // Windows programs end their lines with CR LF on both streams, whether
  // they go to the console, a file or a pipe.
  static char last_written[2] = {0, 0};
  write_all(GetStdHandle(error_stream ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE),
            with_crlf_line_ends(bytes, &last_written[error_stream ? 1 : 0]));
}

void wait_for_key(StandardStreams& streams) {
  ++streams.key_waits;
  if (streams.capture) return;
  for (DWORD waited = 0; waited < kPauseMilliseconds && stop_signal() == 0; waited += kStep) Sleep(kStep);
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  const bool have_mode = GetConsoleMode(in, &saved);
  // Ctrl-C stays a stop signal; keys come one at a time, unechoed.
  if (have_mode) SetConsoleMode(in, ENABLE_PROCESSED_INPUT);
  FlushConsoleInputBuffer(in);
  while (stop_signal() == 0) {
    if (WaitForSingleObject(in, kStep) != WAIT_OBJECT_0) continue;
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputW(in, &record, 1, &got)) break;
    if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  if (have_mode) SetConsoleMode(in, saved);
}

}  // namespace pelko
