// pelko-check: the same pass as pelko, nothing written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "base_maker.h"
#include "platform/error_numbers.h"
#include "run/check_report.h"
#include "run/driver.h"
#include "squeeze/rewrite_journal.h"
#include "testing/base_fixture.h"
#include "testing/journal_fixture.h"
#include "testing/log_entries.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::read_file;

// Runs the program in check mode within the test process. Root and working directory are the same,
// so a name such as .\MSG.BBS lies directly in dir, and the fixed clock keeps the time of day out
// of the results.
testing::WholeRun run_check(const std::string& dir) {
  RunInput input;
  input.command_line = "PELKO.CFG";
  input.root_dir = dir;
  input.work_dir = dir;
  input.clock = testing::fixed_clock();
  input.check_only = true;
  testing::WholeRun run;
  run.streams = captured_streams();
  run.exit_code = run_program(input, run.streams, &run.screen);
  return run;
}

// Maps file names to whole contents, so that comparing two snapshots shows a changed, added or
// removed file alike. It does not descend, and it reads each entry as a file, so dir should hold
// no subdirectories.
std::map<std::string, std::string> files_in(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename()] = read_file(entry.path());
  return files;
}

TEST(Check, LinesHaveFixedColumns) {
  // A message's bytes reach the terminal only as glyphs: ESC, an 8-bit CSI
  // (0x9B) and BEL as the code page 437 glyphs, or as ASCII stand-ins.
  const std::string subject = "Re: modem\x1b[2J\x9b\a" + std::string(25, ' ');
  EXPECT_EQ(check_line(123, 7, "squeeze", 812, 640, 3, subject, /*utf8=*/true),
            "00123   7 squeeze                 812        640    3 Re: modem\u2190[2J\u00a2\u2022" +
                std::string(25, ' ') + "\n");
  EXPECT_EQ(check_line(123, 7, "squeeze", 812, 640, 3, subject, /*utf8=*/false),
            "00123   7 squeeze                 812        640    3 Re: modem?[2J??" + std::string(25, ' ') + "\n");
  EXPECT_EQ(check_total_line(5, 2, 1234), "Total: 5 chosen, 2 to squeeze, 1234 bytes to remove\n");
}

// The check run comes first and its lines are turned into the log entries they promise. A real run
// on the same base must then log exactly those entries, in the same order.
TEST(Check, TellsWhatPelkoThenDoesAndChangesNothing) {
  testing::ScratchDir dir;
  mkbase::BaseShape shape;
  shape.messages = 400;
  shape.seed = 3;
  shape.long_share = 0.05;
  mkbase::make_base(dir.path, shape);
  const auto before = files_in(dir.path);

  auto check = run_check(dir.path);
  ASSERT_EQ(check.exit_code, kExitNormal) << check.streams.out;
  EXPECT_EQ(files_in(dir.path), before) << "no byte of any file changed, and no file was made";

  // The would-squeeze lines, as "number old new".
  std::istringstream lines(check.streams.out);
  std::string line, expected_entries;
  std::map<std::string, int> actions;
  std::uint64_t chosen = 0, would_remove = 0;
  // The loop stops with the total line still in line, where the comparison after the loop needs
  // it.
  while (std::getline(lines, line) && line.rfind("Total:", 0) != 0) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;  // the configuration, the boards
    ++chosen;
    // The action fills columns 11 to 26, so it starts at index 10. It is cut at its first blank;
    // already-squeezed takes up all 16 columns, find then gives npos and the whole field is kept.
    const std::string action = line.substr(10, 16).substr(0, line.substr(10, 16).find(' '));
    ++actions[action];
    if (action != "squeeze") continue;
    // The sizes lie in columns 28 to 37 and 39 to 48, thus at indexes 27 and 38; stoull skips the
    // blanks that align them to the right.
    const std::uint64_t old_size = std::stoull(line.substr(27, 10)), new_size = std::stoull(line.substr(38, 10));
    would_remove += old_size - new_size;
    char entry[64];
    // The number is copied as text because its column already has the five digits that %05d gives
    // the entries of the real log below.
    std::snprintf(entry, sizeof entry, "Msg: %s old %5llu new %5llu\n", line.substr(0, 5).c_str(),
                  static_cast<unsigned long long>(old_size), static_cast<unsigned long long>(new_size));
    expected_entries += entry;
  }
  // The total line must agree with the sums taken from the single lines, not merely be well
  // formed.
  EXPECT_EQ(line, "Total: " + std::to_string(chosen) + " chosen, " + std::to_string(actions["squeeze"]) +
                      " to squeeze, " + std::to_string(would_remove) + " bytes to remove");
  // The generated base has to bring out these four actions, or the comparison with the real run
  // would say little about them.
  for (const char* action : {"squeeze", "already-squeezed", "nothing-to-drop", "too-long"})
    EXPECT_GT(actions[action], 0) << action;

  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, kExitNormal);
  const std::string log = read_file(dir / "PELKO.LOG");
  std::string entries;
  for (const testing::LogEntry& e : testing::log_entries(log)) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "Msg: %05d old %5d new %5d\n", e.number, e.old_size, e.new_size);
    entries += entry;
  }
  EXPECT_EQ(entries, expected_entries);
  EXPECT_NE(log.find("Processed " + std::to_string(actions["squeeze"]) + " Messages"), std::string::npos);

  // A second check after the run finds nothing left to do. The comma and blank before the 0 keep a
  // count such as 10 from matching.
  auto again = run_check(dir.path);
  EXPECT_NE(again.streams.out.find(", 0 to squeeze, 0 bytes to remove"), std::string::npos);
}

// Lays out by hand the files of a run that stopped between rewriting a message and finishing its
// group, then expects the check to tell of it and leave them alone.
TEST(Check, TellsOfAGroupAStoppedRunLeftUnfinished) {
  testing::ScratchDir dir;
  const std::string text = "Path: a!b\rSubject: hi\r\rBody" + std::string(1, '\0');
  testing::write_base(dir.path, {{.number = 1, .text = text}});
  // The new text fills the old extent exactly: 7 bytes of mark line, 12 of Subject, 1 CR, 5 of
  // body and 3 NULs make 28, the length of the old text.
  const std::string squeezed = "\x01PELKO\rSubject: hi\r\rBody\r" + std::string(3, '\0');
  testing::write_file(dir / "MSG.BBS", squeezed);  // rewritten, but its group not done
  testing::write_file(dir / "PELKO.LOG", "");
  // The journal is built from the old text while MSG.BBS now holds the new one, which is why one
  // message is reported as not wholly old.
  const std::string journal =
      testing::group_journal(dir.path, {{.number = 1, .text = text}}, {"Path:", "X-Mailer:"}, {"Msg: 00001"}, 0);
  testing::write_file(dir / "PELKO.JNL", journal);
  const auto before = files_in(dir.path);

  auto run = run_check(dir.path);
  EXPECT_EQ(run.exit_code, kExitNormal);
  EXPECT_EQ(run.streams.err, "pelko-check: .\\PELKO.JNL (" + dir.path +
                                 "/PELKO.JNL): a run that stopped in the middle (killed, or the power lost) left 1 "
                                 "message(s) of its last group not wholly old: pelko will put them back and squeeze "
                                 "them again\n");
  // Putting the message back is left to pelko, so the journal and the rewritten text must both
  // still be there.
  EXPECT_EQ(files_in(dir.path), before);
}

TEST(Check, StopsAndReportsAsPelkoDoesButCreatesNothing) {
  testing::ScratchDir dir;
  testing::write_base(dir.path, {});
  // A real run would create this file empty; the check may not, so it ends with the file-not-found
  // report instead.
  std::remove((dir / "MSG.BBS").c_str());
  auto run = run_check(dir.path);
  EXPECT_EQ(run.exit_code, kFileNotFound);
  // The configuration as it was read comes first, and says what is missing.
  const std::string& out = run.streams.out;
  // rfind with position 0 can match at the very start alone, so this tests how the output begins.
  EXPECT_EQ(out.rfind("Configuration PELKO.CFG (" + dir.path + "/PELKO.CFG):\n", 0), 0u) << out;
  EXPECT_NE(out.find("\n  MSGTXT_PATH        .\\MSG.BBS -> " + dir.path +
                     "/MSG.BBS: not there: a run would create it empty\n"),
            std::string::npos);
  EXPECT_NE(out.find("INTERNET_BOARD_NUM 7\n\r\nFile not found in module PELKO"), std::string::npos);
  EXPECT_FALSE(testing::file_exists(dir / "MSG.BBS"));
  EXPECT_FALSE(testing::file_exists(dir / "PELKO.LOG"));

  // No command line is set here, which leads to the usage stop under the name pelko-check.
  RunInput usage;
  usage.root_dir = usage.work_dir = dir.path;
  usage.check_only = true;
  StandardStreams streams = captured_streams();
  EXPECT_EQ(run_program(usage, streams), kExitStop);
  EXPECT_EQ(streams.err, "Usage: pelko-check xxx\n       Where xxx = the name of the config file\n");
}

}  // namespace
}  // namespace pelko
