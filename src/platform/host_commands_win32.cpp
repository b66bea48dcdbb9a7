#include "platform/host_commands.h"

namespace pelko {
namespace {

// A PowerShell string of the path.
std::string quoted(const std::string& host_path) {
  std::string text = "'";
  for (char c : host_path) text += c == '\'' ? std::string("''") : std::string(1, c);
  return text + "'";
}

}  // namespace

// The commands hold no "$": typed at a PowerShell prompt as well as in cmd,
// the prompt's own PowerShell expands nothing in the double-quoted script.

std::string line_end_conversion_command(const std::string& host_path) {
  // Read and written as Latin-1, which keeps every byte as it is (code page
  // 437 text included); every LF, with any CRs before it, becomes CR LF.
  const std::string path = quoted(host_path), latin1 = "[Text.Encoding]::GetEncoding(28591)";
  return "powershell -NoProfile -Command \"[IO.File]::WriteAllText(" + path + ", ([IO.File]::ReadAllText(" + path +
         ", " + latin1 + ") -replace '\\r*\\n', ([string][char]13 + [char]10)), " + latin1 + ")\"";
}

std::string text_conversion_command(const std::string& host_path) {
  // ReadAllText tells UTF-16 by its byte-order mark; Windows PowerShell
  // writes code page 437 itself.
  const std::string path = quoted(host_path);
  return "powershell -NoProfile -Command \"[IO.File]::WriteAllText(" + path + ", [IO.File]::ReadAllText(" + path +
         "), [Text.Encoding]::GetEncoding(437))\"";
}

std::string manual_of(const std::string& program) { return program + ".txt (beside " + program + ".exe)"; }

}  // namespace pelko
