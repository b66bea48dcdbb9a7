// Helpers for the tests: scratch directories and whole files.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace pelko::testing {

// What the host puts between a directory and a name in its paths.
inline const std::string kHostSeparator(1, static_cast<char>(std::filesystem::path::preferred_separator));

// A fresh, empty directory, removed again when the object goes.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path;
  // A file in it, by its host path: "a/b" with the host's own separator.
  std::string operator/(std::string name) const {
    for (char& c : name)
      if (c == '/') c = kHostSeparator[0];
    return path + kHostSeparator + name;
  }
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void make_dir(const std::string& path);
// Every file of directory `dir`, by name, with its bytes.
std::map<std::string, std::string> files_in(const std::string& dir);

// Copies every file of directory `from` into directory `to`.
void copy_files(const std::string& from, const std::string& to);

}  // namespace pelko::testing
