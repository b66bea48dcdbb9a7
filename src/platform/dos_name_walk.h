// The part of a DOS name's resolution that is the same on every host: the
// bytes it may hold, and the directories it walks through.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_name.h"

namespace pelko {

// Whether `c` separates directories in a DOS name ("\" or "/").
inline bool is_dos_separator(char c) { return c == '\\' || c == '/'; }

// The names between separators, empty ones (two separators in a row)
// skipped.
std::vector<std::string> split_at_separators(std::string_view path);

// Ends a resolution with `error` and the reason a person can read.
ResolvedName refused_name(int error, std::string why, std::string host_path = {});

struct DosNameWalk {
  int error = 0;                   // 0, or 64 (a bad name)
  std::string why;                 // with an error: the reason, for a person to read
  std::vector<std::string> parts;  // the directories from the root, then (unless names_directory) the file
  bool names_directory = false;    // the name ends in a separator, "." or ".."
};

// Checks `rest`, a name after its drive mark, and walks its parts from the
// directory `cwd` (parts below the root), or from the root when it begins
// with a separator: "." stays, ".." climbs, empty parts are skipped; a part
// with a second "." is refused, and so is a climb above the root.
DosNameWalk walk_dos_name(std::string_view rest, const std::vector<std::string>& cwd);

}  // namespace pelko
