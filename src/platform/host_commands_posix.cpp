#include "platform/host_commands.h"

namespace pelko {

std::string line_end_conversion_command(const std::string& host_path) {
  std::string quoted = "'";
  for (char c : host_path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "sed -i 's/\\r*$/\\r/' " + quoted + "'";
}

std::string manual_of(const std::string& program) { return program + "(1)"; }

}  // namespace pelko
