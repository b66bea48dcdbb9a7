// DOS file names on a POSIX host.
//
// "\" and "/" both separate directories. A leading drive letter and ":" names
// the host's single file system: "C:\X" is the root's X, "C:X" is X in the
// working directory. Each name part is looked up in its directory as it is
// written, then in upper case, then ignoring ASCII letter case; when only the
// last finds it and more than one entry matches, the name is refused (64)
// rather than one picked. A file that does not exist yet keeps the name as
// written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelko {

// The host directories that stand for the drive's root and the working
// directory. The real program has root "/" and the process's working
// directory; tests put both inside a scratch directory.
struct FileSystemView {
  std::string root;              // host path of the root, e.g. "/"
  std::vector<std::string> cwd;  // host names of the working directory below root
};

// Builds the view for a host working directory `work_dir` inside `root`.
// REQUIRES: work_dir is root or lies below it.
FileSystemView make_file_system_view(std::string root, const std::string& work_dir);

// The process's working directory as a host path ("/" when it cannot be had).
std::string host_working_directory();

struct ResolvedName {
  int error = 0;          // 0, or 64 (bad name), 75 (a directory), 76 (path not found)
  std::string host_path;  // the file's host path, existing or to be created; with 75, the directory's
  bool exists = false;    // a file of that name exists
  std::string why;        // with an error: the reason, for a person to read
};

// Resolves and validates `dos_name` as the name of a file.
ResolvedName resolve_dos_name(const FileSystemView& view, std::string_view dos_name);

}  // namespace pelko
