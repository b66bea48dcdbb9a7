#include "platform/streams.h"

namespace pelko {

StandardStreams captured_streams(bool stdin_is_terminal, bool stdout_is_terminal) {
  StandardStreams streams;
  streams.capture = true;
  streams.stdin_is_terminal = stdin_is_terminal;
  streams.stdout_is_terminal = stdout_is_terminal;
  return streams;
}

namespace {

// How much standard output is held back when it is no terminal: pelko-check
// writes a line a message, and a write each would cost more than its pass.
constexpr std::size_t kOutputPiece = 64 * 1024;

}  // namespace

void write_standard_output(StandardStreams& streams, std::string_view bytes) {
  if (streams.capture) {
    streams.out.append(bytes);
  } else if (streams.stdout_is_terminal) {
    write_to_process_stream(/*error_stream=*/false, bytes);  // the screen is seen as it is drawn
  } else {
    streams.pending_out.append(bytes);
    if (streams.pending_out.size() >= kOutputPiece) flush_standard_output(streams);
  }
}

void write_standard_error(StandardStreams& streams, std::string_view bytes) {
  if (streams.capture) {
    streams.err.append(bytes);
  } else {
    flush_standard_output(streams);  // the two streams keep their order
    write_to_process_stream(/*error_stream=*/true, bytes);
  }
}

void flush_standard_output(StandardStreams& streams) {
  if (streams.pending_out.empty()) return;
  write_to_process_stream(/*error_stream=*/false, streams.pending_out);
  streams.pending_out.clear();
}

}  // namespace pelko
