// A sysop's mistakes, each caught before it costs: pelko-check tells of it
// and says by its exit code whether a run would go through, and a run tells
// of it in the same words at its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "base_maker.h"
#include "platform/error_numbers.h"
#include "platform/host_commands.h"
#include "programs/driver.h"
#include "run/exit_codes.h"
#include "testing/base_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::kNul;
using testing::ScratchDir;

// Two Internet messages with Received:, Date: and folded lines, and a local one.
const std::vector<testing::FixtureMessage> kBase = {
    {.number = 1, .text = "Path: a!b\rReceived: from x\r   by y\rDate: Mon\rSubject: one\r\rBody" + kNul},
    {.number = 2, .text = "Received: from z\rReceived: from w\rDate: Tue\r\rBody two" + kNul},
    {.number = 3, .board = 3, .text = "Local\r" + kNul},
};
// CR LF ends belong to these bytes: the same two keywords with LF alone make both programs stop,
// as a case below shows.
const std::string kKeywords = "Path:\r\nReceived:\r\n";
// It names no INTERNET_BOARD_NUM, so that each case that builds on it adds the board line it wants
// to try. The paths are ".", so the base, the keywords and the log all lie in the scratch
// directory.
const std::string kConfig = "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH .\r\n";

// Compares two pictures of a directory, each a map from file name to bytes, and returns the names
// that are new, rewritten or gone. Bytes are compared, so a file rewritten with the same content
// does not count as changed.
std::set<std::string> changed(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after) {
  std::set<std::string> names;
  // The count() test must come first: at() throws for a name that was not there before.
  for (const auto& [name, bytes] : after)
    if (!before.count(name) || before.at(name) != bytes) names.insert(name);
  // The loop above walks only the files that are there now, so a deleted file has to be looked for
  // from the other side.
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) names.insert(name);
  return names;
}

// The closing lines of a run or a check, without the program's name.
std::vector<std::string> lines_of(const std::string& err, const std::string& program) {
  std::vector<std::string> lines;
  const std::string prefix = program + ": ";
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = err.find('\n', at);
    // For a last line with no '\n', end is npos and the length is huge; substr cuts it to what is
    // left.
    const std::string line = err.substr(at, end - at);
    // The prefix has to stand at the very start and includes ": ", so asking for "pelko" does not
    // also pick up the lines of "pelko-check".
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    // npos + 1 would wrap round to 0 and read the same text for ever, so a last line without an
    // end jumps to the size instead.
    at = end == std::string::npos ? err.size() : end + 1;
  }
  return lines;
}

testing::WholeRun run_check(const std::string& dir, const std::string& command_line = "PELKO.CFG") {
  return testing::check_whole(command_line, dir);
}

const std::set<std::string> kSqueezed = {"MSG.BBS", "PELKO.LOG", "PELKO.UND"};

// ASCII text as UTF-16, low byte first, with its byte-order mark.
std::string utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  // The braces make a string of two characters, the letter and a NUL: "P" becomes 50 00. This
  // holds for ASCII only, since the high byte is always 0.
  for (char c : text) out += std::string{c, '\0'};
  return out;
}

// Each case lays the same base in a directory of its own, makes one mistake in it, then lets
// pelko-check and a run meet it in turn. Both must tell the expected line, and the files changed
// must be exactly those listed. A new case needs only a row in the table.
TEST(SysopMistakes, EachIsToldBeforeTheRunAndAfterItInTheSameWords) {
  struct Case {
    const char* name;
    std::function<void(const ScratchDir&)> make;
    // The two codes part only where the check warns: it then ends with kExitWarnings while the run
    // goes through with kExitNormal. Where a run would stop, the check ends with that run's own
    // code.
    int check_exit, run_exit;
    // The line both tell (a part of it where the rest names scratch paths); "" for none.
    std::function<std::string(const ScratchDir&)> line;
    std::set<std::string> run_changes;  // the files the run changes (pelko-check changes none)
  } cases[] = {
      {"no mistake", [](const ScratchDir&) {}, kExitNormal, kExitNormal, nullptr, kSqueezed},
      {"keywords in the wrong letter case",
       [](const ScratchDir& d) { testing::write_file(d / "PELKO.DAT", "path:\r\nreceived:\r\n"); }, kExitWarnings,
       kExitNormal,
       [](const ScratchDir&) {
         // The counts fit message 1 alone: it has one Received: line, message 2 has two. Message 2
         // has no folded line either, so with these keywords it has nothing to lose.
         return std::string(
             "keyword \"received:\" of .\\PELKO.DAT drops no header line of the 1 message a run works on; "
             "\"Received:\", in another letter case, begins 1 of their lines: keywords are compared with their "
             "letter case");
       },
       // Only the folded line goes, but both messages are marked squeezed.
       kSqueezed},
      {"a misspelt keyword",
       [](const ScratchDir& d) { testing::write_file(d / "PELKO.DAT", "Path:\r\nRecieved:\r\n"); }, kExitWarnings,
       kExitNormal,
       [](const ScratchDir&) {
         // "Path:" is still spelt right and drops a line of message 1; only the second keyword is
         // at fault, so only that one may be told of.
         return std::string(
             "keyword \"Recieved:\" of .\\PELKO.DAT drops no header line of the 1 message a run works on; "
             "\"Received:\", a letter or two off it, begins 1 of their lines: is it spelt as the messages spell it?");
       },
       kSqueezed},
      {"PELKO.DAT saved as PELKO.DAT.txt",
       [](const ScratchDir& d) {
         testing::write_file(d / "PELKO.DAT.txt", "Path:\r\n");
         // The right name has to go as well: with PELKO.DAT still there the run would read it and
         // never look for the .txt.
         std::remove((d / "PELKO.DAT").c_str());
       },
       kFileNotFound, kFileNotFound,
       [](const ScratchDir& d) {
         // The line holds the scratch directory's path, which differs from case to case; that is
         // why the table keeps functions that build the line and not plain strings.
         return ".\\PELKO.DAT is not there, but " + d / "PELKO.DAT.txt" +
                " is: a text file saved as PELKO.DAT (Windows hides its .txt); rename it PELKO.DAT";
       },
       std::set<std::string>{"PELKO.LOG"}},
      // A keyword that drops nothing harms nothing: a note, and a night that goes on.
      {"a keyword for a field the messages do not carry",
       [](const ScratchDir& d) { testing::write_file(d / "PELKO.DAT", "Path:\r\nReceived:\r\nX-Newsreader:\r\n"); },
       kExitNormal, kExitNormal,
       [](const ScratchDir&) {
         // Here both messages count, since "Received:" drops lines of each. The "note: " at the
         // front is part of what is compared: it marks a line that leaves the check's exit code at
         // 0.
         return std::string(
             "note: keyword \"X-Newsreader:\" of .\\PELKO.DAT drops no header line of the 2 messages a "
             "run works on (none of them has that field)");
       },
       kSqueezed},
      {"a keyword that drops a reader's field",
       [](const ScratchDir& d) { testing::write_file(d / "PELKO.DAT", "Path:\r\nReceived:\r\nD\r\n"); }, kExitWarnings,
       kExitNormal,
       [](const ScratchDir&) {
         // A keyword matches whatever line it begins, so the single letter "D" takes "Date: Mon"
         // and "Date: Tue" along.
         return std::string("keyword \"D\" of .\\PELKO.DAT drops the Date: lines, which a reader needs");
       },
       kSqueezed},
      {"a wrong INTERNET_BOARD_NUM",
       [](const ScratchDir& d) { testing::write_file(d / "PELKO.CFG", kConfig + "INTERNET_BOARD_NUM 9\r\n"); },
       kExitWarnings,
       kExitNormal,
       [](const ScratchDir&) {
         // The base has messages on boards 7 and 3 but none on 9, so nothing is chosen: the log
         // alone changes and no undo archive appears.
         return std::string(
             "no header record lies on board 9 (INTERNET_BOARD_NUM): only NEWS-to-ALL messages are chosen");
       },
       {"PELKO.LOG"}},
      {"a base file that is not there",
       [](const ScratchDir& d) { std::filesystem::remove(d / "MSGHDR.BBS"); },
       kExitWarnings,
       kExitNormal,
       [](const ScratchDir& d) {
         // The file is removed before the first picture of the directory is taken, so the empty
         // one that the run creates shows up as a new name in the list of changes.
         return ".\\MSGHDR.BBS (" + d / "MSGHDR.BBS" + ") was not there: a run creates it empty; is MSGHDR_PATH right?";
       },
       {"MSGHDR.BBS", "PELKO.LOG"}},
      {"a configuration with LF line ends whose first line is a comment",
       [](const ScratchDir& d) {
         // Read as one line, the whole file is the comment that its first line begins, so the
         // board set at its end is never seen. That is why the complaint is of a missing
         // INTERNET_BOARD_NUM.
         testing::write_file(d / "PELKO.CFG", "; the base\nMSGHDR_PATH .\nMSGTXT_PATH .\nINTERNET_BOARD_NUM 7\n");
       },
       kExitStop,
       kExitStop,
       [](const ScratchDir& d) {
         return "INTERNET_BOARD_NUM is missing in PELKO.CFG (" + d / "PELKO.CFG" +
                "): the file has LF line ends, so it reads as one line; it must have CR LF (convert it with " +
                line_end_conversion_command(d / "PELKO.CFG") + ")";
       },
       {}},
      {"a PELKO.DAT with LF line ends",
       [](const ScratchDir& d) { testing::write_file(d / "PELKO.DAT", "Path:\nReceived:\n"); },
       kExitStop,
       kExitStop,
       [](const ScratchDir& d) {
         // The expected text ends at the colon: what follows it is left out, because a line counts
         // as told when it begins with this text.
         return ".\\PELKO.DAT (" + d / "PELKO.DAT" +
                ") has LF line ends, so its keywords could never match a header line: ";
       },
       {"PELKO.LOG"}},  // the banner only
      {"a directory saved as UTF-8",
       [](const ScratchDir& d) {
         testing::make_dir(d / "B\x8eSE");  // the directory, as code page 437 names it
         // C3 84 is the letter in UTF-8. Read in code page 437 the same two bytes are U+251C and
         // U+00E4, which is how the name appears in the expected line; neither reading gives the
         // single byte 8E of the directory made above.
         testing::write_file(d / "PELKO.CFG",
                             "MSGHDR_PATH B\xc3\x84SE\r\nMSGTXT_PATH B\xc3\x84SE\r\nKEYWORD_PATH .\r\n"
                             "LOGFILE_PATH .\r\nINTERNET_BOARD_NUM 7\r\n");
       },
       kPathNotFound,
       kPathNotFound,
       [](const ScratchDir&) {
         // (On Linux the directory's name is the byte 0x8E, as DOS wrote it,
         // which the file saved in code page 437 names; on Windows the
         // test's name reads as Windows-1252's "\u017d", which neither does.)
         return std::string(
                    "MSGHDR_PATH, MSGTXT_PATH \"B\u251c\u00e4SE\\\" names no directory, read in code page 437 or as "
                    "UTF-8 (\"B\u00c4SE\\\"), the two readings PELKO looks for") +
#ifdef _WIN32
                "";
#else
                "; saved in code page 437 (the name then the bytes 42 8E 53 45 5C) it names the directory that is "
                "there";
#endif
       },
       {"PELKO.LOG"}},  // the banner only
      {"a directory saved as Windows-1252 (an editor's ANSI)",
       [](const ScratchDir& d) {
         std::filesystem::create_directories(std::filesystem::path(d.path) / std::filesystem::path(u8"B\u00c4SE"));
         // C4 is the letter in Windows-1252 but the line-drawing U+2500 in code page 437. It is no
         // UTF-8 either, as the "S" after it cannot continue a sequence, so the expected line
         // gives one reading that was tried and not two.
         testing::write_file(d / "PELKO.CFG",
                             "MSGHDR_PATH B\xc4SE\r\nMSGTXT_PATH B\xc4SE\r\nKEYWORD_PATH .\r\n"
                             "LOGFILE_PATH .\r\nINTERNET_BOARD_NUM 7\r\n");
       },
       kPathNotFound,
       kPathNotFound,
       [](const ScratchDir&) {
         return std::string(
             "MSGHDR_PATH, MSGTXT_PATH \"B\u2500SE\\\" names no directory: its bytes read as Windows-1252 "
             "\"B\u00c4SE\\\", which PELKO does not read PELKO.CFG in; saved as UTF-8 (Notepad's \"UTF-8\") it names "
             "the directory that is there");
       },
       {"PELKO.LOG"}},  // the banner only
      {"an empty PELKO.DAT", [](const ScratchDir& d) { testing::write_file(d / "PELKO.DAT", ""); }, kExitWarnings,
       kExitNormal,
       [](const ScratchDir& d) {
         // An empty list is only a warning and the run goes through, unlike a list that is not
         // there, which stops it with kFileNotFound.
         return ".\\PELKO.DAT (" + d / "PELKO.DAT" +
                ") holds no keyword: a run drops only the folded continuation lines, and marks each message it "
                "squeezes so that no later run, with keywords, takes it again";
       },
       kSqueezed},  // message 1's folded line
      {"INTERNET_BOARD_NUM naming a board of local messages",
       [](const ScratchDir& d) {
         // This replaces the usual base. The indented FILES= and BUFFERS= lines look like folded
         // header lines, and no keyword matches anything here, so they are what the run takes out
         // of message 11: the harm that the warning is about.
         testing::write_base(d.path,
                             {{.number = 11, .text = "My CONFIG.SYS:\r   FILES=30\r   BUFFERS=20\r\rWhat now?" + kNul},
                              {.number = 12, .text = "Hello all\r\rBody" + kNul}},
                             kKeywords);
       },
       kExitWarnings, kExitNormal,
       [](const ScratchDir&) {
         return std::string(
             "of the 2 messages on board 7 (INTERNET_BOARD_NUM) that a run works on, 2 begin with no Internet "
             "header field");
       },
       kSqueezed},
      {"a header file with no record",
       [](const ScratchDir& d) { testing::write_file(d / "MSGHDR.BBS", ""); },
       kExitWarnings,
       kExitNormal,
       [](const ScratchDir& d) {
         // The file is there, though empty, so the run has nothing to create: unlike the case of
         // the missing file, MSGHDR.BBS is not among the changes.
         return ".\\MSGHDR.BBS (" + d / "MSGHDR.BBS" +
                ") holds no header record: a run changes nothing; is MSGHDR_PATH right?";
       },
       {"PELKO.LOG"}},
      {"a PELKO.DAT with a UTF-8 byte-order mark",
       [](const ScratchDir& d) { testing::write_file(d / "PELKO.DAT", "\xEF\xBB\xBF" + kKeywords); }, kExitNormal,
       kExitNormal,
       [](const ScratchDir& d) {
         // Were the mark not read past, it would become part of the first keyword, and "Path:"
         // would match no line.
         return "note: .\\PELKO.DAT (" + d / "PELKO.DAT" +
                ") begins with a UTF-8 byte-order mark (EF BB BF), which was read past";
       },
       kSqueezed},
      {"a PELKO.DAT in UTF-16, as PowerShell's > writes it",
       [](const ScratchDir& d) { testing::write_file(d / "PELKO.DAT", utf16(kKeywords)); },
       kExitStop,
       kExitStop,
       [](const ScratchDir& d) {
         return ".\\PELKO.DAT (" + d / "PELKO.DAT" +
                ") is in UTF-16 (as PowerShell's \">\" writes it), so its keywords could never match a header line: ";
       },
       {"PELKO.LOG"}},  // the banner only
      {"a PELKO.DAT in UTF-16 with no byte-order mark",
       [](const ScratchDir& d) { testing::write_file(d / "PELKO.DAT", utf16(kKeywords).substr(2)); },
       kExitStop,
       kExitStop,
       [](const ScratchDir& d) {
         // substr(2) took off the two bytes of the mark, so UTF-16 has to be recognised by the
         // text itself.
         return ".\\PELKO.DAT (" + d / "PELKO.DAT" + ") is in UTF-16 (as PowerShell's \">\" writes it)";
       },
       {"PELKO.LOG"}},
      {"a configuration with a UTF-8 byte-order mark",
       [](const ScratchDir& d) {
         testing::write_file(d / "PELKO.CFG", "\xEF\xBB\xBF" + kConfig + "INTERNET_BOARD_NUM 7\r\n");
       },
       kExitNormal, kExitNormal,
       [](const ScratchDir& d) {
         return "note: PELKO.CFG (" + d / "PELKO.CFG" +
                ") begins with a UTF-8 byte-order mark (EF BB BF), which was read past";
       },
       kSqueezed},
      {"a configuration in UTF-16",
       [](const ScratchDir& d) { testing::write_file(d / "PELKO.CFG", utf16(kConfig + "INTERNET_BOARD_NUM 7\r\n")); },
       kExitWarnings, kExitNormal,
       [](const ScratchDir& d) {
         // A configuration in UTF-16 is read all the same and costs a warning, while a keyword
         // list in UTF-16 stops the run.
         return "PELKO.CFG (" + d / "PELKO.CFG" + ") is in UTF-16: it was read with the NULs of its letters dropped";
       },
       kSqueezed},
      {"a configuration with LF line ends whose first line is the board",
       [](const ScratchDir& d) {
         // The same slip as the LF case above, but now the one long line begins with
         // INTERNET_BOARD_NUM, so the setting is not missing and the complaint has to be of the
         // file itself. Again not even the log is written.
         testing::write_file(d / "PELKO.CFG", "INTERNET_BOARD_NUM 7\nMSGHDR_PATH .\nMSGTXT_PATH .\n");
       },
       kExitStop,
       kExitStop,
       [](const ScratchDir& d) {
         return "PELKO.CFG (" + d / "PELKO.CFG" +
                "): the file has LF line ends, so it reads as one line; it must have CR LF (convert it with " +
                line_end_conversion_command(d / "PELKO.CFG") + "); nothing was done";
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    testing::write_base(dir.path, kBase, kKeywords);
    c.make(dir);
    // Taken after the mistake is made, so that the mistake's own changes are not put down to the
    // programs.
    const auto before = testing::files_in(dir.path);

    // The check has to come first: the run squeezes the base, and a check after it would look at
    // other texts. The comparison of files below also shows that the run starts from just what the
    // check saw.
    const testing::WholeRun check = run_check(dir.path);
    EXPECT_EQ(check.exit_code, c.check_exit) << check.streams.err << check.streams.out;
    EXPECT_EQ(testing::files_in(dir.path), before) << "pelko-check changes nothing";
    const testing::WholeRun run = testing::run_whole("PELKO.CFG", dir.path);
    EXPECT_EQ(run.exit_code, c.run_exit) << run.streams.err << run.streams.out;
    EXPECT_EQ(changed(before, testing::files_in(dir.path)), c.run_changes);

    const auto told = [](const std::vector<std::string>& lines, const std::string& line) {
      // find(line) == 0 asks for a line that begins with the expected text, not one that merely
      // contains it; this is what lets a case give only the first part of a long line.
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(line) == 0; });
    };
    const std::vector<std::string> check_lines = lines_of(check.streams.err, "pelko-check");
    const std::vector<std::string> run_lines = lines_of(run.streams.err, "pelko");
    // Each line is told once.
    for (const std::vector<std::string>* lines : {&check_lines, &run_lines})
      EXPECT_EQ(std::set<std::string>(lines->begin(), lines->end()).size(), lines->size())
          << check.streams.err << run.streams.err;
    // One verdict: the report has one warnings heading, after the pass.
    int headings = 0;
    // The newline in the pattern counts the word only at the start of a line, so a mention of
    // warnings within a line is no heading.
    for (std::size_t at = check.streams.out.find("\nWarnings"); at != std::string::npos;
         at = check.streams.out.find("\nWarnings", at + 1))
      ++headings;
    // Without this condition, the cases where the check ends before it has a report with totals
    // would fail for want of a heading.
    if (check.streams.out.find("Total: ") != std::string::npos) {
      EXPECT_EQ(headings, 1) << check.streams.out;
    }
    // A case with nullptr holds an empty function, which would throw if called; it means that both
    // programs must stay silent.
    if (!c.line) {
      EXPECT_TRUE(check_lines.empty()) << check.streams.err;
      EXPECT_TRUE(run_lines.empty()) << run.streams.err;
      continue;
    }
    const std::string line = c.line(dir);
    EXPECT_TRUE(told(check_lines, line)) << check.streams.err;
    EXPECT_TRUE(told(run_lines, line)) << run.streams.err;
  }
}

// Once the base is squeezed, a night with nothing new is quiet: no warning,
// exit 0, though the messages with nothing to drop and the one whose squeeze
// would not fit are still there.
TEST(SysopMistakes, AQuietNightIsZeroWithNoWarning) {
  ScratchDir dir;
  std::vector<testing::FixtureMessage> base = kBase;
  // No keyword begins any of its lines and none is folded, so it comes up as nothing-to-drop every
  // night.
  base.push_back({.number = 4, .text = "Subject: nothing to drop\r\rBody" + kNul});
  base.push_back({.number = 5, .text = "Path:\r\rBody" + kNul});  // the marker line is longer than what goes
  testing::write_base(dir.path, base, kKeywords);
  // This first run does the squeezing; the check and the run below are the quiet night. If it
  // fails the rest means nothing, hence ASSERT.
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, kExitNormal);
  const testing::WholeRun check = run_check(dir.path);
  EXPECT_EQ(check.exit_code, kExitNormal) << check.streams.err;
  EXPECT_EQ(check.streams.err, "");
  EXPECT_NE(check.streams.out.find("Warnings: none\n"), std::string::npos) << check.streams.out;
  // The exit codes alone would not show that messages 4 and 5 were looked at; the report has to
  // name both outcomes. The spaces round each make it match as a whole word.
  for (const char* action : {" nothing-to-drop ", " does-not-fit "})
    EXPECT_NE(check.streams.out.find(action), std::string::npos) << check.streams.out;
  const testing::WholeRun run = testing::run_whole("PELKO.CFG", dir.path);
  EXPECT_EQ(run.exit_code, kExitNormal);
  EXPECT_EQ(run.streams.err, "");
}

// What an undo needs is the archive: a missing PELKO.DAT stops neither the
// undo nor pelko-check's look at it.
TEST(SysopMistakes, AnUndoNeedsNoKeywords) {
  ScratchDir dir;
  testing::write_base(dir.path, kBase, kKeywords);
  // The run has to come before the keywords go: it writes the archive, and with no archive an undo
  // ends with kFileNotFound.
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, kExitNormal);
  std::filesystem::remove(dir / "PELKO.DAT");
  // The look comes before the undo, because undoing the only run uses up the archive and a later
  // look would find no run.
  const testing::WholeRun check = run_check(dir.path, "--undo PELKO.CFG");
  EXPECT_EQ(check.exit_code, kExitNormal) << check.streams.err << check.streams.out;
  const testing::WholeRun undo = testing::run_whole("--undo PELKO.CFG", dir.path);
  EXPECT_EQ(undo.exit_code, kExitNormal) << undo.streams.err;
}

TEST(SysopMistakes, PelkoCheckTakesItsOptionsAsPeopleTypeThem) {
  ScratchDir dir;
  testing::write_base(dir.path, kBase, kKeywords);
  const std::string tsv = run_check(dir.path, "--format=tsv PELKO.CFG").streams.out;
  // Makes sure that the reference really is the table: if every spelling gave the same wrong
  // output, the comparisons below would still pass.
  ASSERT_EQ(tsv.rfind("number\tboard\t", 0), 0u) << tsv;
  for (const char* command_line : {"PELKO.CFG --format=tsv", "--format tsv PELKO.CFG", "PELKO.CFG --format tsv"}) {
    SCOPED_TRACE(command_line);
    const testing::WholeRun check = run_check(dir.path, command_line);
    EXPECT_EQ(check.exit_code, kExitNormal) << check.streams.err;
    EXPECT_EQ(check.streams.out, tsv);
  }
  const std::string fields = run_check(dir.path, "--fields PELKO.CFG").streams.out;
  EXPECT_EQ(run_check(dir.path, "PELKO.CFG --fields").streams.out, fields);
  // The last form shows that a request for help wins even when a configuration is named.
  for (const char* asked : {"-h", "--help", "PELKO.CFG -h"})
    EXPECT_EQ(run_check(dir.path, asked).streams.out, usage_text(true)) << asked;
  const testing::WholeRun wrong = run_check(dir.path, "PELKO.CFG --format csv");
  EXPECT_EQ(wrong.exit_code, kExitStop);
  // The complaint has to name the option together with its value, as typed, and come before
  // anything else.
  EXPECT_EQ(wrong.streams.err.rfind("pelko-check: --format csv is not an option of pelko-check\n", 0), 0u)
      << wrong.streams.err;
}

#ifndef _WIN32  // (the examples are read from the source tree, by a host path)
// The keyword list that ships with the packages passes a first night on
// bases of every shape mkbase makes: its keywords for fields a base does not
// carry are notes, not warnings, so a nightly that stops on 2 runs.
TEST(SysopMistakes, TheShippedKeywordListPassesAFirstNight) {
  const std::string shipped = testing::read_file(std::string(PELKO_EXAMPLES_DIR) + "/PELKO.DAT");
  // An empty list would fail further down with the warning for a list without keywords; stopping
  // here points at the example file instead.
  ASSERT_FALSE(shipped.empty());
  mkbase::BaseShape usual;
  usual.messages = 600;
  // The other two shapes are derived from the first, so the message count is set before they are
  // made.
  for (const mkbase::BaseShape& shape : {usual, mkbase::short_texts(usual), mkbase::rare_fields(usual)}) {
    SCOPED_TRACE(shape.max_header_lines);
    ScratchDir dir;
    mkbase::make_base(dir.path, shape);
    // Written after make_base, so that the shipped list is the one in place whatever the maker
    // left there.
    testing::write_file(dir / "PELKO.DAT", shipped);
    const testing::WholeRun check = run_check(dir.path, "PELKO.CFG");
    EXPECT_EQ(check.exit_code, kExitNormal) << check.streams.err;
    const testing::WholeRun run = testing::run_whole("PELKO.CFG", dir.path);
    EXPECT_EQ(run.exit_code, kExitNormal) << run.streams.err;
    // The exit code is not enough here: a run ends with 0 even when it has warned, so its words
    // are searched too.
    EXPECT_EQ(run.streams.err.find("warning"), std::string::npos) << run.streams.err;
  }
}
#endif

}  // namespace
}  // namespace pelko
