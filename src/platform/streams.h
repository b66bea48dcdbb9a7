// The standard streams of a run: output, error output, and the key wait.
//
// The real program writes to file descriptors 1 and 2. An in-process run
// (the tests) keeps what is written in `out` and `err` instead, and says by
// the two flags whether it stands for a run on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace pelko {

// What the terminal on standard output can show.
struct TerminalSettings {
  bool dumb = false;   // TERM is "dumb": nothing is drawn
  bool utf8 = true;    // the locale's character set is UTF-8
  bool colour = true;  // NO_COLOR is not set
  int rows = 25;
  int columns = 80;
};

struct StandardStreams {
  bool capture = false;
  std::string out;
  std::string err;
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;
  TerminalSettings terminal;
  int key_waits = 0;  // key waits made (captured runs do not block)
  // Standard output that is no terminal is written in large pieces: what
  // is not written yet (write_standard_error and flush_standard_output
  // write it first).
  std::string pending_out;
};

// The streams of the real process, with the terminal tests made.
StandardStreams process_streams();

// A captured set, standing for a redirected run unless told otherwise.
StandardStreams captured_streams(bool stdin_is_terminal = false, bool stdout_is_terminal = false);

// Writes all of `bytes` to the process's standard output or standard error
// (the host's part of the two writers below); a stream that is gone takes
// the rest silently.
void write_to_process_stream(bool error_stream, std::string_view bytes);

void write_standard_output(StandardStreams& streams, std::string_view bytes);
void write_standard_error(StandardStreams& streams, std::string_view bytes);

// Writes what standard output holds back, at the process's end. (A key
// wait needs none: it comes only when standard output is a terminal, which
// holds nothing back.)
void flush_standard_output(StandardStreams& streams);

// Pauses briefly, discards keys typed ahead and waits for one key press
// without echo, the terminal's mode restored afterwards.
// REQUIRES: standard input is a terminal.
void wait_for_key(StandardStreams& streams);

}  // namespace pelko
