#include "platform/streams.h"

namespace pelko {

StandardStreams captured_streams(bool stdin_is_terminal, bool stdout_is_terminal) {
  StandardStreams streams;
  streams.capture = true;
  streams.stdin_is_terminal = stdin_is_terminal;
  streams.stdout_is_terminal = stdout_is_terminal;
  return streams;
}

void write_standard_output(StandardStreams& streams, std::string_view bytes) {
  if (streams.capture)
    streams.out.append(bytes);
  else
    write_to_process_stream(/*error_stream=*/false, bytes);
}

void write_standard_error(StandardStreams& streams, std::string_view bytes) {
  if (streams.capture)
    streams.err.append(bytes);
  else
    write_to_process_stream(/*error_stream=*/true, bytes);
}

}  // namespace pelko
