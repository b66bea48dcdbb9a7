/*
 * Checks how settings lines become a Configuration, at two levels. The apply helper feeds single
 * lines to apply_configuration_line, so its tests see raw values, before directories lose their
 * leading blanks and gain a closing backslash. read_config_file writes bytes to a scratch
 * directory and runs read_configuration on them, catching RunEnd so that a test can compare the
 * error number, console text and closing lines of a stopped run with those of a normal one.
 */
#include "run/config.h"

#include <gtest/gtest.h>

#include "platform/error_numbers.h"
#include "run/error_stop.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

// The configuration after applying `lines` one by one, as read_configuration
// does before its checks.
Configuration apply(std::initializer_list<std::string> lines) {
  Configuration c;
  int error = 0;
  // A line sets error only when its number fails, and a later good line does not clear it, so one
  // check after the loop covers them all.
  for (const std::string& line : lines) apply_configuration_line(line, &c, &error);
  EXPECT_EQ(error, 0);
  return c;
}

TEST(Configuration, KeysAreMatchedAtTheStartInAnyCase) {
  EXPECT_EQ(apply({"MSGHDR_PATH C:\\TBBS"}).header_dir, " C:\\TBBS");
  // The blanks around the line go, but the four between key and value stay: only
  // read_configuration trims those.
  EXPECT_EQ(apply({"   msghdr_path    c:\\tbbs\\   "}).header_dir, "    C:\\TBBS\\");
  EXPECT_EQ(apply({"MSGHDR_PATHS X"}).header_dir, "S X");
  EXPECT_EQ(apply({"MSGHDR_PATH\tC:\\TBBS"}).header_dir, "\tC:\\TBBS");
  EXPECT_EQ(apply({"MSGHDR_PATH=C:\\TBBS"}).header_dir, "=C:\\TBBS");
  EXPECT_EQ(apply({"MSGHDR_PATH A", "MSGHDR_PATH"}).header_dir, " A");  // a key alone is ignored
  EXPECT_EQ(apply({"KEYWORD_PATH A", "KEYWORD_PATH B"}).strip_dir, " B");
  EXPECT_EQ(apply({"   ;KEYWORD_PATH D:\\X"}).strip_dir, "");
  EXPECT_EQ(apply({"MSGTXT_PATH T", "LOGFILE_PATH L", "WHATEVER"}).text_dir, " T");
  EXPECT_EQ(apply({"LOGFILE_PATH L"}).log_dir, " L");
  EXPECT_EQ(apply({"INTERNET_BOARD_NUM 7"}).internet_board, 7);
  EXPECT_EQ(apply({"internet_board_num &h3f"}).internet_board, 63);
  EXPECT_EQ(apply({"INTERNET_BOARD_NUMBER 7"}).internet_board, 0);  // value text «BER 7»
}

TEST(Configuration, NumberErrorsAreReported) {
  Configuration c;
  int error = 0;
  apply_configuration_line("INTERNET_BOARD_NUM 32768", &c, &error);
  EXPECT_EQ(error, kOverflow);
  // Reset because a line without a number error leaves the old value standing, and kOverflow would
  // carry over.
  error = 0;
  apply_configuration_line("INTERNET_BOARD_NUM 5.5%", &c, &error);
  EXPECT_EQ(error, kTypeMismatch);
}

// read_configuration on a file of `bytes`, with the run's end if it stopped.
struct ReadResult {
  Configuration config;
  int error = -1;  // -1: returned normally; 0: the stop
  std::string console;
  std::vector<std::string> closing_lines;
};

ReadResult read_config_file(const std::string& bytes) {
  testing::ScratchDir dir;
  testing::write_file(dir / "PELKO.CFG", bytes);
  StandardStreams streams = captured_streams();
  RunState run;
  run.file_system = make_file_system_view(dir.path, dir.path);
  run.streams = &streams;
  run.config_name = run.config_name_written = "PELKO.CFG";
  ReadResult result;
  try {
    read_configuration(run);
  } catch (const RunEnd& end) {
    result.error = end.error_number;
  }
  // Copied after the catch, so a stopped run shows its configuration as far as it was read.
  result.config = run.config;
  result.console = streams.err;
  result.closing_lines = run.report.closing_lines;
  return result;
}

TEST(Configuration, DirectoriesAreNormalisedAfterTheBoardNumberIsChecked) {
  ReadResult r = read_config_file(
      "; PELKO settings\r\n"
      "MSGHDR_PATH C:\\TBBS\r\n"
      "MSGTXT_PATH C:\r\n"
      "KEYWORD_PATH .\r\n"
      "INTERNET_BOARD_NUM 12\r\n");
  EXPECT_EQ(r.error, -1);
  EXPECT_EQ(r.config.header_dir, "C:\\TBBS\\");
  EXPECT_EQ(r.config.text_dir, "C:\\");
  EXPECT_EQ(r.config.strip_dir, ".\\");
  EXPECT_EQ(r.config.log_dir, "\\");  // no LOGFILE_PATH: the root
  EXPECT_EQ(r.config.internet_board, 12);
  EXPECT_EQ(r.console, "");
}

TEST(Configuration, BoardNumberOutsideTheRangeIsTheRangeStop) {
  // The first two inputs give no number, so the board stays 0. The fractions show the rounding at
  // both edges: 0.5 must not become 1, nor 63.5 become 63.
  for (const char* bytes : {"", "; only a comment\r", "INTERNET_BOARD_NUM 0.5\r", "INTERNET_BOARD_NUM 63.5\r",
                            "INTERNET_BOARD_NUM =5\r", "INTERNET_BOARD_NUM 64\r", "INTERNET_BOARD_NUM -1\r"}) {
    ReadResult r = read_config_file(bytes);
    EXPECT_EQ(r.error, 0) << bytes;
    EXPECT_EQ(r.console, "Internet_Board_Num should have a range of 1 to 63\n") << bytes;
    EXPECT_EQ(r.config.header_dir, "") << "not normalised in a run that stops";
  }
}

TEST(Configuration, CtrlZEndsTheFileAndLfOnlyFilesAreOneLine) {
  ReadResult z = read_config_file("INTERNET_BOARD_NUM 5\r\x1AINTERNET_BOARD_NUM 6\r");
  EXPECT_EQ(z.error, -1);
  EXPECT_EQ(z.config.internet_board, 5);

  ReadResult z2 = read_config_file("MSGHDR_PATH A\r\x1AINTERNET_BOARD_NUM 6\r");
  EXPECT_EQ(z2.error, 0);

  ReadResult lf = read_config_file("MSGHDR_PATH C:\\TBBS\nINTERNET_BOARD_NUM 5\n");
  // The header key takes the whole rest of the file as its value, so the board stays 0 and the
  // range stop comes before the one for line ends. That is also why the value has lost its leading
  // blank but has no backslash added.
  EXPECT_EQ(lf.error, 0);
  EXPECT_EQ(lf.config.header_dir, "C:\\TBBS\nINTERNET_BOARD_NUM 5\n");
}

TEST(Configuration, NumberErrorsEndTheRun) {
  EXPECT_EQ(read_config_file("INTERNET_BOARD_NUM 32768\r").error, kOverflow);
  EXPECT_EQ(read_config_file("INTERNET_BOARD_NUM 5.5%\r").error, kTypeMismatch);
  EXPECT_EQ(read_config_file("INTERNET_BOARD_NUM 5%\r").error, -1);
}

TEST(Configuration, AVeryLongLineIsOutOfStringSpace) {
  EXPECT_EQ(read_config_file("MSGHDR_PATH " + std::string(40000, 'X') + "\r").error, kOutOfStringSpace);
}

// A key a letter or two off, or cut short, and an UNDO_KEEP_RUNS that keeps
// no number of runs, would be left out in silence: each is a warning that
// names the line and what was meant. Remarks and the keys as they are spelt
// are not.
TEST(Configuration, AMisspeltKeyOrAKeepRunsOfNoRunsIsAWarning) {
  // A word of 8 letters or more that begins a key counts as cut short (INTERNET_BOARD); one of 6
  // or more may be up to two edits off (MSGHDR_PTH lacks one letter). MSGHDR_PATH alone equals its
  // key, so it gives no warning.
  const struct {
    const char* line;
    const char* told;  // in the warning; "" for none
  } cases[] = {
      {"UNDO_KEEP_RUN 3",
       "the line \"UNDO_KEEP_RUN 3\" is no setting PELKO knows, and was left out: is UNDO_KEEP_RUNS meant?"},
      {"msghdr_pth C:\\TBBS",
       "\"msghdr_pth C:\\TBBS\" is no setting PELKO knows, and was left out: is MSGHDR_PATH meant?"},
      {"KEYWORDS_PATH C:\\TBBS", "is KEYWORD_PATH meant?"},
      {"INTERNET_BOARD 12", "is INTERNET_BOARD_NUM meant?"},
      {"UNDO_KEEP_RUNS 0", "UNDO_KEEP_RUNS \"0\" is no number of runs (1 or more): the undo archive keeps every run"},
      {"UNDO_KEEP_RUNS seven", "UNDO_KEEP_RUNS \"SEVEN\" is no number of runs"},
      {"UNDO_KEEP_RUNS 7", ""},
      {"; UNDO_KEEP_RUN 3", ""},
      {"Remarks: the board of the Internet mail", ""},
      {"WHATEVER", ""},
      {"MSGHDR_PATH", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The valid board number is needed: without it the range stop would end the reading before any
    // warning is added.
    ReadResult r = read_config_file(std::string(c.line) + "\r\nINTERNET_BOARD_NUM 12\r\n");
    EXPECT_EQ(r.error, -1);
    if (*c.told == '\0') {
      // The streamed front() is evaluated only when the check fails, thus never on an empty list.
      EXPECT_TRUE(r.closing_lines.empty()) << r.closing_lines.front();
      continue;
    }
    // ASSERT leaves the test on a wrong count, so the index below cannot run past an empty list.
    ASSERT_EQ(r.closing_lines.size(), 1u);
    EXPECT_NE(r.closing_lines[0].find(c.told), std::string::npos) << r.closing_lines[0];
  }
  EXPECT_EQ(read_config_file("UNDO_KEEP_RUNS 0\r\nINTERNET_BOARD_NUM 12\r\n").config.undo_keep_runs, 0u);
}

}  // namespace
}  // namespace pelko
