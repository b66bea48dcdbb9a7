// Commands of the host's own shell that a plain line may suggest to the
// sysop.
#pragma once

#include <string>

namespace pelko {

// A command that gives the text file `host_path` CR LF line ends in place:
// on Linux a sed command, on Windows a PowerShell one. The path is quoted
// for that shell.
std::string line_end_conversion_command(const std::string& host_path);

// A command that turns the UTF-16 text file `host_path` (as PowerShell's
// ">" writes it) into code page 437 in place: on Linux iconv, on Windows a
// PowerShell one. The path is quoted for that shell.
std::string text_conversion_command(const std::string& host_path);

// Where the manual of `program` ("pelko", "pelko-check") is on this host:
// "pelko(1)" on Linux, "pelko.txt (beside pelko.exe)" on Windows, as the
// packages install them.
std::string manual_of(const std::string& program);

}  // namespace pelko
