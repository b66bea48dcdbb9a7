#include "platform/io_error.h"

#include <cerrno>

#include "platform/error_numbers.h"

namespace pelko {

// errno            open to read  open to write  create  read  write  close
// ENOENT               53            76           76     57    57     57
// ENOTDIR              76            76           76     57    57     57
// EISDIR               75            75           75     75    75     75
// EACCES, EPERM        75            75           75     75    75     75
// EROFS                70            70           70     70    70     70
// EAGAIN, EBUSY,       70            70           70     70    70     70
//   ETXTBSY (a lock or a sharing conflict)
// ENOSPC, EDQUOT       57            61           67     57    61     61
// EFBIG                57            61           61     57    61     61
// EMFILE, ENFILE       67            67           67     67    67     67
// ENAMETOOLONG,        64            64           64     64    64     64
//   ELOOP
// ENXIO, ENODEV        68            68           68     68    68     68
// EBADF (the file is not open for this access)
//                      75            75           75     75    75     75
// EIO                  57            57           57     57    57     57
// anything else        53            75           75     57    57     57
int map_host_error(unsigned long code, IoOp op) {
  switch (static_cast<int>(code)) {
    case ENOENT:
      if (op == IoOp::kOpenForReading) return kFileNotFound;
      if (op == IoOp::kOpenForWriting || op == IoOp::kCreate) return kPathNotFound;
      return kDeviceIoError;
    case ENOTDIR:
      if (op == IoOp::kOpenForReading || op == IoOp::kOpenForWriting || op == IoOp::kCreate) return kPathNotFound;
      return kDeviceIoError;
    case EISDIR:
    case EACCES:
    case EPERM:
    case EBADF: return kPathFileAccessError;
    case EROFS:
    case EAGAIN:
    case EBUSY:
    case ETXTBSY: return kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      if (op == IoOp::kCreate) return kTooManyFiles;
      if (op == IoOp::kWrite || op == IoOp::kClose || op == IoOp::kOpenForWriting) return kDiskFull;
      return kDeviceIoError;
    case EFBIG:
      if (op == IoOp::kRead || op == IoOp::kOpenForReading) return kDeviceIoError;
      return kDiskFull;
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    case ENAMETOOLONG:
    case ELOOP: return kBadFileName;
    case ENXIO:
    case ENODEV: return kDeviceUnavailable;
    case EIO: return kDeviceIoError;
    default:
      if (op == IoOp::kOpenForReading) return kFileNotFound;
      if (op == IoOp::kOpenForWriting || op == IoOp::kCreate) return kPathFileAccessError;
      return kDeviceIoError;
  }
}

}  // namespace pelko
