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

std::string line_end_conversion_command(const std::string& host_path) {
  // Read and written as Latin-1, which keeps every byte as it is (code page
  // 437 text included); every LF, with any CRs before it, becomes CR LF.
  return "powershell -NoProfile -Command \"$f=" + quoted(host_path) +
         "; $e=[Text.Encoding]::GetEncoding(28591); [IO.File]::WriteAllText($f, ([IO.File]::ReadAllText($f, $e)"
         " -replace '\\r*\\n', ([string][char]13 + [char]10)), $e)\"";
}

std::string text_conversion_command(const std::string& host_path) {
  // ReadAllText tells UTF-16 by its byte-order mark; Windows PowerShell
  // writes code page 437 itself.
  return "powershell -NoProfile -Command \"$f=" + quoted(host_path) +
         "; [IO.File]::WriteAllText($f, [IO.File]::ReadAllText($f), [Text.Encoding]::GetEncoding(437))\"";
}

std::string manual_of(const std::string& program) { return program + ".txt (beside " + program + ".exe)"; }

}  // namespace pelko
