// The status screen of whole runs: the model cell by cell, and what a
// terminal shows of it.
#include "display/status_screen.h"

#include <gtest/gtest.h>

#include "platform/error_numbers.h"
#include "platform/terminal.h"
#include "programs/driver.h"
#include "testing/base_fixture.h"
#include "testing/scratch.h"
#include "testing/vt_screen.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::run_whole;
using testing::ScratchDir;

using testing::kNul;
// The colour of a cell that nothing was painted on. Cells are compared by byte and colour, so a
// blank in another colour counts as a difference.
constexpr int kGrey = 7;

// Paints `text` into the expected screen, cell by cell.
void paint(Console& c, int row, int column, const std::string& text, int colour) {
  // Rows and columns count from 1, so "PELKO v1.10" at column 1 covers columns 1 to 11. The casts
  // keep bytes from 0x80 up, such as the rule's 0xCD, from turning negative where char is signed.
  for (std::size_t i = 0; i < text.size(); ++i)
    cell_at(c, row, column + static_cast<int>(i)) =
        Cell{static_cast<unsigned char>(text[i]), static_cast<unsigned char>(colour)};
}

// The fixed parts of the screen after a run started on 5 March 1998 at 9:07.
Console fixed_screen() {
  // Tests paint their own text over this picture, and a later paint replaces both the byte and the
  // colour of the cells it covers.
  Console c;
  for (Cell& cell : c.cells) cell = Cell{' ', kGrey};
  paint(c, 1, 1, "PELKO v1.10", kCyan);
  paint(c, 1, 26, "TBBS Internet PELKO", kYellow);
  // The day is padded to two places, so the date has 11 characters and fills columns 69 to 79. The
  // time below it has 8 from column 72 and ends at the same column.
  paint(c, 1, 69, " 5-Mar-1998", kCyan);
  paint(c, 2, 24, kCreditLine, kYellow);
  paint(c, 2, 72, " 9:07 am", kCyan);
  paint(c, 5, 11, "Msg No:", kBrightWhite);
  paint(c, 6, 15, "To:", kBrightWhite);
  paint(c, 7, 13, "From:", kBrightWhite);
  paint(c, 8, 13, "Subj:", kBrightWhite);
  paint(c, 10, 33, "- Message Size -", kBrightWhite);
  paint(c, 11, 29, "Old:", kBrightWhite);
  paint(c, 11, 42, "New:", kBrightWhite);
  // 0xCD is the double horizontal line of code page 437, here across the full width of row 24.
  paint(c, 24, 1, std::string(80, '\xCD'), kCyan);
  return c;
}

void expect_same_screen(const Console& actual, const Console& expected) {
  for (int r = 1; r <= kScreenRows; ++r)
    for (int col = 1; col <= kScreenColumns; ++col) {
      // EXPECT rather than ASSERT lets one run list every differing cell. The casts to int print
      // byte and colour as numbers, not as characters.
      const Cell& a = cell_at(actual, r, col);
      const Cell& e = cell_at(expected, r, col);
      EXPECT_TRUE(a == e) << "row " << r << " column " << col << ": byte " << int(a.byte) << " colour " << int(a.colour)
                          << ", expected byte " << int(e.byte) << " colour " << int(e.colour);
    }
}

std::vector<testing::FixtureMessage> two_messages() {
  // Message 123 has a sender of more than 30 characters and a subject of more than 40, so anything
  // it left behind the shorter fields of message 124 would show on the final screen.
  return {{.number = 123,
           .from = "A sender whose name is longer than thirty",
           .subject = "A subject of forty characters and more, cut",
           .text = "Path: a!b\rSubject: hi\r\rBody" + kNul},
          {.number = 124, .from = "Bob", .to = "Carl", .subject = "Short", .text = "From: Bob\r\rHi" + kNul}};
}

TEST(StatusScreen, TheFinalScreenOfARunCellByCell) {
  ScratchDir dir;
  testing::write_base(dir.path, two_messages());
  auto run = run_whole("pelko.cfg", dir.path);
  ASSERT_EQ(run.exit_code, kExitNormal);

  Console expected = fixed_screen();
  // The last chosen message, beside the new size of the last rewritten one.
  paint(expected, 5, 19, "  124", kCyan);
  // The blanks fill the name fields to 30 cells (4 + 26, 3 + 27) and the subject to 40 (5 + 35).
  // They are cyan, so they differ from cells that were never written.
  paint(expected, 6, 19, "Carl" + std::string(26, ' '), kCyan);
  paint(expected, 7, 19, "Bob" + std::string(27, ' '), kCyan);
  paint(expected, 8, 19, "Short" + std::string(35, ' '), kCyan);
  // Message 124 is 14 bytes: 9 for "From: Bob", two CRs, "Hi" and the NUL. It loses nothing, so
  // the new size below is still that of message 123: 28 bytes, less 10 for the Path: line and its
  // CR, plus 7 written by the squeeze, makes 25.
  paint(expected, 11, 34, "   14", kCyan);
  paint(expected, 11, 47, "   25", kCyan);
  // The count is of rewritten messages, not of chosen ones. The 20 characters and 60 blanks fill
  // the whole row.
  paint(expected, 25, 1, "Processed 1 Messages" + std::string(60, ' '), kCyan);
  expect_same_screen(run.screen, expected);
}

TEST(StatusScreen, ARunThatChoosesNothingLeavesTheFieldsBlank) {
  ScratchDir dir;
  // The only message lies on board 3 and is not chosen, so the labels stand with grey, unpainted
  // cells behind them.
  testing::write_base(dir.path, {{.board = 3, .text = "Path: x\r\rlocal" + kNul}});
  auto run = run_whole("pelko.cfg", dir.path);
  ASSERT_EQ(run.exit_code, kExitNormal);
  Console expected = fixed_screen();
  paint(expected, 25, 1, "Processed 0 Messages" + std::string(60, ' '), kCyan);
  expect_same_screen(run.screen, expected);
}

TEST(StatusScreen, TheRangeLineDoesNotFitBehindTheCreditLine) {
  ScratchDir dir;
  // 99 lies above the range of 1 to 63, so the run stops with its labels already drawn.
  testing::write_file(dir / "PELKO.CFG", "INTERNET_BOARD_NUM 99\r\n");
  auto run = run_whole("pelko.cfg", dir.path);
  ASSERT_EQ(run.exit_code, kExitStop);
  Console expected = fixed_screen();
  paint(expected, 3, 1, "Internet_Board_Num should have a range of 1 to 63", kYellow);
  // The report: two line ends (the stop's own and the error stop's), then its
  // line on row 6, over the label.
  ASSERT_EQ(run.streams.out.substr(0, 4), "\r\n\r\n");
  // The 6 taken off are the 4 bytes of line ends in front and the 2 bytes that close the stream.
  // What lies between must stand on the screen unchanged.
  const std::string report = run.streams.out.substr(4, run.streams.out.size() - 6);
  paint(expected, 6, 1, report, kYellow);
  expect_same_screen(run.screen, expected);
}

TEST(StatusScreen, TheClockIsReadOnceAndRounded) {
  ScratchDir dir;
  testing::write_base(dir.path, {});
  ClockReading clock = testing::fixed_clock();
  // 23:59:59.700 rounds up to 0:00, but the date stays at 5 March: the rounding does not carry
  // into the day. Screen and log must both show this same pair.
  clock.hour = 23;
  clock.minute = 59;
  clock.second = 59;
  clock.millisecond = 700;
  auto run = run_whole("pelko.cfg", dir.path, "", captured_streams(), clock);
  // Offsets into the row count from 0, so 71 is column 72, where fixed_screen has the time, and 68
  // is column 69, where it has the date.
  EXPECT_EQ(row_bytes(run.screen, 2).substr(71, 8), " 0:00 am");
  EXPECT_EQ(row_bytes(run.screen, 1).substr(68, 11), " 5-Mar-1998");
  EXPECT_EQ(testing::read_file(dir / "PELKO.LOG").substr(0, 44), "PELKO v1.10 run on  5-Mar-1998 at  0:00 am\r\n");
}

// What a terminal shows after the run: the model's final picture, glyph by
// glyph, with nothing of the messages' own bytes let through.
void expect_terminal_shows(const std::string& sent, const Console& model, int rows = 25) {
  // Only glyphs are compared here, not colours. The model holds code page 437 bytes, so each goes
  // through cp437_glyph before it is set against what the terminal shows.
  testing::VtScreen vt;
  vt.feed(sent);
  EXPECT_EQ(vt.foreign, 0) << vt.foreign_seen;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      EXPECT_EQ(vt.at(r, c), cp437_glyph(cell_at(model, r, c).byte)) << "row " << r << " column " << c;
}

TEST(StatusScreen, OnATerminalControlBytesOfASubjectStayInTheirCells) {
  ScratchDir dir;
  // The literal is split after \x9b and after the last \x1b because the 5 and the c that follow
  // are hex digits and would be read into the escape. The 36 bytes fit the 40 cells of the
  // subject, so none is cut off.
  const std::string hostile =
      "\x1b]0;owned\x07\x1b[2J\x1b[31mX\r\n\x0c\x1b[?1049h\x9b"
      "5n\x1b"
      "c";
  testing::write_base(dir.path, {{.number = 9, .subject = hostile, .text = "Path: a\rB: c\r\rbody" + kNul}});
  auto run = run_whole("pelko.cfg", dir.path, "", captured_streams(false, true));
  ASSERT_EQ(run.exit_code, kExitNormal);
  const std::string& sent = run.streams.out;
  expect_terminal_shows(sent, run.screen);
  // The raw bytes are searched as well, since a bell or a window title changes no cell that a
  // comparison of pictures could notice.
  EXPECT_EQ(sent.find("\x07"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b]"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[?1049"), std::string::npos);
  EXPECT_EQ(sent.find("\x9b"), std::string::npos);
  EXPECT_EQ(sent.substr(sent.size() - 2), "\r\n") << "the cursor ends below the screen";
}

TEST(StatusScreen, OnATerminalTheReportAndThePromptStandOverTheScreen) {
  ScratchDir dir;
  testing::write_base(dir.path, {});
  // The keyword file goes after the base is written, so its absence is what ends the run.
  std::remove((dir / "PELKO.DAT").c_str());
  auto run = run_whole("pelko.cfg", dir.path, "", captured_streams(true, true));
  ASSERT_EQ(run.exit_code, kFileNotFound);
  EXPECT_EQ(run.streams.key_waits, 1);
  expect_terminal_shows(run.streams.out, run.screen);
  EXPECT_EQ(row_bytes(run.screen, 3).substr(0, 40), "File not found in module PELKO    at add");
  EXPECT_EQ(row_bytes(run.screen, 5).substr(0, 31), "Hit any key to return to system");
  // The whole stream is compared, so this line must be the only one on standard error.
  EXPECT_EQ(run.streams.err,
            "pelko: opening .\\PELKO.DAT (" + dir / "PELKO.DAT" + "): " + testing::missing_file_reason() + "\n")
      << "below the screen, once it is finished";
}

TEST(StatusScreen, RedirectedTheReportIsRawBytesAndLinesGoToStandardError) {
  ScratchDir dir;
  testing::write_file(dir / "PELKO.CFG", "INTERNET_BOARD_NUM 0\r\n");
  auto run = run_whole("pelko.cfg", dir.path);
  // With no terminal the range line goes to standard error instead of row 3, without the program's
  // name and ahead of the line that has it.
  EXPECT_EQ(run.streams.err,
            "Internet_Board_Num should have a range of 1 to 63\npelko: INTERNET_BOARD_NUM \"0\" in pelko.cfg (" +
                dir / "PELKO.CFG" + ") reads as 0, which is not a board number\n");
  EXPECT_EQ(run.streams.out.substr(0, 25), "\r\n\r\nSTOP in module PELKO ");
  EXPECT_EQ(run.streams.out.find('\x1b'), std::string::npos);
}

TEST(StatusScreen, BeforeTheScreenIsDrawnATerminalGetsAPlainStream) {
  ScratchDir dir;
  // An empty command line ends in the usage text before there is a screen, so even a terminal must
  // get no escape sequence.
  auto run = run_whole("", dir.path, "", captured_streams(false, true));
  EXPECT_EQ(run.exit_code, kExitStop);
  EXPECT_EQ(run.streams.out.substr(0, 66), "Usage: PELKO xxx\r\n       Where xxx = the name of the config file\r\n");
  EXPECT_EQ(run.streams.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.streams.err, "");
}

}  // namespace
}  // namespace pelko
