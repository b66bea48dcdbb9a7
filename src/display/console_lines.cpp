/*
 * Sends the text and its newline to standard error in one call.
 */
#include "display/console_lines.h"

#include <string>

namespace pelko {

void write_console_line(RunState& run, std::string_view text) {
  std::string line(text);
  line += '\n';
  write_standard_error(*run.streams, line);
}

}  // namespace pelko
