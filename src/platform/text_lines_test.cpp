#include "platform/text_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/error_numbers.h"
#include "testing/scratch.h"

namespace pelko {
namespace {

using testing::ScratchDir;

// Every line of `bytes` read as a text file, or the error number.
std::vector<std::string> lines_of(const std::string& bytes, int* error = nullptr) {
  ScratchDir dir;
  testing::write_file(dir / "T.TXT", bytes);
  FileSystemView view = make_file_system_view(dir.path, dir.path);
  File file;
  EXPECT_EQ(open_for_reading(view, "T.TXT", &file).error, 0);
  TextLineReader reader = make_text_line_reader(file);
  std::vector<std::string> lines;
  std::string line;
  bool has_line = false;
  for (;;) {
    int e = read_text_line(reader, &line, &has_line).error;
    if (error) *error = e;
    if (e != 0 || !has_line) break;
    lines.push_back(line);
  }
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextLines, LineEndsNulsAndCtrlZ) {
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"A\rB\r", {"A", "B"}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\n", {"A"}},
      {"A\rB", {"A", "B"}},      // a last line without CR
      {"A\nB\nC", {"A\nB\nC"}},  // LF-only: one line
      {"A\n\rB\r", {"A\n\rB"}},  // a CR right behind a LF stays
      {"A\n\r\rB", {"A\n\r", "B"}},
      {"\r\r\n\r", {"", "", ""}},
      {"\r\n\n", {"", "\n"}},                    // only the first LF belongs to the line end
      {std::string("A\r\0\nB", 5), {"A", "B"}},  // CR, NUL, LF is one line end
      {std::string("A\0B\r\0", 6), {"AB"}},
      {std::string("\0\0", 2), {}},
      {"A\rB\x1A"
       "C\rD\r",
       {"A", "B"}},  // Ctrl-Z ends the file
      {"\x1A"
       "A\r",
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines_of(c.bytes), c.lines) << ::testing::PrintToString(c.bytes);
}

TEST(TextLines, LinesLongerThanTheTextLimitAreOutOfStringSpace) {
  int error = 0;
  Lines ok = lines_of(std::string(kMaxTextLine, 'x') + "\r" + std::string(100000, 'y') + "\r", &error);
  EXPECT_EQ(error, kOutOfStringSpace);
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].size(), kMaxTextLine);
}

TEST(TextLines, ReadsAcrossBlockBoundaries) {
  std::string bytes;
  Lines expected;
  for (int i = 0; i < 30000; ++i) {
    expected.push_back("line " + std::to_string(i));
    bytes += expected.back() + "\r\n";
  }
  EXPECT_EQ(lines_of(bytes), expected);
}

}  // namespace
}  // namespace pelko
