// Own work files (the journal, the lock file), opened by a DOS name or beside
// the file a base really is; the host part is open_own_host_file.
#include <filesystem>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/file_open_policy.h"

namespace pelko {

int open_own_file(const FileSystemView& view, std::string_view dos_name, OwnFileMode mode, File* file,
                  OwnFileProblem* problem) {
  *problem = OwnFileProblem::kNone;
  ResolvedName name;
  int error = 0;
  if (!begin_open(view, dos_name, file, &name, &error)) {
    if (error == kPathFileAccessError && !name.host_path.empty()) *problem = OwnFileProblem::kNotAPlainFile;
    return error;
  }
  return open_own_host_file(mode, file, problem);
}

int open_own_file_beside(const File& base, std::string_view name, OwnFileMode mode, File* file,
                         OwnFileProblem* problem) {
  *problem = OwnFileProblem::kNone;
  const std::string real = full_host_path(base);
  // What ends a directory in a host path: "/", and on Windows "\\" as well.
  constexpr bool windows = std::filesystem::path::preferred_separator == '\\';
  const std::size_t separator = real.find_last_of(windows ? "\\/" : "/");
  file->name = std::string(name);
  file->host_path = (separator == std::string::npos ? std::string(".") : real.substr(0, separator)) +
                    static_cast<char>(std::filesystem::path::preferred_separator) + std::string(name);
  return open_own_host_file(mode, file, problem);
}

}  // namespace pelko
