// What an operation on files came to, as one value: the error number, and
// the file it failed on, whose refusal holds the system's words. Whoever
// reports the failure has both in hand.
#pragma once

#include "platform/file.h"

namespace pelko {

struct Status {
  int error = 0;               // 0, or the error number
  const File* file = nullptr;  // with an error: the file it failed on
  bool ok() const { return error == 0; }
};

// The status of an operation on `file` that returned `error`.
inline Status status_of(int error, const File& file) { return {error, error != 0 ? &file : nullptr}; }

}  // namespace pelko
