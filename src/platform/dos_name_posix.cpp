/*
 * Turns a DOS file name into a host path on a file system that tells letter cases apart.
 * walk_dos_name splits and checks the name without touching the disk; resolve_dos_name then
 * descends from the view's root one part at a time, each lookup starting in the directory the one
 * before it found. A lookup reports back in an Entry, whose error and candidates are tested before
 * its kind. Nothing is kept between calls, so each resolution reads the directories anew.
 */
#include "platform/dos_name.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/dos_name_walk.h"
#include "platform/error_numbers.h"
#include "platform/terminal.h"
#include "platform/text_rules.h"

namespace pelko {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

enum class Found { kNone, kFile, kDirectory };

// With kNone, three cases stay apart: error set (the host refused), candidates filled (ambiguous),
// or both empty (nothing found).
struct Entry {
  Found found = Found::kNone;
  std::string host_path;
  int error = 0;                        // errno of a lookup the host refused
  std::vector<std::string> candidates;  // more than one entry matched ignoring case
};

// stat follows symbolic links, so a link counts as what it points to, and whatever is not a
// directory counts as a file. *err is written only on failure.
Found kind_of(const std::string& host_path, int* err) {
  struct stat st {};
  if (stat(host_path.c_str(), &st) != 0) {
    *err = errno;
    return Found::kNone;
  }
  return S_ISDIR(st.st_mode) ? Found::kDirectory : Found::kFile;
}

std::string upper(std::string text) {
  to_upper_case(text);
  return text;
}

// Looks `name` up in the host directory `dir`: as it is written, then in
// upper case, then ignoring case, where exactly one entry must match.
Entry look_up_spelling(const std::string& dir, const std::string& name) {
  Entry entry;
  int err = 0;
  for (const std::string& spelling : {name, upper(name)}) {
    const std::string path = join(dir, spelling);
    entry.found = kind_of(path, &err);
    if (entry.found != Found::kNone) {
      entry.host_path = path;
      return entry;
    }
    // Only ENOENT lets the search go on to the next spelling; another error ends it and is handed
    // to the caller.
    if (err != ENOENT) {
      entry.error = err;
      return entry;
    }
  }
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return entry;
  while (dirent* e = readdir(d.get())) {
    std::string_view candidate(e->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (equal_ignoring_case(candidate, name)) entry.candidates.emplace_back(candidate);
  }
  if (entry.candidates.size() != 1) return entry;
  entry.host_path = join(dir, entry.candidates.front());
  // Callers read a filled list as ambiguity, so the single match must be taken out of it.
  entry.candidates.clear();
  entry.found = kind_of(entry.host_path, &err);
  return entry;
}

// Whether `name` holds a byte beyond ASCII.
bool beyond_ascii(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Looks up a name part of the configuration's: its bytes as they are (which
// are its UTF-8 reading, when a UTF-8 editor saved the file), and when they
// find nothing, the UTF-8 name its code page 437 reading stands for (a file
// saved in code page 437 names "b\x84se2" for the directory bäse2).
Entry look_up(const std::string& dir, const std::string& name) {
  Entry entry = look_up_spelling(dir, name);
  // The second reading is tried only after a plain miss: a refusal or an ambiguous match under the
  // first is already the answer.
  if (entry.found != Found::kNone || entry.error != 0 || !entry.candidates.empty() || !beyond_ascii(name)) return entry;
  Entry as_cp437 = look_up_spelling(dir, cp437_text(name));
  return as_cp437.found != Found::kNone || !as_cp437.candidates.empty() ? as_cp437 : entry;
}

// The refusal for a lookup that found more than one spelling of a name.
ResolvedName ambiguous(const std::string& dir, const std::vector<std::string>& candidates) {
  // readdir promises no order; sorting keeps the message stable.
  std::vector<std::string> sorted = candidates;
  std::sort(sorted.begin(), sorted.end());
  std::string why = "more than one name matches it ignoring letter case:";
  for (const std::string& c : sorted) why += " " + join(dir, c);
  return refused_name(kBadFileName, why);
}

}  // namespace

FileSystemView make_file_system_view(std::string root, const std::string& work_dir) {
  FileSystemView view;
  // The min keeps substr from throwing when work_dir is shorter than root. With root "/r" and
  // work_dir "/r/a/b" this leaves "/a/b", and the loop skips the empty piece before the first
  // slash to give {a, b}.
  std::string below = work_dir.substr(std::min(root.size(), work_dir.size()));
  std::size_t i = 0;
  while (i < below.size()) {
    std::size_t j = below.find('/', i);
    if (j == std::string::npos) j = below.size();
    if (j > i) view.cwd.push_back(below.substr(i, j - i));
    i = j + 1;
  }
  view.root = std::move(root);
  return view;
}

std::string host_working_directory() {
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
}

std::string host_root_of(const std::string&) { return "/"; }

ResolvedName resolve_dos_name(const FileSystemView& view, std::string_view dos_name) {
  std::string_view rest = dos_name;
  // Only a letter counts as a drive, and which letter makes no difference. In "1:X" the colon
  // stays and the walk refuses it; "C:" leaves an empty name, which stands for the working
  // directory.
  if (rest.size() >= 2 && rest[1] == ':' && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')))
    rest.remove_prefix(2);

  const DosNameWalk walk = walk_dos_name(rest, view.cwd);
  if (walk.error != 0) return refused_name(walk.error, walk.why);
  const std::vector<std::string>& path = walk.parts;
  const bool names_directory = walk.names_directory;
  // Tested before any lookup, since stat's error for an overlong part would otherwise pass for a
  // missing file further down.
  if (std::any_of(path.begin(), path.end(), [](const std::string& part) { return part.size() > NAME_MAX; }))
    return refused_name(kBadFileName, "a part of it is longer than the host allows");

  // Walk the directories from the root.
  std::string host = view.root;
  // The subtraction cannot wrap: a walk that does not name a directory ends with the file's part,
  // so path holds at least one.
  const std::size_t directories = names_directory ? path.size() : path.size() - 1;
  for (std::size_t k = 0; k < directories; ++k) {
    Entry entry = look_up(host, path[k]);
    if (entry.error == EACCES || entry.error == EPERM)
      return refused_name(kPathFileAccessError,
                          "the directory " + host + " cannot be searched: " + std::strerror(entry.error));
    // An ambiguous entry also has kNone, so this must come before the test of found, which would
    // call the directory missing.
    if (!entry.candidates.empty()) return ambiguous(host, entry.candidates);
    if (entry.found != Found::kDirectory)
      return refused_name(kPathNotFound, entry.found == Found::kFile
                                             ? join(host, cp437_text(path[k])) + " is a file, not a directory"
                                             : "there is no directory " + join(host, cp437_text(path[k])));
    host = entry.host_path;
  }
  // Only after the loop, so that a missing directory on the way, as in "\SRV\NOPE\", gives 76
  // rather than 75.
  if (names_directory) return refused_name(kPathFileAccessError, "it names a directory, not a file", host);

  Entry entry = look_up(host, path.back());
  if (entry.error == EACCES || entry.error == EPERM)
    return refused_name(kPathFileAccessError,
                        "the directory " + host + " cannot be searched: " + std::strerror(entry.error));
  if (!entry.candidates.empty()) return ambiguous(host, entry.candidates);
  if (entry.found == Found::kDirectory) return refused_name(kPathFileAccessError, "it is a directory", entry.host_path);
  // PATH_MAX counts the closing zero byte, hence >=.
  if (join(host, path.back()).size() >= PATH_MAX) return refused_name(kBadFileName, "the host path is too long");
  ResolvedName result;
  result.exists = entry.found == Found::kFile;
  result.host_path = result.exists ? entry.host_path : join(host, path.back());
  return result;
}

}  // namespace pelko
