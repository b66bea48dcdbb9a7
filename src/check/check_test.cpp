// pelko-check: the same pass as pelko, nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "base_maker.h"
#include "check/check_report.h"
#include "display/shown_text.h"
#include "platform/error_numbers.h"

#include "programs/driver.h"
#include "squeeze/rewrite_journal.h"
#include "testing/base_fixture.h"
#include "testing/journal_fixture.h"
#include "testing/log_entries.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::read_file;

testing::WholeRun run_check(const std::string& dir, const std::string& options = "",
                            StandardStreams streams = captured_streams()) {
  return testing::check_whole(options + "PELKO.CFG", dir, std::move(streams));
}

// A figure as pelko-check writes it, thousands grouped by ",".
std::uint64_t figure_value(std::string text) {
  std::erase(text, ',');
  return std::stoull(text);
}

// A check whose run would go through: with nothing to warn of, or with warnings.
bool goes_through(int exit_code) { return exit_code == kExitNormal || exit_code == kExitWarnings; }

TEST(Check, LinesHaveFixedColumns) {
  // A message's bytes reach the terminal only as glyphs: ESC, an 8-bit CSI
  // (0x9B) and BEL as the code page 437 glyphs, or as ASCII stand-ins.
  const std::string subject = "Re: modem\x1b[2J\x9b\a" + std::string(25, ' ');
  EXPECT_EQ(check_line(123, 7, CheckAction::kSqueeze, 812, 640, 3, subject, /*utf8=*/true),
            "00123   7 squeeze                 812        640    3 Re: modem\u2190[2J\u00a2\u2022" +
                std::string(25, ' ') + "\n");
  EXPECT_EQ(check_line(123, 7, CheckAction::kSqueeze, 812, 640, 3, subject, /*utf8=*/false),
            "00123   7 squeeze                 812        640    3 Re: modem?[2J??" + std::string(25, ' ') + "\n");
  EXPECT_EQ(check_line(1, 7, CheckAction::kTooLong, 1306022, 1306022, 0, subject, true).substr(27, 21),
            " 1,306,022  1,306,022")
      << "figures grouped as the run's summary groups them";
  EXPECT_EQ(check_total_line(5, 2, 1306022), "Total: 5 chosen, 2 to squeeze, 1,306,022 bytes to remove\n");
}

TEST(Check, TellsWhatPelkoThenDoesAndChangesNothing) {
  testing::ScratchDir dir;
  mkbase::BaseShape shape;
  shape.messages = 400;
  shape.seed = 3;
  shape.long_share = 0.05;
  mkbase::make_base(dir.path, shape);
  const auto before = testing::files_in(dir.path);

  auto check = run_check(dir.path);
  ASSERT_EQ(check.exit_code, kExitNormal) << check.streams.out;
  EXPECT_EQ(testing::files_in(dir.path), before) << "no byte of any file changed, and no file was made";

  // The would-squeeze lines, as "number old new".
  std::istringstream lines(check.streams.out);
  std::string line, expected_entries;
  std::map<std::string, int> actions;
  std::uint64_t chosen = 0, would_remove = 0;
  while (std::getline(lines, line) && line.rfind("Total:", 0) != 0) {
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;  // the configuration, the boards
    ++chosen;
    const std::string action = line.substr(10, 16).substr(0, line.substr(10, 16).find(' '));
    ++actions[action];
    if (action != "squeeze") continue;
    const std::uint64_t old_size = figure_value(line.substr(27, 10)), new_size = figure_value(line.substr(38, 10));
    would_remove += old_size - new_size;
    char entry[64];
    std::snprintf(entry, sizeof entry, "Msg: %s old %5llu new %5llu\n", line.substr(0, 5).c_str(),
                  static_cast<unsigned long long>(old_size), static_cast<unsigned long long>(new_size));
    expected_entries += entry;
  }
  EXPECT_EQ(line, "Total: " + figure(chosen) + " chosen, " + figure(actions["squeeze"]) + " to squeeze, " +
                      figure(would_remove) + " bytes to remove");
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

  auto again = run_check(dir.path);
  EXPECT_NE(again.streams.out.find(", 0 to squeeze, 0 bytes to remove"), std::string::npos);
}

// No command can empty PELKO.DAT: with nothing to suggest, or a check that
// stops, --suggest writes nothing on standard output (its report goes to
// standard error) and --write-keywords leaves the file as it is.
TEST(Check, TheSuggestionNeverEmptiesTheKeywordList) {
  const struct {
    const char* name;
    std::function<void(const testing::ScratchDir&)> make;
    int exit_code;
    std::string told;  // on standard error
  } cases[] = {
      {"a squeezed base: nothing to suggest",
       [](const testing::ScratchDir& d) {
         testing::write_base(d.path, {{.number = 1, .text = "\x01PELKO\rSubject: s\r\rB" + std::string(1, '\0')}});
       },
       kExitWarnings, "pelko-check: no field name to suggest as a keyword: nothing was written\n"},
      {"a configuration with LF line ends",
       [](const testing::ScratchDir& d) {
         testing::write_base(d.path, {{.number = 1, .text = "Path: a\rX-Mailer: m\r\rB" + std::string(1, '\0')}});
         testing::write_file(d / "PELKO.CFG", "MSGHDR_PATH .\nMSGTXT_PATH .\nINTERNET_BOARD_NUM 7\n");
       },
       kExitStop, "STOP in module PELKO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    c.make(dir);
    const auto before = testing::files_in(dir.path);
    for (const char* option : {"--suggest ", "--write-keywords "}) {
      SCOPED_TRACE(option);
      auto check = run_check(dir.path, option);
      EXPECT_EQ(check.exit_code, c.exit_code) << check.streams.err;
      EXPECT_EQ(check.streams.out, "");
      EXPECT_NE(check.streams.err.find(c.told), std::string::npos) << check.streams.err;
      EXPECT_EQ(testing::files_in(dir.path), before);
    }
  }
}

TEST(Check, TellsOfAGroupAStoppedRunLeftUnfinished) {
  testing::ScratchDir dir;
  const std::string text = "Path: a!b\rSubject: hi\r\rBody" + std::string(1, '\0');
  testing::write_base(dir.path, {{.number = 1, .text = text}});
  const std::string squeezed = "\x01PELKO\rSubject: hi\r\rBody\r" + std::string(3, '\0');
  testing::write_file(dir / "MSG.BBS", squeezed);  // rewritten, but its group not done
  testing::write_file(dir / "PELKO.LOG", "");
  const std::string journal =
      testing::group_journal(dir.path, {{.number = 1, .text = text}}, {"Path:", "X-Mailer:"}, {"Msg: 00001"}, 0);
  testing::write_file(dir / "PELKO.JNL", journal);
  testing::write_file(dir / "PELKO.DAT", "Path:\r\n");  // every keyword drops a line
  const auto before = testing::files_in(dir.path);

  auto run = run_check(dir.path);
  EXPECT_EQ(run.exit_code, kExitNormal) << "the next run puts it right: a note, no warning" << run.streams.err;
  EXPECT_EQ(run.streams.err.substr(0, run.streams.err.find('\n') + 1),
            "pelko-check: note: .\\PELKO.JNL (" + dir / "PELKO.JNL" +
                "): a run that stopped in the middle (killed, the power lost, or a write that failed) left 1 "
                "message(s) of its last group not wholly old: pelko will put them back and squeeze "
                "them again\n");
  EXPECT_EQ(testing::files_in(dir.path), before);
}

TEST(Check, StopsAndReportsAsPelkoDoesButCreatesNothing) {
  testing::ScratchDir dir;
  testing::write_base(dir.path, {});
  std::remove((dir / "MSG.BBS").c_str());
  std::remove((dir / "PELKO.DAT").c_str());
  auto run = run_check(dir.path);
  EXPECT_EQ(run.exit_code, kFileNotFound) << "a run stops for the missing PELKO.DAT";
  // The configuration as it was read comes first, and says what is missing.
  const std::string& out = run.streams.out;
  EXPECT_EQ(out.rfind("Configuration PELKO.CFG (" + dir / "PELKO.CFG" + "):\n", 0), 0u) << out;
  EXPECT_NE(out.find("\n  MSGTXT_PATH        .\\MSG.BBS -> " + dir / "MSG.BBS" +
                     ": not there: a run would create it empty\n"),
            std::string::npos);
  EXPECT_NE(
      out.find("UNDO_KEEP_RUNS     not set: the undo archive keeps every run\n\r\nFile not found in module PELKO"),
      std::string::npos);
  EXPECT_EQ(run.streams.err, "pelko-check: .\\MSG.BBS (" + dir / "MSG.BBS" +
                                 ") was not there: a run creates it empty; is MSGTXT_PATH right?\n"
                                 "pelko-check: opening .\\PELKO.DAT (" +
                                 dir / "PELKO.DAT" + "): " + testing::missing_file_reason() + "\n");
  EXPECT_FALSE(testing::file_exists(dir / "MSG.BBS"));
  EXPECT_FALSE(testing::file_exists(dir / "PELKO.LOG"));

  RunInput usage;
  usage.root_dir = usage.work_dir = dir.path;
  usage.check_only = true;
  StandardStreams streams = captured_streams();
  EXPECT_EQ(run_program(usage, streams), kExitStop);
  EXPECT_EQ(streams.err, "Usage: pelko-check xxx\n       Where xxx = the name of the config file\n");
}

// Four messages whose header fields are counted by hand: 1 and 2 are worked
// on; 3 lies on another board and is not chosen; 4 was squeezed before.
const std::vector<testing::FixtureMessage> kFieldBase = {
    {.number = 1,
     .text = "Path: a!b\rReceived: from x\r   by y.example\rSubject: one\r\rBody\r" + std::string(1, '\0')},
    {.number = 2, .text = "Received: from z\rReceived: from w\rX-Mailer: m\r\rBody two\r" + std::string(1, '\0')},
    {.number = 3, .board = 3, .text = "Path: local\r\rNot chosen\r" + std::string(1, '\0')},
    {.number = 4, .text = "\x01PELKO\rReceived: q\r\rB\r" + std::string(1, '\0')},
};

TEST(Check, TheFieldTableOfASmallBaseAsCountedByHand) {
  testing::ScratchDir dir;
  testing::write_base(dir.path, kFieldBase);
  auto run = run_check(dir.path, "--fields ");
  ASSERT_EQ(run.exit_code, kExitNormal) << run.streams.out;
  const std::string d = dir.path + testing::kHostSeparator;
  // Header-block bytes, each line with its CR: message 1 has 10 + 17 + 16 +
  // 13, message 2 has 17 + 17 + 12: 102 in all. Message 1 loses Path: and
  // the folded line (26 bytes) and message 2 X-Mailer: (12), each gains the
  // marker line (7): 19 + 5 = 24 bytes removed. Subject: is a reader's
  // field, never suggested: with the other three names as keywords message
  // 1 keeps only Subject: (43 - 7) and message 2 loses every line (46 - 7):
  // 75.
  EXPECT_EQ(run.streams.out,
            "Configuration PELKO.CFG (" + d +
                "PELKO.CFG):\n"
                "  MSGHDR_PATH        .\\MSGHDR.BBS -> " +
                d +
                "MSGHDR.BBS: there\n"
                "  MSGTXT_PATH        .\\MSG.BBS -> " +
                d +
                "MSG.BBS: there\n"
                "  KEYWORD_PATH       .\\PELKO.DAT -> " +
                d +
                "PELKO.DAT: there\n"
                "  LOGFILE_PATH       .\\PELKO.LOG -> " +
                d +
                "PELKO.LOG: not there: a run creates it\n"
                "  INTERNET_BOARD_NUM 7\n"
                "  UNDO_KEEP_RUNS     not set: the undo archive keeps every run\n"
                "Health of the message base:\n"
                "  Board   3          1 records\n"
                "  Board   7          3 records\n"
                "  In all 4 records, 0 of them deleted, and 0 empty\n"
                "  .\\MSG.BBS: 168 bytes, 0 of them in no record's text (the board's unused space)\n"
                "  Damaged texts: none\n"
                "Keywords of .\\PELKO.DAT: 2 (at most 7)\n"
                "  1  \"Path:\"  5 bytes\n"
                "  2  \"X-Mailer:\"  9 bytes\n"
                "Boards: header records, and those the selection rule chooses\n"
                "  Board   3          1 records          0 chosen\n"
                "  Board   7          3 records          3 chosen  (INTERNET_BOARD_NUM)\n"
                "Header fields of the 2 messages a run would work on (chosen, not squeezed before, not too long): "
                "102 bytes in their header blocks\n"
                "  Field                          Messages        Bytes   Share  Dropped\n"
                "  Received:                              2           51   50.0%  no      ########################\n"
                "  (folded continuation lines)            1           16   15.7%  yes     ########\n"
                "  Subject: *                             1           13   12.7%  no      ######\n"
                "  X-Mailer:                              1           12   11.8%  yes     ######\n"
                "  Path:                                  1           10    9.8%  yes     #####\n"
                "  * a field a reader needs: never suggested\n"
                "A run with .\\PELKO.DAT as it is would remove 24 bytes from 2 messages.\n"
                "The 3 field names whose lines take the most bytes, as a PELKO.DAT (save it with CR LF line ends, or "
                "write it with --write-keywords):\n"
                "Received:\n"
                "X-Mailer:\n"
                "Path:\n"
                "A run with that PELKO.DAT would remove 75 bytes from 2 messages.\n"
                "The suggestion rests on the header blocks of 2 messages: too few to be a guide; ask again when more "
                "have come in.\n"
                "Warnings: none\n"
                "Total: 3 chosen, 2 to squeeze, 24 bytes to remove\n");
  EXPECT_EQ(run.streams.err, "");

  // For scripts: the same table, and the per-message lines, as TSV.
  auto tsv = run_check(dir.path, "--fields --format=tsv ");
  EXPECT_EQ(tsv.streams.out,
            "field\tmessages\tlines\tbytes\tshare\tdropped\treader\n"
            "Received:\t2\t3\t51\t50.00\tno\tno\n"
            "(folded continuation lines)\t1\t1\t16\t15.69\tyes\tno\n"
            "Subject:\t1\t1\t13\t12.75\tno\tyes\n"
            "X-Mailer:\t1\t1\t12\t11.76\tyes\tno\n"
            "Path:\t1\t1\t10\t9.80\tyes\tno\n");
  // Only the suggested PELKO.DAT, ready to be redirected into the file.
  auto suggest = run_check(dir.path, "--suggest ");
  EXPECT_EQ(suggest.streams.out, "Received:\r\nX-Mailer:\r\nPath:\r\n");
  EXPECT_EQ(suggest.exit_code, kExitNormal);
  auto lines = run_check(dir.path, "--format=tsv ");
  EXPECT_EQ(lines.streams.out,
            "number\tboard\taction\told_size\tnew_size\tdropped_lines\tsubject\n"
            "1\t7\tsqueeze\t63\t44\t2\tHello\n"
            "2\t7\tsqueeze\t57\t52\t1\tHello\n"
            "4\t7\talready-squeezed\t23\t23\t0\tHello\n");

  // Written into PELKO.DAT itself, the old one kept.
  const std::string old_keywords = read_file(dir / "PELKO.DAT");
  auto written = run_check(dir.path, "--write-keywords ");
  EXPECT_EQ(written.exit_code, kExitNormal) << written.streams.err;
  EXPECT_EQ(read_file(dir / "PELKO.DAT"), suggest.streams.out);
  EXPECT_EQ(read_file(dir / "PELKO.BAK"), old_keywords);
  EXPECT_FALSE(testing::file_exists(dir / "PELKO.NEW"));
  EXPECT_EQ(written.streams.out, "Wrote 3 keywords to .\\PELKO.DAT (" + d + "PELKO.DAT); the old one is kept as " +
                                     ".\\PELKO.BAK (" + d + "PELKO.BAK)\nReceived:\nX-Mailer:\nPath:\n");
  testing::write_file(dir / "PELKO.DAT", old_keywords);
  std::filesystem::remove(dir / "PELKO.BAK");

  auto unknown = run_check(dir.path, "--field ");
  EXPECT_EQ(unknown.exit_code, kExitStop);
  EXPECT_EQ(unknown.streams.err.rfind("pelko-check: --field is not an option of pelko-check\nUsage: ", 0), 0u);
  EXPECT_EQ(unknown.streams.out, "");
}

// The name of the `i`th place where --write-keywords keeps a list it
// replaces: PELKO.BAK, then PELKO.B01 to PELKO.B99.
std::string backup_name(int i) {
  if (i == 0) return "PELKO.BAK";
  return std::string("PELKO.B") + (i < 10 ? "0" : "") + std::to_string(i);
}

// What --write-keywords writes over kFieldBase.
const std::string kSuggestedList = "Received:\r\nX-Mailer:\r\nPath:\r\n";

// --write-keywords runs in `dir`, over kFieldBase, whose PELKO.DAT holds
// `list`, and keeps it as `kept_as`, which `already` held: every file as it
// was but PELKO.DAT, and the backup, if one is made.
void expect_written_and_kept(const testing::ScratchDir& dir, const std::string& list, const std::string& kept_as,
                             bool already) {
  auto files = testing::files_in(dir.path);
  ASSERT_EQ(files["PELKO.DAT"], list);
  files["PELKO.DAT"] = kSuggestedList;
  if (!already) {
    ASSERT_EQ(files.count(kept_as), 0u);
    files[kept_as] = list;
  }
  auto written = run_check(dir.path, "--write-keywords ");
  EXPECT_TRUE(goes_through(written.exit_code)) << written.streams.err;
  EXPECT_EQ(testing::files_in(dir.path), files) << "no file overwritten, none made but the backup, no PELKO.NEW";
  const std::string d = dir.path + testing::kHostSeparator;
  EXPECT_EQ(written.streams.out, "Wrote 3 keywords to .\\PELKO.DAT (" + d + "PELKO.DAT); the old one is kept as .\\" +
                                     kept_as + " (" + d + kept_as + ")" + (already ? ", which held it already" : "") +
                                     "\nReceived:\nX-Mailer:\nPath:\n");
}

// --write-keywords never loses a list the sysop had: the first one it
// replaces is kept as PELKO.BAK, each later one under the next number; the
// same list again, which the newest backup holds, is not copied again.
TEST(Check, WritingTheKeywordsAgainKeepsEveryEarlierList) {
  testing::ScratchDir dir;
  const std::string by_hand = "Path:\r\nOrganization:\r\n";
  testing::write_base(dir.path, kFieldBase, by_hand);
  expect_written_and_kept(dir, by_hand, "PELKO.BAK", false);
  expect_written_and_kept(dir, kSuggestedList, "PELKO.B01", false);
  expect_written_and_kept(dir, kSuggestedList, "PELKO.B01", true);
  EXPECT_EQ(read_file(dir / "PELKO.BAK"), by_hand) << "the list written by hand, untouched";
  const std::string edited = "Received:\r\n";  // the sysop edits the list again
  testing::write_file(dir / "PELKO.DAT", edited);
  expect_written_and_kept(dir, edited, "PELKO.B02", false);
  EXPECT_EQ(read_file(dir / "PELKO.BAK"), by_hand);
  EXPECT_EQ(read_file(dir / "PELKO.B01"), kSuggestedList);
}

// --write-keywords judges the list it wrote, not the one it replaced: the
// old list's warnings (a keyword that drops a reader's field, one a letter
// off a field the messages carry) and notes are gone, and so is their 2.
TEST(Check, WritingTheKeywordsJudgesTheNewList) {
  testing::ScratchDir dir;
  testing::write_base(dir.path, kFieldBase, "Path:\r\nDate:\r\nRecieved:\r\nX-Newsreader:\r\n");
  const auto before = run_check(dir.path, "");
  ASSERT_EQ(before.exit_code, kExitWarnings) << before.streams.err;
  const auto written = run_check(dir.path, "--write-keywords ");
  EXPECT_EQ(written.exit_code, kExitNormal) << written.streams.err;
  for (const char* old : {"\"Date:\"", "\"Recieved:\"", "\"X-Newsreader:\""})
    EXPECT_EQ(written.streams.err.find(old), std::string::npos) << written.streams.err;
  EXPECT_EQ(read_file(dir / "PELKO.DAT"), kSuggestedList);
  EXPECT_EQ(run_check(dir.path, "").exit_code, kExitNormal) << "and the next check finds the same";
}

// The old list goes under the name after the newest backup (the highest
// name taken, by a file of any spelling or by a directory), or stays in
// that one when it holds the same bytes; with PELKO.B99 taken by another
// list nothing is written.
TEST(Check, TheOldListGoesUnderTheNameAfterTheNewestBackup) {
  const std::string list = "Path:\r\nX-Mailer:\r\n";  // the fixture's PELKO.DAT
  using Names = std::vector<std::pair<std::string, std::string>>;
  // The first `count` backup names, each with a list of its own, the newest `newest`.
  const auto backups = [](int count, const std::string& newest) {
    Names names;
    for (int i = 0; i < count; ++i)
      names.emplace_back(backup_name(i), i + 1 == count ? newest : "List" + std::to_string(i) + ":\r\n");
    return names;
  };
  const struct {
    const char* name;
    Names there;          // a name that ends with "/" is a directory
    std::string kept_as;  // "": nothing written
    bool already;
  } cases[] = {
      {"no backup yet", {}, "PELKO.BAK", false},
      {"PELKO.BAK there", backups(1, "Old:\r\n"), "PELKO.B01", false},
      {"PELKO.BAK gone, PELKO.B01 there: the numbers go on", {{"PELKO.B01", "Old:\r\n"}}, "PELKO.B02", false},
      {"PELKO.BAK spelt in lower case", {{"pelko.bak", "Old:\r\n"}}, "PELKO.B01", false},
      {"a directory PELKO.BAK", {{"PELKO.BAK/", ""}}, "PELKO.B01", false},
      {"the newest holds the same list", backups(2, list), "PELKO.B01", true},
      {"an older one holds it, the newest another",
       {{"PELKO.BAK", list}, {"PELKO.B01", "Old:\r\n"}},
       "PELKO.B02",
       false},
      {"PELKO.B99 the newest, holding the same list", backups(100, list), "PELKO.B99", true},
      {"every name taken by another list", backups(100, "Old:\r\n"), "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    testing::write_base(dir.path, kFieldBase, list);
    for (const auto& [name, bytes] : c.there) {
      if (name.back() == '/')
        testing::make_dir(dir / name.substr(0, name.size() - 1));
      else
        testing::write_file(dir / name, bytes);
    }
    if (!c.kept_as.empty()) {
      expect_written_and_kept(dir, list, c.kept_as, c.already);
      continue;
    }
    const auto before = testing::files_in(dir.path);
    auto stopped = run_check(dir.path, "--write-keywords ");
    EXPECT_EQ(stopped.exit_code, kExitStop);
    EXPECT_EQ(testing::files_in(dir.path), before);
    EXPECT_EQ(stopped.streams.out, "");
    EXPECT_NE(stopped.streams.err.find("pelko-check: .\\PELKO.BAK and .\\PELKO.B01 to .\\PELKO.B99 hold the keyword "
                                       "lists kept before, the newest last: nothing was written; move them "
                                       "elsewhere, or remove those no longer needed from .\\PELKO.B99 down, and "
                                       "ask again\n"),
              std::string::npos)
        << stopped.streams.err;
  }
}

// A check that stops, or whose run would stop, writes nothing with
// --write-keywords: the exit code comes first, the write after. Its exit
// code is the one it has without the write.
TEST(Check, WritingTheKeywordsWritesNothingWhenARunWouldStop) {
  const struct {
    const char* name;
    std::function<void(const testing::ScratchDir&)> make;
    int exit_code;
    bool would_stop;  // a run would stop, the check goes to its end
  } cases[] = {
      {"PELKO.DAT with LF line ends",
       [](const testing::ScratchDir& d) { testing::write_file(d / "PELKO.DAT", "Path:\nX-Mailer:\n"); }, kExitStop,
       true},
      {"PELKO.DAT in UTF-16 LE with its byte-order mark",
       [](const testing::ScratchDir& d) {
         testing::write_file(d / "PELKO.DAT", std::string("\xFF\xFEP\0a\0t\0h\0:\0\r\0\n\0", 14));
       },
       kExitStop, true},
      {"a journal that is a directory", [](const testing::ScratchDir& d) { testing::make_dir(d / "PELKO.JNL"); },
       kPathFileAccessError, true},
      {"an undo archive that is no undo archive",
       [](const testing::ScratchDir& d) { testing::write_file(d / "PELKO.UND", "not an archive\r\n"); },
       kPathFileAccessError, true},
      {"no PELKO.DAT: the check stops", [](const testing::ScratchDir& d) { std::filesystem::remove(d / "PELKO.DAT"); },
       kFileNotFound, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    testing::write_base(dir.path, kFieldBase);
    c.make(dir);
    const auto before = testing::files_in(dir.path);
    // --suggest alike: no list on standard output (a "> NEW.DAT" would keep it).
    const auto suggest = run_check(dir.path, "--suggest ");
    EXPECT_EQ(suggest.exit_code, c.exit_code);
    EXPECT_EQ(suggest.streams.out, "") << "no list from a check that stops";
    auto check = run_check(dir.path, "--write-keywords ");
    EXPECT_EQ(check.exit_code, c.exit_code) << check.streams.err;
    EXPECT_EQ(testing::files_in(dir.path), before) << "PELKO.DAT as it was; no backup, no PELKO.NEW";
    EXPECT_EQ(check.streams.out, "") << "nothing claims a write";
    EXPECT_EQ(check.streams.err.find("Wrote"), std::string::npos) << check.streams.err;
    if (c.would_stop) {
      // The plan of a check that stops ends with why, not with its total.
      const std::string out = run_check(dir.path, "").streams.out;
      const std::size_t last = out.rfind('\n', out.size() - 2);
      EXPECT_TRUE(out.substr(last + 1).starts_with("A run would stop (exit " + std::to_string(c.exit_code) + ")"))
          << out;
      EXPECT_NE(check.streams.err.find("pelko-check: a run would stop (exit " + std::to_string(c.exit_code) +
                                       "), and so .\\PELKO.DAT was not written; put right what is told above and "
                                       "ask again\n"),
                std::string::npos)
          << check.streams.err;
    }
  }
}

// The sum of old size - new size over the entries of a log.
std::int64_t logged_removal(const std::string& log) {
  std::int64_t removed = 0;
  for (const testing::LogEntry& e : testing::log_entries(log)) removed += e.old_size - e.new_size;
  return removed;
}

// The number behind `before` in `text`.
std::int64_t number_after(const std::string& text, const std::string& before) {
  const std::size_t at = text.find(before);
  EXPECT_NE(at, std::string::npos) << before;
  if (at == std::string::npos) return -1;
  const std::string rest = text.substr(at + before.size());
  return static_cast<std::int64_t>(figure_value(rest.substr(0, rest.find_first_not_of("0123456789,"))));
}

// The messages that --fields says a run with the suggested keywords squeezes.
std::int64_t suggested_messages(const std::string& out) {
  const std::size_t at = out.find("A run with that PELKO.DAT would remove ");
  return at == std::string::npos ? -1 : number_after(out.substr(at), " bytes from ");
}

enum class Shape { kUsual, kShortTexts, kRareFields };
void what_fields_says_is_what_pelko_removes(Shape form, const std::string& keywords);

// On generated bases of every shape, large enough that the keywords to
// suggest are looked at several times in the first pass, among them one of
// many rare fields of about the same weight (the suggestion changes late in
// the pass), with the sample PELKO.DAT (the suggestion itself) and with
// other keywords: what --fields says is what a run removes.
TEST(Check, WhatFieldsSaysARunRemovesIsWhatPelkoRemovesWithEitherKeywordList) {
  for (Shape shape : {Shape::kUsual, Shape::kShortTexts, Shape::kRareFields})
    for (const char* keywords : {"", "Path:\r\nReceived:\r\n"}) {
      SCOPED_TRACE(std::string(shape == Shape::kUsual        ? "the usual shape, "
                               : shape == Shape::kShortTexts ? "short texts, "
                                                             : "many rare fields, ") +
                   (*keywords ? "other keywords" : "the sample PELKO.DAT"));
      what_fields_says_is_what_pelko_removes(shape, keywords);
      if (HasFailure()) return;
    }
}

void what_fields_says_is_what_pelko_removes(Shape form, const std::string& keywords) {
  testing::ScratchDir base;
  mkbase::BaseShape shape;
  shape.messages = 2500;
  shape.seed = form == Shape::kUsual ? 11 : 12;
  shape.long_share = 0.05;
  mkbase::make_base(base.path, form == Shape::kUsual        ? shape
                               : form == Shape::kShortTexts ? mkbase::short_texts(shape)
                                                            : mkbase::rare_fields(shape));
  if (!keywords.empty()) testing::write_file(base / "PELKO.DAT", keywords);
  auto check = run_check(base.path, "--fields ");
  ASSERT_TRUE(goes_through(check.exit_code)) << check.streams.out;
  const std::string& out = check.streams.out;
  const std::int64_t now = number_after(out, "PELKO.DAT as it is would remove ");
  const std::int64_t suggested = number_after(out, "A run with that PELKO.DAT would remove ");
  EXPECT_GT(suggested, 0);
  // The PELKO.DAT that --suggest writes is the one the totals speak of.
  const std::string pelko_dat = run_check(base.path, "--suggest ").streams.out;
  const std::string list_head = "write it with --write-keywords):\n";
  const std::size_t list_at = out.find(list_head) + list_head.size();
  std::string listed = out.substr(list_at, out.find("A run with that") - list_at);
  std::erase(listed, '\n');
  std::string written = pelko_dat;
  std::erase(written, '\r');
  std::erase(written, '\n');
  EXPECT_EQ(written, listed);

  for (const auto& [keyword_file, expected] : {std::pair{std::string(), now}, std::pair{pelko_dat, suggested}}) {
    SCOPED_TRACE(keyword_file.empty() ? "PELKO.DAT as it is" : "the suggested PELKO.DAT");
    testing::ScratchDir dir;
    testing::copy_files(base.path, dir.path);
    if (!keyword_file.empty()) testing::write_file(dir / "PELKO.DAT", keyword_file);
    ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, kExitNormal);
    const std::string log = read_file(dir / "PELKO.LOG");
    EXPECT_EQ(logged_removal(log), expected);
    if (!keyword_file.empty()) {
      EXPECT_EQ(static_cast<std::int64_t>(testing::log_entries(log).size()), suggested_messages(out));
    }
  }
}

// The pass with the suggested keywords squeezes only the header blocks; on
// texts at the edges it must still come to what a run with those keywords
// removes.
TEST(Check, TheSuggestedTotalHoldsForTextsAtTheEdges) {
  const std::string nul(1, '\0');
  std::string many_lines = "Received: x\rOrganization: o\r\r";
  for (int i = 0; i < 994; ++i) many_lines += "L\r";  // 998 lines: the table holds them
  const std::vector<testing::FixtureMessage> base = {
      {.number = 1, .text = "Received: a\rReceived: b\rOrganization: c\r\rBody\r" + nul},
      {.number = 2, .text = many_lines + nul},  // near the line table's size
      {.number = 3, .text = "Received: n\rOrganization: no empty line" + nul},
      {.number = 4, .text = "\rReceived: not in the header block\r" + nul},
      {.number = 5, .text = "Organization: o\r\r" + nul},  // loses less than the marker line adds
      {.number = 6, .text = "Received: r\rPath: p\r\r\rTwo empty lines\r" + nul},
      {.number = 8, .text = "Subject: s\r   abc\r\rBody\r" + nul},  // drops just what the marker line adds
      {.number = 7, .text = "Received: eof\rOrganization: e\r\rNo NUL at the end"},  // the file's last text
  };
  // Without message 2 the header blocks are enough; with it that text is
  // squeezed whole. With the suggested keywords in PELKO.DAT already (in
  // another order), the first pass's reckoning is the answer.
  // With a first text that holds every field name, the suggestion is known
  // from the first text on, and the first pass reckons it as it goes.
  // A suggested field whose line is no longer than what the squeeze adds
  // ("Path: p", 8 bytes with its CR) has the header blocks read again;
  // without one the postings of the fields tell.
  for (bool near_the_table_size : {false, true})
    for (bool suggested_in_use : {false, true})
      for (bool known_from_the_first : {false, true})
        for (bool short_line : {true, false}) {
          SCOPED_TRACE(short_line ? "a short suggested line" : "no short line");
          SCOPED_TRACE(near_the_table_size ? "with a text near the line table's size" : "header blocks only");
          SCOPED_TRACE(suggested_in_use ? "the suggested keywords in use" : "the fixture's keywords");
          SCOPED_TRACE(known_from_the_first ? "the suggestion known from the first text" : "the suggestion known late");
          std::vector<testing::FixtureMessage> messages = base;
          if (!short_line) messages[5].text = "Received: r\rPath: a longer path\r\r\rTwo empty lines\r" + nul;
          if (!near_the_table_size) messages.erase(messages.begin() + 1);
          if (known_from_the_first)
            messages.insert(messages.begin(),
                            {.number = 9,
                             .text = "Received: s\rOrganization: s\r" +
                                     std::string(short_line ? "Path: s" : "Path: a path") + "\r\rS\r" + nul});
          testing::ScratchDir dir;
          testing::write_base(dir.path, messages);
          if (suggested_in_use) testing::write_file(dir / "PELKO.DAT", "Path:\r\nReceived:\r\nOrganization:\r\n");
          auto check = run_check(dir.path, "--fields ");
          ASSERT_TRUE(goes_through(check.exit_code)) << check.streams.out;
          const std::string& out = check.streams.out;
          ASSERT_NE(out.find("write it with --write-keywords):\nOrganization:\nReceived:\nPath:\n"), std::string::npos)
              << out;
          const std::int64_t suggested = number_after(out, "A run with that PELKO.DAT would remove ");
          testing::write_file(dir / "PELKO.DAT", "Received:\r\nOrganization:\r\nPath:\r\n");
          // (Message 7 runs to the end of the file with no NUL, as a cut file
          // leaves a text: the run leaves it alone, and the suggestion counts
          // none of it.)
          ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, kExitLeftAlone);
          const std::string log = read_file(dir / "PELKO.LOG");
          EXPECT_EQ(logged_removal(log), suggested);
          EXPECT_EQ(static_cast<std::int64_t>(testing::log_entries(log).size()), suggested_messages(out));
        }
}

// A text whose kept lines fit the line table with the keywords in use, but
// not with the suggested ones, is squeezed whole again: pelko-check stops
// where a run with the suggested keywords would, rather than reckon a total
// that no run reaches.
TEST(Check, ASuggestionThatOverfillsTheLineTableStopsAtItsMessage) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "Nn no field name\r";  // dropped by "Nn", never suggested
  text += "Received: r\r\r";
  for (int i = 0; i < 989; ++i) text += "L\r";
  testing::ScratchDir dir;
  testing::write_base(dir.path, {{.number = 1, .text = "Received: a\r\rBody\r" + std::string(1, '\0')},
                                 {.number = 2, .text = text + std::string(1, '\0')},
                                 {.number = 3, .text = "Received: c\r\rBody\r" + std::string(1, '\0')}});
  testing::write_file(dir / "PELKO.DAT", "Nn\r\n");
  auto check = run_check(dir.path, "--fields ");
  EXPECT_EQ(check.exit_code, kSubscriptOutOfRange) << check.streams.out;
  EXPECT_NE(check.streams.err.find("message 2 "), std::string::npos) << check.streams.err;
}

TEST(Check, AHostileSubjectAndFieldNameReachStandardOutputOnlyAsGlyphs) {
  testing::ScratchDir dir;
  const std::string hostile =
      "\x1b]0;owned\x07\x9b"
      "2J\x85\x7f\x0d";
  testing::write_base(dir.path,
                      {{.number = 1,
                        .subject = hostile,
                        .text = "Path: a\rX-" + hostile.substr(0, 11) + ": evil\r\rBody\r" + std::string(1, '\0')}});
  for (bool utf8 : {true, false}) {
    for (const char* options : {"", "--fields ", "--format=tsv ", "--fields --format=tsv "}) {
      SCOPED_TRACE(std::string(options) + (utf8 ? "UTF-8" : "ASCII"));
      StandardStreams streams = captured_streams(false, true);
      streams.terminal.utf8 = utf8;
      auto run = run_check(dir.path, options, streams);
      ASSERT_TRUE(goes_through(run.exit_code));
      const std::string& out = run.streams.out;
      // Decoded as UTF-8, no code point of C0 (but the line end and the
      // TSV tab), DEL or C1 is there.
      for (std::size_t i = 0; i < out.size();) {
        const auto lead = static_cast<unsigned char>(out[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ASSERT_TRUE(utf8 || length == 1) << "no byte above 0x7F without UTF-8, at " << i;
        ASSERT_LE(i + length, out.size());
        std::uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(out[i + k]) & 0x3F);
        EXPECT_FALSE((code < 0x20 && code != '\n' && code != '\t') || (code >= 0x7F && code <= 0x9F))
            << "U+" << std::hex << code << " at " << std::dec << i;
        i += length;
      }
      const bool fields = std::string(options).find("--fields") != std::string::npos;
      const std::string shown = fields ? (utf8 ? "X-\u2190]0;owned\u2022\u00a2:" : "X-?]0;owned??:")
                                       : (utf8 ? "\u2190]0;owned\u2022\u00a22J\u00e0\u2302\u266a" : "?]0;owned??2J???");
      EXPECT_NE(out.find(shown), std::string::npos) << out;
    }
  }
}

}  // namespace
}  // namespace pelko
