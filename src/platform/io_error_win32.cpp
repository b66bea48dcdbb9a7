/*
 * Turns a GetLastError() code into one of the reports' error numbers, with the operation under way
 * settling codes that mean different things at different moments. One switch does all the work and
 * keeps no state, so the answer depends on the two arguments alone. Codes about a missing name or
 * path count as such only while a file is being opened or created; on a file already open they
 * become a device I/O error.
 */
#include "platform/io_error.h"

#include <windows.h>

#include "platform/error_numbers.h"

namespace pelko {

// Win32 error                open to read  open to write  create  read  write  close
// FILE_NOT_FOUND                 53            53           76     57    57     57
// PATH_NOT_FOUND, DIRECTORY,     76            76           76     57    57     57
//   BAD_NETPATH, BAD_NET_NAME
// ACCESS_DENIED, INVALID_HANDLE, 75            75           75     75    75     75
//   FILE_EXISTS, ALREADY_EXISTS
// WRITE_PROTECT                  70            70           70     70    70     70
// SHARING_VIOLATION,             70            70           70     70    70     70
//   LOCK_VIOLATION (another program holds the file)
// DISK_FULL, HANDLE_DISK_FULL    57            61           67     57    61     61
// FILE_TOO_LARGE                 57            61           61     57    61     61
// TOO_MANY_OPEN_FILES            67            67           67     67    67     67
// INVALID_NAME, BAD_PATHNAME,    64            64           64     64    64     64
//   FILENAME_EXCED_RANGE, CANT_RESOLVE_FILENAME
// INVALID_DRIVE, BAD_UNIT,       68            68           68     68    68     68
//   DEV_NOT_EXIST, DEVICE_NOT_CONNECTED
// NOT_READY, NO_MEDIA_IN_DRIVE   71            71           71     71    71     71
// CRC, SECTOR_NOT_FOUND, SEEK,   72            72           72     72    72     72
//   NOT_DOS_DISK
// WRITE_FAULT                    25            25           25     25    25     25
// READ_FAULT, GEN_FAILURE,       57            57           57     57    57     57
//   IO_DEVICE
// anything else                  53            75           75     57    57     57
int map_host_error(unsigned long code, IoOp op) {
  const bool opening = op == IoOp::kOpenForReading || op == IoOp::kOpenForWriting || op == IoOp::kCreate;
  switch (code) {
    // Creation is tested first because `opening` is true for it too: the same code gives 76 for
    // kCreate, 53 for either open and 57 for kRead. The POSIX mapping differs for kOpenForWriting,
    // where ENOENT gives 76.
    case ERROR_FILE_NOT_FOUND:
      if (op == IoOp::kCreate) return kPathNotFound;
      return opening ? kFileNotFound : kDeviceIoError;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return opening ? kPathNotFound : kDeviceIoError;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return kPathFileAccessError;
    // Write protection goes with the sharing conflicts (70), not with ERROR_ACCESS_DENIED (75),
    // just as EROFS does in the POSIX mapping.
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return kPermissionDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      if (op == IoOp::kCreate) return kTooManyFiles;
      if (op == IoOp::kWrite || op == IoOp::kClose || op == IoOp::kOpenForWriting) return kDiskFull;
      return kDeviceIoError;
    // Unlike a full disk, this has no case of its own for kCreate, which therefore gets 61 here
    // and not 67.
    case ERROR_FILE_TOO_LARGE:
      if (op == IoOp::kRead || op == IoOp::kOpenForReading) return kDeviceIoError;
      return kDiskFull;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyFiles;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_CANT_RESOLVE_FILENAME: return kBadFileName;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED: return kDeviceUnavailable;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE: return kDiskNotReady;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_SEEK:
    case ERROR_NOT_DOS_DISK: return kDiskMediaError;
    case ERROR_WRITE_FAULT: return kDeviceFault;  // the device could not write: a write fault
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    // host_code_of_injected() gives this code for any errno it does not list, so such a failure
    // ends here and not in the default below.
    case ERROR_IO_DEVICE: return kDeviceIoError;
    // Zero lands here as well and comes back as an error, so call this only after a failure.
    default:
      if (op == IoOp::kOpenForReading) return kFileNotFound;
      if (op == IoOp::kOpenForWriting || op == IoOp::kCreate) return kPathFileAccessError;
      return kDeviceIoError;
  }
}

}  // namespace pelko
