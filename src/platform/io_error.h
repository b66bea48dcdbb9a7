// Mapping of the host's error codes (errno on a POSIX host, GetLastError()
// on Windows) onto the error numbers that the reports know.
#pragma once

namespace pelko {

// What was being done when the host refused.
enum class IoOp {
  kOpenForReading,  // opening an existing file to read it
  kOpenForWriting,  // opening an existing file for writing (after the fallbacks)
  kCreate,          // creating a missing file
  kRead,
  kWrite,
  kClose,
};

// The error number for the host's error code `err` met while doing `op`.
int map_host_error(unsigned long err, IoOp op);

}  // namespace pelko
