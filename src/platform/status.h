// What an operation on files came to, as one value: the error number, the
// file it failed on (none for an operation on a name with no file open), and
// the system's words for it. Whoever reports the failure has them all in
// hand.
#pragma once

#include <string>

namespace pelko {

struct File;

struct Status {
  int error = 0;               // 0, or the error number
  const File* file = nullptr;  // with an error: the file it failed on
  std::string words;           // with an error: why, in the system's words
  bool ok() const { return error == 0; }
};

}  // namespace pelko
