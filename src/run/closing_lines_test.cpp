// What a sysop sees besides the screen: the plain line that names what
// failed, the guards against the traps of a Linux host, --help and
// --version, and the summary line of a run whose screen was not seen.
#include <gtest/gtest.h>

#include <functional>

#include "platform/error_numbers.h"
#include "platform/host_commands.h"
#include "programs/driver.h"
#include "testing/base_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::ScratchDir;

using testing::kNul;
// The text is header lines ended by a CR alone, an empty line, the body and a closing NUL. Tests
// that expect a squeeze or a reached pass build their messages from it.
const std::string kSqueezable = "Path: a!b\rX-Mailer: m\rSubject: hi\r\rBody" + kNul;
// Despite its name this sets no board: a case adds its own INTERNET_BOARD_NUM line behind it, or
// leaves it out to get the missing-board stop. The CR LF at its end is what lets a further line be
// appended.
const std::string kBoard7 = "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH .\r\n";

void write_config(const ScratchDir& dir, const std::string& bytes) { testing::write_file(dir / "PELKO.CFG", bytes); }

// Each row starts from a base that works, spoils one thing and makes a whole run. The exit code
// and the last line of standard error are then compared, so a row must spoil only what it names:
// an earlier stop would hide the one it is after.
TEST(ClosingLines, EveryReportIsFollowedByALineThatNamesWhatFailedAndWhy) {
  struct Case {
    const char* name;
    // Runs after the base is written, so it can remove or replace files of that base.
    std::function<void(const ScratchDir&)> spoil;
    int exit_code;
    // A function and not a string, because the expected line holds host paths that are known only
    // once the row's scratch directory exists.
    std::function<std::string(const ScratchDir&)> line;
    // Rows that leave this out run with the lower-case name although the file is PELKO.CFG; the
    // expected lines show the name as typed and then the host path that was opened.
    std::string command_line = "pelko.cfg";
  } cases[] = {
      {"no configuration file", [](const ScratchDir&) {}, kFileNotFound,
       [](const ScratchDir& d) {
         // The name appears twice: first as the command line gave it, its case kept, then as the
         // host path that was tried.
         return "opening nocfg.cfg (" + d / "nocfg.cfg" + "): " + testing::missing_file_reason();
       },
       "nocfg.cfg"},
      {"the configuration in a missing directory", [](const ScratchDir&) {}, kPathNotFound,
       [](const ScratchDir& d) { return "opening \\NODIR\\PELKO.CFG: there is no directory " + d / "NODIR"; },
       "\\NODIR\\PELKO.CFG"},
      {"no PELKO.DAT", [](const ScratchDir& d) { std::remove((d / "PELKO.DAT").c_str()); }, kFileNotFound,
       [](const ScratchDir& d) {
         // The ".\" comes from KEYWORD_PATH: read_configuration puts a backslash behind a
         // directory that does not end with one.
         return "opening .\\PELKO.DAT (" + d / "PELKO.DAT" + "): " + testing::missing_file_reason();
       }},
      {"a log directory that is not there",
       [](const ScratchDir& d) { write_config(d, kBoard7 + "LOGFILE_PATH logs\r\nINTERNET_BOARD_NUM 7\r\n"); },
       kPathNotFound,
       [](const ScratchDir& d) { return "opening logs\\PELKO.LOG: there is no directory " + d / "logs"; }},
      {"a header directory with a bad byte",
       [](const ScratchDir& d) { write_config(d, kBoard7 + "MSGHDR_PATH=C:\\TBBS\r\nINTERNET_BOARD_NUM 7\r\n"); },
       kBadFileName,
       [](const ScratchDir&) {
         // The key is matched as a bare prefix, so everything behind MSGHDR_PATH is the value, the
         // "=" included. "=C:\TBBS" gets its closing backslash and the file name, and the name is
         // refused for the "=".
         return std::string(
             "opening =C:\\TBBS\\MSGHDR.BBS: a DOS name cannot hold control bytes or any of "
             "\" + , : ; < = > [ ] | * ?");
       }},
      {"a directory where MSG.BBS should be",
       [](const ScratchDir& d) {
         // The file has to go first, since a directory cannot be made under a name that a file
         // holds.
         std::remove((d / "MSG.BBS").c_str());
         testing::make_dir(d / "MSG.BBS");
       },
       kPathFileAccessError,
       [](const ScratchDir& d) { return "opening .\\MSG.BBS (" + d / "MSG.BBS" + "): it is a directory"; }},
      {"INTERNET_BOARD_NUM missing", [](const ScratchDir& d) { write_config(d, kBoard7); }, 1,
       [](const ScratchDir& d) { return "INTERNET_BOARD_NUM is missing in pelko.cfg (" + d / "PELKO.CFG" + ")"; }},
      {"a configuration with LF line ends",
       [](const ScratchDir& d) { write_config(d, "MSGHDR_PATH .\nINTERNET_BOARD_NUM 12\n"); }, 1,
       [](const ScratchDir& d) {
         // The whole file is one line, so MSGHDR_PATH takes all of it and the board key is never
         // seen. The range check comes before the check for LF line ends, which is why the message
         // starts with the missing board and gives the line ends as its reason.
         return "INTERNET_BOARD_NUM is missing in pelko.cfg (" + d / "PELKO.CFG" +
                "): the file has LF line ends, so it reads as one line; it must have CR LF (convert it with " +
                line_end_conversion_command(d / "PELKO.CFG") + ")";
       }},
      {"a configuration with one line ended by a LF alone",
       [](const ScratchDir& d) {
         write_config(d, "MSGHDR_PATH .\r\nMSGTXT_PATH .\nKEYWORD_PATH .\r\nLOGFILE_PATH .\r\n");
       },
       1,
       [](const ScratchDir& d) {
         // The reader sees three lines here, and only the second holds a LF. One such line among
         // several selects the wording with a line number; a file that is a single line gets the
         // general wording instead.
         return "INTERNET_BOARD_NUM is missing in pelko.cfg (" + d / "PELKO.CFG" +
                "): line 2 is ended by a LF with no CR before it, so it reads as one line with the line behind it;"
                " every line must end with CR LF (convert it with " +
                line_end_conversion_command(d / "PELKO.CFG") + ")";
       }},
      {"a configuration with LF line ends whose first line is a comment",
       [](const ScratchDir& d) { write_config(d, "; where the base lives\nMSGHDR_PATH .\nINTERNET_BOARD_NUM 12\n"); },
       1,
       [](const ScratchDir& d) {
         // The one line starts with ";" and is skipped as a comment. The LF is still noticed,
         // because apply_configuration_line looks for it before it tests for a comment.
         return "INTERNET_BOARD_NUM is missing in pelko.cfg (" + d / "PELKO.CFG" +
                "): the file has LF line ends, so it reads as one line; it must have CR LF (convert it with " +
                line_end_conversion_command(d / "PELKO.CFG") + ")";
       }},
      {"a board number out of range",
       [](const ScratchDir& d) { write_config(d, kBoard7 + "INTERNET_BOARD_NUM 6 4\r\n"); }, 1,
       [](const ScratchDir& d) {
         // Blanks inside the number are passed over, so "6 4" is read as 64, one past the highest
         // board, 63. The quoted text keeps its inner blank because only the ends are trimmed.
         return "INTERNET_BOARD_NUM \"6 4\" in pelko.cfg (" + d / "PELKO.CFG" +
                ") reads as 64, which is not a board number";
       }},
      {"a board number too large",
       [](const ScratchDir& d) { write_config(d, kBoard7 + "INTERNET_BOARD_NUM 32768\r\n"); }, kOverflow,
       [](const ScratchDir& d) {
         // 32767 is the largest signed 16-bit number. The error stops the run while the lines are
         // still being read, before the range check, and so exits with the number's own error code
         // instead of 1.
         return "INTERNET_BOARD_NUM \"32768\" in pelko.cfg (" + d / "PELKO.CFG" + ") does not fit a 16-bit number";
       }},
      {"a wrong type mark", [](const ScratchDir& d) { write_config(d, kBoard7 + "INTERNET_BOARD_NUM 5.5%\r\n"); },
       kTypeMismatch,
       [](const ScratchDir& d) {
         return "INTERNET_BOARD_NUM \"5.5%\" in pelko.cfg (" + d / "PELKO.CFG" + ") has a wrong type mark";
       }},
      {"a text offset out of reach",
       [](const ScratchDir& d) {
         // Writes the base anew with a second message. Its offset, 2^31 - 1, is one more than the
         // highest that the expected line allows.
         testing::write_base(d.path,
                             {{.number = 1, .text = kSqueezable}, {.number = 2, .text = "", .offset = 2147483647u}});
       },
       kBadRecordNumber,
       [](const ScratchDir&) {
         return std::string(
             "message 2 (header record 2) has the text offset 2147483647, beyond the 2147483646 that a "
             "text offset can reach");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    testing::write_base(dir.path, {{.number = 1, .text = kSqueezable}});
    c.spoil(dir);
    auto run = testing::run_whole(c.command_line, dir.path);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.streams.out;
    const std::string line = "pelko: " + c.line(dir) + "\n";
    // Must be an ASSERT: were the output shorter than the line, the unsigned subtraction below
    // would wrap and substr would throw instead of reporting a plain failure.
    ASSERT_GE(run.streams.err.size(), line.size()) << run.streams.err;
    EXPECT_EQ(run.streams.err.substr(run.streams.err.size() - line.size()), line) << "the last line of standard error";
  }
}

// LF line ends in the keyword file are fatal, unlike the traps of the next test. The text file
// must stay byte for byte the same, and the log must hold its heading and no entry, which shows
// that the stop comes after the log is begun but before any rewrite.
TEST(ClosingLines, PelkoDatWithLfLineEndsStopsTheRunBeforeThePass) {
  ScratchDir dir;
  testing::write_base(dir.path, {{.number = 1, .text = kSqueezable}}, "Path:\nX-Mailer:\n");
  const std::string text = testing::read_file(dir / "MSG.BBS");
  auto run = testing::run_whole("pelko.cfg", dir.path);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(testing::read_file(dir / "MSG.BBS"), text) << "nothing is marked squeezed";
  EXPECT_EQ(run.streams.err,
            "PELKO.DAT has LF line ends and must have CR LF; convert it with: " +
                line_end_conversion_command(dir / "PELKO.DAT") + "\npelko: .\\PELKO.DAT (" + dir / "PELKO.DAT" +
                ") has LF line ends, so its keywords could never match a header line: nothing was squeezed\n");
  EXPECT_EQ(run.streams.out.substr(0, 8), "\r\n\r\nSTOP");
  EXPECT_EQ(testing::read_file(dir / "PELKO.LOG"), "PELKO v1.10 run on  5-Mar-1998 at  9:07 am\r\n");
}

// These runs finish with exit code 0, and the whole of standard error is compared, not just its
// end. A row must therefore set off no other warning, and the order of its lines counts.
TEST(ClosingLines, TrapsThatDoNotStopTheRunAreToldAtItsEnd) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&)> make;
    std::function<std::string(const ScratchDir&)> lines;
  } cases[] = {
      {"files of the base created empty",
       [](const ScratchDir& d) {
         testing::make_dir(d / "empty");
         write_config(d,
                      "MSGHDR_PATH empty\r\nMSGTXT_PATH empty\r\nKEYWORD_PATH .\r\nLOGFILE_PATH .\r\n"
                      "INTERNET_BOARD_NUM 7\r\n");
       },
       [](const ScratchDir& d) {
         return "pelko: empty\\MSGHDR.BBS (" + d / "empty" + testing::kHostSeparator + "MSGHDR.BBS" +
                ") was not there: a run creates it empty; is MSGHDR_PATH right?\n"
                "pelko: empty\\MSG.BBS (" +
                d / "empty" + testing::kHostSeparator + "MSG.BBS" +
                ") was not there: a run creates it empty; is MSGTXT_PATH right?\n";
       }},
      {"keywords past the seventh",
       [](const ScratchDir& d) {
         // A message in which each of the seven drops a line.
         testing::write_base(d.path, {{.number = 1, .text = "A: a\rB: b\rC: c\rD: d\rE: e\rF: f\rG: g\r\rbody" + kNul}},
                             "A:\r\nB:\r\nC:\r\nD:\r\nE:\r\nF:\r\nG:\r\nH:\r\n\r\nI:\r\n");
       },
       [](const ScratchDir& d) {
         // Nine keywords less the seven used leaves H: and I:. The empty line between them is not
         // counted.
         return "pelko: .\\PELKO.DAT (" + d / "PELKO.DAT" + ") holds 2 keywords past the seventh, which are not used\n";
       }},
      {"byte-order marks",
       [](const ScratchDir& d) {
         // The hex escape ends at the "P" because that is no hex digit; a keyword starting with A
         // to F would be swallowed by the escape and need a split literal.
         testing::write_file(d / "PELKO.DAT", "\xEF\xBB\xBFPath:\r\n");
         write_config(d, "\xEF\xBB\xBF" + kBoard7 + "INTERNET_BOARD_NUM 7\r\n");
       },
       // Read past, so the keyword and the first key work.
       [](const ScratchDir& d) {
         return "pelko: note: pelko.cfg (" + d / "PELKO.CFG" +
                ") begins with a UTF-8 byte-order mark (EF BB BF), which was read past\n"
                "pelko: note: .\\PELKO.DAT (" +
                d / "PELKO.DAT" + ") begins with a UTF-8 byte-order mark (EF BB BF), which was read past\n";
       }},
      {"a board without messages", [](const ScratchDir& d) { write_config(d, kBoard7 + "INTERNET_BOARD_NUM 12\r\n"); },
       [](const ScratchDir&) {
         // The configuration itself is valid, 12 being within 1 to 63, so the run goes on and only
         // tells that the board has no messages.
         return std::string(
             "pelko: no header record lies on board 12 (INTERNET_BOARD_NUM): only NEWS-to-ALL messages are chosen\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    testing::write_base(dir.path, {{.number = 1, .text = kSqueezable}});
    c.make(dir);
    auto run = testing::run_whole("pelko.cfg", dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.streams.out;
    EXPECT_EQ(run.streams.err, c.lines(dir));
  }
}

TEST(ClosingLines, HelpAndVersionGoToStandardOutput) {
  for (bool check_only : {false, true}) {
    ScratchDir dir;
    for (const char* asked : {"--help", "--version"}) {
      RunInput input;
      input.command_line = asked;
      input.root_dir = input.work_dir = dir.path;
      input.check_only = check_only;
      StandardStreams streams = captured_streams(true, true);
      EXPECT_EQ(run_program(input, streams), 0);
      const std::string program = check_only ? "pelko-check" : "pelko";
      // The std::string is needed for a comparison of text; two char pointers would be compared by
      // address.
      EXPECT_EQ(streams.out, std::string(asked) == "--help" ? usage_text(check_only) : program + " 1.10\n");
      const std::string usage =
          check_only ? "Usage: pelko-check [--fields | --suggest | --write-keywords | --undo] [--format=tsv] CONFIG\n"
                     : "Usage: pelko [--undo] CONFIG\n";
      // Pins the opening words apart from usage_text, which the check above would accept whatever
      // it returned. A find result of 0 means that the output starts with them.
      EXPECT_EQ(streams.out.find(std::string(asked) == "--help" ? usage : program), 0u);
      EXPECT_EQ(streams.err, "");
      EXPECT_EQ(streams.key_waits, 0);
    }
    // The directory was left empty, so both requests work without a configuration or a base, and
    // neither begins a log.
    EXPECT_TRUE(testing::file_exists(dir.path) && !testing::file_exists(dir / "PELKO.LOG"));
  }
}

// Each row but the last fails one condition for seeing the whole screen: a terminal, not dumb, at
// least 25 rows and at least 80 columns. The 24 and 79 are one short of the limits, and 80 x 25
// just meets them, so no summary line follows.
TEST(ClosingLines, TheSummaryLineStandsInForAScreenThatWasNotSeenWhole) {
  struct Case {
    const char* name;
    bool terminal, dumb;
    int rows, columns;
    bool summary_line;
  } cases[] = {
      {"redirected", false, false, 25, 80, true}, {"TERM=dumb", true, true, 25, 80, true},
      {"24 rows", true, false, 24, 80, true},     {"79 columns", true, false, 40, 79, true},
      {"80 x 25", true, false, 25, 80, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    testing::write_base(dir.path, {{.number = 1, .text = kSqueezable}, {.number = 2, .text = kSqueezable}});
    StandardStreams streams = captured_streams(c.terminal, c.terminal);
    streams.terminal.dumb = c.dumb;
    streams.terminal.rows = c.rows;
    streams.terminal.columns = c.columns;
    auto run = testing::run_whole("pelko.cfg", dir.path, "", streams);
    ASSERT_EQ(run.exit_code, 0);
    // The two messages have the same text, so each accounts for 15 of the 30 bytes.
    const std::string line = "Processed 2 Messages, 30 bytes removed\n";
    const std::string& out = run.streams.out;
    // The size is tested first so that the unsigned subtraction cannot wrap on short output.
    const bool ends_with_line = out.size() >= line.size() && out.substr(out.size() - line.size()) == line;
    EXPECT_EQ(ends_with_line, c.summary_line) << out.substr(out.size() > 80 ? out.size() - 80 : 0);
  }
}

TEST(ClosingLines, PelkoCheckNeverWaitsForAKey) {
  ScratchDir dir;
  testing::write_base(dir.path, {});
  // Makes the run stop with an error, so the test covers a failing pelko-check and not just one
  // that ends well.
  std::remove((dir / "PELKO.DAT").c_str());
  RunInput input;
  input.command_line = "pelko.cfg";
  input.root_dir = input.work_dir = dir.path;
  input.check_only = true;
  // Both streams pose as terminals, so a count of 0 key waits does not merely come from redirected
  // streams.
  StandardStreams streams = captured_streams(true, true);
  EXPECT_EQ(run_program(input, streams), kFileNotFound);
  EXPECT_EQ(streams.key_waits, 0);
}

}  // namespace
}  // namespace pelko
