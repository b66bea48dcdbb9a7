// Helpers for the fuzz targets: a scratch directory and whole files, and a
// check that stops the fuzzer on a broken invariant.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "programs/driver.h"

namespace fuzz {

#define FUZZ_CHECK(condition)                                                                 \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      std::abort();                                                                           \
    }                                                                                         \
  } while (0)

// One scratch directory for the whole fuzzing process, emptied per input
// and removed when the process ends normally (scripts/fuzz removes what a
// crash leaves: it gives each target a temporary directory of its own).
struct ScratchDir {
  std::string path;
  ScratchDir() {
    path = (std::filesystem::temp_directory_path() / "pelko-fuzz-XXXXXX").string();
    if (mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

inline const std::string& scratch() {
  static const ScratchDir dir;
  return dir.path;
}

inline void clear_scratch() {
  for (const auto& entry : std::filesystem::directory_iterator(scratch())) std::filesystem::remove_all(entry);
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// One whole run (or, with check_only, pelko-check) on the base in `dir`,
// with a fixed clock and captured streams: its exit code.
inline int run_pelko(const std::string& dir, const std::string& command_line, bool check_only) {
  pelko::RunInput input;
  input.command_line = command_line;
  input.root_dir = dir;
  input.work_dir = dir;
  input.clock = pelko::ClockReading{};
  input.check_only = check_only;
  pelko::StandardStreams streams = pelko::captured_streams();
  return pelko::run_program(input, streams);
}

}  // namespace fuzz
