// DOS file names on the host.
//
// "\" and "/" both separate directories. On a POSIX host a leading drive
// letter and ":" names the host's single file system: "C:\X" is the root's
// X, "C:X" is X in the working directory. Each name part is looked up in its
// directory as it is written, then in upper case, then ignoring ASCII letter
// case; when only the last finds it and more than one entry matches, the
// name is refused (64) rather than one picked. A file that does not exist
// yet keeps the name as written.
//
// On Windows a drive letter means that drive: a name on the drive of the
// view's root (or with none) is resolved in the view, one on another drive
// at that drive's root, or for "D:X" in its current directory; a drive that
// is not there is 68. The system's own lookup ignores letter case. Names
// are code page 437 bytes, passed to the wide-character API; host paths are
// kept in UTF-8.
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

// The host directory that stands for the drive's root for a run in
// `work_dir`: "/" on a POSIX host, the drive's root ("C:\") on Windows.
std::string host_root_of(const std::string& work_dir);

struct ResolvedName {
  int error = 0;          // 0, or 64 (bad name), 75 (a directory), 76 (path not found)
  std::string host_path;  // the file's host path, existing or to be created; with 75, the directory's
  bool exists = false;    // a file of that name exists
  std::string why;        // with an error: the reason, for a person to read
};

// Resolves and validates `dos_name` as the name of a file.
ResolvedName resolve_dos_name(const FileSystemView& view, std::string_view dos_name);

}  // namespace pelko
