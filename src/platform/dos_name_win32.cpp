#include "platform/dos_name.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/dos_name_walk.h"
#include "platform/error_numbers.h"
#include "platform/wide_text_win32.h"

namespace pelko {
namespace {

// The longest name part, and host path (with room for the "\\?\UNC\" the
// file API takes a long one with), that the file API takes.
constexpr std::size_t kLongestPart = 255;
constexpr std::size_t kLongestPath = 32767 - 8;

char upper_letter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && is_dos_separator(dir.back())) return dir + name;
  return dir + "\\" + name;
}

enum class Found { kNone, kFile, kDirectory, kRefused };

// Looks `part` up in the host directory `dir`; *actual gets the entry's own
// spelling (the system's lookup ignores letter case).
Found look_up_spelling(const std::string& dir, const std::string& part, std::string* actual, DWORD* code) {
  WIN32_FIND_DATAW data{};
  const HANDLE found = FindFirstFileW(file_api_path(join(dir, part)).c_str(), &data);
  if (found == INVALID_HANDLE_VALUE) {
    *code = GetLastError();
    return (*code == ERROR_FILE_NOT_FOUND || *code == ERROR_PATH_NOT_FOUND || *code == ERROR_NO_MORE_FILES)
               ? Found::kNone
               : Found::kRefused;
  }
  FindClose(found);
  *actual = utf8_from(data.cFileName);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Found::kDirectory : Found::kFile;
}

// The UTF-8 reading of the name part whose code page 437 reading is
// `part` (host text): its bytes, when they are UTF-8 beyond ASCII, as
// Notepad and every UTF-8 editor save them; "" when they are not.
std::string utf8_reading(const std::string& part) {
  const std::string bytes = dos_text_from(wide_path(part));
  const bool beyond_ascii =
      std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (!beyond_ascii ||
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0) == 0)
    return {};
  return bytes;
}

// Looks up a name part of the configuration's: its code page 437 reading,
// and when that finds nothing, its UTF-8 reading.
Found look_up(const std::string& dir, const std::string& part, std::string* actual, DWORD* code) {
  const Found found = look_up_spelling(dir, part, actual, code);
  if (found != Found::kNone) return found;
  const std::string other = utf8_reading(part);
  if (other.empty()) return found;
  DWORD other_code = 0;
  const Found other_found = look_up_spelling(dir, other, actual, &other_code);
  return other_found == Found::kFile || other_found == Found::kDirectory ? other_found : found;
}

// The parts of a host path below its root, e.g. "C:\A\B" below "C:\".
std::vector<std::string> parts_below(const std::string& root, const std::string& path) {
  return split_at_separators(std::string_view(path).substr(std::min(root.size(), path.size())));
}

// The drive letter of a host path ("C:\..."), or 0 (a network share).
char drive_of(const std::string& host_path) {
  return host_path.size() >= 2 && host_path[1] == ':' && is_drive_letter(host_path[0]) ? upper_letter(host_path[0])
                                                                                       : '\0';
}

// The drive the view's root stands for: its own, when it is a drive's root;
// none for a network share (every drive letter is then another drive); a
// root that is neither (a test's scratch directory) stands for drive C.
char drive_of_view(const FileSystemView& view) {
  const std::string& r = view.root;
  if (r.size() == 3 && drive_of(r) != '\0' && is_dos_separator(r[2])) return drive_of(r);
  if (r.size() >= 2 && is_dos_separator(r[0]) && is_dos_separator(r[1])) return '\0';
  return 'C';
}

}  // namespace

FileSystemView make_file_system_view(std::string root, const std::string& work_dir) {
  FileSystemView view;
  view.cwd = parts_below(root, work_dir);
  view.root = std::move(root);
  return view;
}

std::string host_working_directory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(size, L'\0');
  const DWORD got = GetCurrentDirectoryW(size, dir.data());
  if (got == 0 || got >= size) return "C:\\";
  dir.resize(got);
  return utf8_from(dir);
}

std::string host_root_of(const std::string& work_dir) {
  if (drive_of(work_dir) != '\0') return work_dir.substr(0, 2) + "\\";
  // \\server\share\...: the share is the root.
  std::size_t at = 2, seen = 0;
  while (at < work_dir.size() && seen < 2) {
    if (is_dos_separator(work_dir[at])) ++seen;
    if (seen < 2) ++at;
  }
  return work_dir.substr(0, at) + "\\";
}

ResolvedName resolve_dos_name(const FileSystemView& view, std::string_view dos_name) {
  std::string_view rest = dos_name;
  std::string base = view.root;
  std::vector<std::string> cwd = view.cwd;
  if (rest.size() >= 2 && is_dos_separator(rest[0]) && is_dos_separator(rest[1])) {
    // "\\SERVER\SHARE\DIR\FILE": that share's root is the root, and the
    // locks are the share's own.
    std::size_t at = 2;
    std::string parts[2];
    for (std::string& part : parts) {
      if (at > rest.size()) break;  // the name ends before it
      const std::size_t end = std::min(rest.find_first_of("\\/", at), rest.size());
      part = std::string(rest.substr(at, end - at));
      at = end + 1;
    }
    if (parts[0].empty() || parts[1].empty() || at >= rest.size())
      return refused_name(kBadFileName, "a network name is \\\\SERVER\\SHARE and a name on that share");
    const DosNameWalk share = walk_dos_name(host_name_part(parts[0] + "\\" + parts[1]), {});
    if (share.error != 0) return refused_name(share.error, share.why);
    base = "\\\\" + host_name_part(parts[0]) + "\\" + host_name_part(parts[1]) + "\\";
    if (GetFileAttributesW(file_api_path(base).c_str()) == INVALID_FILE_ATTRIBUTES)
      return refused_name(kPathNotFound,
                          "the network share " + base + " cannot be reached: " + system_message(GetLastError()));
    cwd.clear();
    rest.remove_prefix(at - 1);  // from the separator behind the share's name: a name from its root
  } else if (rest.size() >= 2 && rest[1] == ':' && is_drive_letter(rest[0])) {
    const char drive = upper_letter(rest[0]);
    rest.remove_prefix(2);
    if (drive != drive_of_view(view)) {
      // Another drive: its root, and its own current directory.
      const std::string root = std::string(1, drive) + ":\\";
      if (GetDriveTypeW(wide_path(root).c_str()) == DRIVE_NO_ROOT_DIR)
        return refused_name(kDeviceUnavailable, "there is no drive " + std::string(1, drive) + ":");
      wchar_t full[MAX_PATH];
      const std::wstring here = wide_path(std::string(1, drive) + ":.");
      const DWORD got = GetFullPathNameW(here.c_str(), MAX_PATH, full, nullptr);
      base = root;
      cwd = got > 0 && got < MAX_PATH ? parts_below(root, utf8_from(std::wstring_view(full, got)))
                                      : std::vector<std::string>{};
    }
  }

  // The name's bytes are code page 437: as host text they keep their
  // separators, dots and control bytes.
  const DosNameWalk walk = walk_dos_name(host_name_part(rest), cwd);
  if (walk.error != 0) return refused_name(walk.error, walk.why);
  const std::vector<std::string>& path = walk.parts;
  const bool names_directory = walk.names_directory;
  if (std::any_of(path.begin(), path.end(), [](const std::string& part) { return part.size() > kLongestPart; }))
    return refused_name(kBadFileName, "a part of it is longer than the host allows");

  // Walk the directories from the root.
  std::string host = base;
  const std::size_t directories = names_directory ? path.size() : path.size() - 1;
  DWORD code = 0;
  std::string actual;
  for (std::size_t k = 0; k < directories; ++k) {
    const Found found = look_up(host, path[k], &actual, &code);
    const std::string next = join(host, found == Found::kNone || found == Found::kRefused ? path[k] : actual);
    if (found == Found::kRefused)
      return refused_name(code == ERROR_ACCESS_DENIED ? kPathFileAccessError : kPathNotFound,
                          "the directory " + host + " cannot be searched: " + system_message(code));
    if (found != Found::kDirectory)
      return refused_name(kPathNotFound, found == Found::kFile ? next + " is a file, not a directory"
                                                               : "there is no directory " + next);
    host = next;
  }
  if (names_directory) return refused_name(kPathFileAccessError, "it names a directory, not a file", host);

  if (join(host, path.back()).size() > kLongestPath) return refused_name(kBadFileName, "the host path is too long");
  const Found found = look_up(host, path.back(), &actual, &code);
  const std::string file = join(host, found == Found::kFile || found == Found::kDirectory ? actual : path.back());
  if (found == Found::kRefused && code == ERROR_ACCESS_DENIED)
    return refused_name(kPathFileAccessError, "the directory " + host + " cannot be searched: " + system_message(code));
  if (found == Found::kDirectory) return refused_name(kPathFileAccessError, "it is a directory", file);
  ResolvedName result;
  result.exists = found == Found::kFile;
  result.host_path = file;
  return result;
}

}  // namespace pelko
