// What an operation on files came to, as one value: the error number, and
// the file it failed on, whose refusal holds the system's words (or, for an
// operation on a name with no file open, those words themselves). Whoever
// reports the failure has both in hand.
#pragma once

#include <string>

namespace pelko {

struct File;

struct Status {
  int error = 0;               // 0, or the error number
  const File* file = nullptr;  // with an error: the file it failed on
  std::string words;           // with an error and no file (a name removed or renamed): the system's words
  bool ok() const { return error == 0; }
};

// The status of an operation on `file` that returned `error`.
inline Status status_of(int error, const File& file) { return {error, error != 0 ? &file : nullptr, {}}; }

}  // namespace pelko
