/*
 * Gives tests a private directory under the system's temporary one and reads, writes, lists and
 * copies whole files. The directory lives as long as its ScratchDir object. File contents pass
 * through in binary mode, so line ends and NULs stay as they are.
 */
#include "testing/scratch.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace pelko::testing {

ScratchDir::ScratchDir() {
  // One generator serves all objects in the process and is seeded once, so successive directories
  // draw different numbers from the same sequence.
  static std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = temp / ("pelko-test-" + std::to_string(random() % 1000000000));
    std::error_code error;
    // Made here, not found: a directory of another test is never taken.
    if (std::filesystem::create_directory(candidate, error)) {
      path = candidate.string();
      return;
    }
  }
  throw std::runtime_error("no scratch directory could be made in " + temp.string());
}

ScratchDir::~ScratchDir() {
  // The overload with an error code is used because a destructor must not throw; a failed removal
  // goes unreported.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty needs file_exists.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool file_exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void make_dir(const std::string& path) { std::filesystem::create_directories(path); }

std::map<std::string, std::string> files_in(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] = read_file(entry.path().string());
  return files;
}

// Only regular files at the top level are copied, replacing those of the same name; `to` must
// exist already, or copy_file throws.
void copy_files(const std::string& from, const std::string& to) {
  for (const auto& entry : std::filesystem::directory_iterator(from))
    if (entry.is_regular_file())
      std::filesystem::copy_file(entry.path(), std::filesystem::path(to) / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
}

}  // namespace pelko::testing
