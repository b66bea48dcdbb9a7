#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_access.h"
#include "platform/file_open_policy.h"
#include "platform/io_error.h"

namespace pelko {

Status take_access_of(File& file, File& model) {
  struct stat st {};
  if (::fstat(model.handle, &st) != 0)
    return refuse(model, map_host_error(errno, IoOp::kRead), std::string(std::strerror(errno)));
  // The owner first: a change of owner takes the set-user-ID bit away, the
  // mode gives it back. Only root may give another owner; a user may give a
  // group of its own. What is refused leaves the file as this user made it.
  if (::fchown(file.handle, st.st_uid, st.st_gid) != 0) (void)::fchown(file.handle, static_cast<uid_t>(-1), st.st_gid);
  if (::fchmod(file.handle, st.st_mode & 07777) != 0)
    return refuse(file, map_host_error(errno, IoOp::kWrite), std::string(std::strerror(errno)));
  return {};
}

// A rename keeps the file's own inode, and with it what take_access_of gave.
Status replace_host_file(const std::string& from, const std::string& to) { return rename_host_file(from, to); }

}  // namespace pelko
