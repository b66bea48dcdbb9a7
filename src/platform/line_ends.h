// Text lines as the host's programs end them on their standard streams:
// LF on POSIX hosts, CR LF on Windows (as a Windows program's C runtime
// writes them in text mode).
#pragma once

#include <string>
#include <string_view>

namespace pelko {

// `bytes` with a CR before every LF that does not follow one already;
// *last is the byte written last to the same stream (0 before the first),
// so that a CR at the end of one write and a LF at the start of the next
// stay one line end.
std::string with_crlf_line_ends(std::string_view bytes, char* last);

}  // namespace pelko
