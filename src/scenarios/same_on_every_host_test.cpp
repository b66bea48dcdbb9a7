// A base gives the same files and the same output on every host. With
// PELKO_SAME_OUTPUT_DIR set (scripts/windows-test sets it for each build),
// every run below keeps what it left there (the
// base's files, both streams, the exit code and the 80x25 screen, cell by
// cell), and scripts/test compares what the Linux and the Windows build
// kept, byte for byte.
//
// Only what a run decides is kept. On a terminal the frames fall by
// wall-clock time (a slower host draws more of them on the way), so for a
// terminal run the picture its frames leave on a terminal is kept, not the
// bytes that drew it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base_maker.h"
#include "testing/scratch.h"
#include "testing/vt_screen.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::read_file;

std::string screen_bytes(const Console& screen) {
  std::string bytes;
  for (const Cell& c : screen.cells) {
    bytes += static_cast<char>(c.byte);
    bytes += static_cast<char>(c.colour);
  }
  return bytes;
}

// The picture that `sent` leaves on an 80x25 terminal: each row's glyphs
// and colours, and any byte or sequence the renderer must never send.
std::string shown_picture(const std::string& sent) {
  testing::VtScreen vt;
  vt.feed(sent);
  std::string picture;
  int colour = -1;
  for (int r = 1; r <= vt.rows; ++r) {
    for (int c = 1; c <= vt.columns; ++c) {
      const std::size_t i = static_cast<std::size_t>((r - 1) * vt.columns + c - 1);
      if (vt.colour[i] != colour) picture += "{" + std::to_string(colour = vt.colour[i]) + "}";
      picture += vt.glyph[i];
    }
    picture += "\n";
  }
  return picture + "cursor " + std::to_string(vt.row) + "," + std::to_string(vt.column) + "; foreign " +
         std::to_string(vt.foreign) + " " + vt.foreign_seen + "\n";
}

void keep(const std::string& out, const std::string& name, const testing::ScratchDir& dir,
          const testing::WholeRun& run) {
  const std::string to = out + testing::kHostSeparator + name;
  testing::make_dir(to);
  for (const char* file : {"MSGHDR.BBS", "MSG.BBS", "PELKO.LOG"})
    testing::write_file(to + testing::kHostSeparator + file, read_file(dir / file));
  if (run.streams.stdout_is_terminal)
    testing::write_file(to + testing::kHostSeparator + "terminal", shown_picture(run.streams.out));
  else
    testing::write_file(to + testing::kHostSeparator + "stdout", run.streams.out);
  testing::write_file(to + testing::kHostSeparator + "stderr", run.streams.err);
  testing::write_file(to + testing::kHostSeparator + "exit", std::to_string(run.exit_code) + "\n");
  testing::write_file(to + testing::kHostSeparator + "screen", screen_bytes(run.screen));
}

TEST(SameOnEveryHost, GeneratedBasesLeaveTheseFiles) {
  const char* out = std::getenv("PELKO_SAME_OUTPUT_DIR");
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    testing::ScratchDir dir;
    mkbase::BaseShape shape;
    shape.seed = seed;
    shape.messages = 150 + 50 * static_cast<std::uint32_t>(seed);
    shape.long_share = 0.05;
    mkbase::make_base(dir.path, shape);
    // Redirected, then on a terminal over the squeezed base.
    const testing::WholeRun first = testing::run_whole("PELKO.CFG", dir.path);
    EXPECT_EQ(first.exit_code, 0) << first.streams.err;
    if (out != nullptr) keep(out, "base-" + std::to_string(seed) + "-first", dir, first);
    const testing::WholeRun second = testing::run_whole("PELKO.CFG", dir.path, "", captured_streams(true, true));
    EXPECT_EQ(second.exit_code, 0) << second.streams.err;
    testing::VtScreen terminal;
    terminal.feed(second.streams.out);
    EXPECT_EQ(terminal.foreign, 0) << terminal.foreign_seen;
    if (out != nullptr) keep(out, "base-" + std::to_string(seed) + "-second", dir, second);
  }
}

}  // namespace
}  // namespace pelko
