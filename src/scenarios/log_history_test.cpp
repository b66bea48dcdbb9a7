// The log is history: whatever stops a run, and wherever, the bytes the log
// held before the run stay as they were (but for a Ctrl-Z near its end,
// where writing begins, and the NULs a power cut left), and whatever the
// run wrote comes after them, beginning with its banner.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "platform/fault_injection.h"
#include "run/stop_places.h"
#include "testing/base_fixture.h"
#include "testing/journal_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::FixtureMessage;
using testing::kNul;
using testing::read_file;
using testing::ScratchDir;

const std::vector<FixtureMessage> kBase = {
    {.number = 1, .text = "Path: a\rX-Mailer: m\rSubject: one\r\rBody one\r" + kNul},
    {.number = 2, .board = 3, .text = "Path: local\r\rNot chosen\r" + kNul},
    {.number = 3, .text = "Path: b\r      folded line\rSubject: three\r\rBody three\r" + kNul},
};

// Years of nights, as an older run left them.
const std::string kHistory =
    "PELKO v1.10 run on 24-Dec-1996 at 11:58 pm\r\n"
    "Msg: 00042  Subj: Re: Happy holidays                     \r\n"
    "     Old Size:  1812  New Size:  1204\r\n"
    "Processed 1 Messages\r\n"
    "       608 bytes removed\r\n"
    "\r\n";

const std::string kOldBanner = "PELKO v1.10 run on 24-Dec-1996 at 11:58 pm";

// `text` in UTF-16 (little-endian, as Notepad's "Unicode" and PowerShell's
// ">" write it).
std::string utf16(const std::string& text) {
  std::string wide;
  for (char c : text) wide += std::string{c, '\0'};
  return wide;
}

struct LogShape {
  const char* name;
  bool exists;
  std::string bytes;  // the log before the run
  std::string kept;   // what of it a run keeps, in front of its own lines
  // Whether every file operation is failed in turn over it too: the shapes
  // of a log's end that decide where the banner goes; the others are read as
  // the sysop wrote them, and meet every sysop's stop and a whole run.
  bool every_operation = false;
};

const LogShape kShapes[] = {
    {"absent", false, "", "", true},
    {"empty", true, "", "", true},
    {"whole lines", true, kHistory, kHistory, true},
    {"a Ctrl-Z at its end", true, kHistory + "\x1A", kHistory, true},
    {"NULs at its end", true, kHistory + std::string(300, '\0'), kHistory, true},
    {"no final CR LF", true, kHistory + "checked by the sysop", kHistory + "checked by the sysop", true},
    {"a year with no CR LF", true, kHistory + "2027", kHistory + "2027"},
    {"a year with no CR LF behind a summary line", true, kHistory + "Processed 0 Messages\r\n2027",
     kHistory + "Processed 0 Messages\r\n2027"},
    {"a sysop's line that begins as a summary", true, kHistory + "Processed lots by hand today",
     kHistory + "Processed lots by hand today"},
    {"a banner with the sysop's words behind it", true, kHistory + kOldBanner + " -- checked",
     kHistory + kOldBanner + " -- checked"},
    {"in UTF-16", true, utf16(kHistory), utf16(kHistory)},
    {"with a line in UTF-16 at its end", true, kHistory + utf16("nightly ok\r\n"), kHistory + utf16("nightly ok\r\n")},
    {"with CR line ends", true, "SYSOP line\r\n" + kOldBanner + "\rProcessed 1 Messages\r       321 bytes removed\r\r",
     "SYSOP line\r\n" + kOldBanner + "\rProcessed 1 Messages\r       321 bytes removed\r\r"},
    {"with a sysop's line behind NULs", true, kHistory + std::string(4096, '\0') + "after the NULs\r\n",
     kHistory + std::string(4096, '\0') + "after the NULs\r\n"},
    {"with NULs inside a line", true,
     kHistory + std::string("a sysop line\0\0\0 continued\r\n", 27) + std::string(5, '\0'),
     kHistory + std::string("a sysop line\0\0\0 continued\r\n", 27) + std::string(5, '\0')},
};

const std::string kBanner = "PELKO v1.10 run on  5-Mar-1998 at  9:07 am\r\n";

// The stop's place, read from the report's "at address SSSS:OOOO"; "" for
// a run that did not stop with a report.
std::string place_of(const std::string& out) {
  const std::string at = " at address ";
  const std::size_t where = out.rfind(at);
  return where == std::string::npos ? "" : out.substr(where + at.size(), 9);
}

std::string address(const StopPlace& place) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", place.segment, place.offset);
  return text;
}

// What the run left in the log is its old bytes (as far as they are kept),
// then nothing or the run's own lines from its banner on.
void expect_history_kept(const std::string& dir, const LogShape& shape) {
  const std::string log = testing::file_exists(dir + "/PELKO.LOG") ? read_file(dir + "/PELKO.LOG") : "";
  if (log == shape.bytes) return;  // not written at all
  ASSERT_GE(log.size(), shape.kept.size()) << "the log was cut: " << testing::file_exists(dir + "/PELKO.LOG");
  EXPECT_EQ(log.substr(0, shape.kept.size()), shape.kept) << "the log's history was written over";
  std::string added = log.substr(shape.kept.size());
  // A run that stopped before it knew the log from the base's files writes
  // its banner behind the NULs, rather than cut them.
  if (const std::string torn = shape.bytes.substr(shape.kept.size()); !torn.empty() && added.rfind(torn, 0) == 0)
    added.erase(0, torn.size());
  EXPECT_TRUE(added.empty() || added.rfind(kBanner, 0) == 0) << "what the run wrote: " << added;
}

// A sysop's way to stop a run: what it does to the base before the run.
struct SysopStop {
  const char* name;
  std::function<void(const std::string& dir)> make;
};

void write_config(const std::string& dir, const std::string& header, const std::string& text,
                  const std::string& board = "7") {
  testing::write_file(dir + "/PELKO.CFG", "MSGHDR_PATH " + header + "\r\nMSGTXT_PATH " + text +
                                              "\r\nKEYWORD_PATH .\r\nLOGFILE_PATH .\r\nINTERNET_BOARD_NUM " + board +
                                              "\r\n");
}

const SysopStop kSysopStops[] = {
    {"no configuration file", [](const std::string& dir) { std::remove((dir + "/PELKO.CFG").c_str()); }},
    {"a board number out of range", [](const std::string& dir) { write_config(dir, ".", ".", "300"); }},
    {"MSGHDR_PATH names no directory", [](const std::string& dir) { write_config(dir, "NOWHERE", "."); }},
    {"MSGTXT_PATH names no directory", [](const std::string& dir) { write_config(dir, ".", "NOWHERE"); }},
#ifndef _WIN32  // (Windows sees one directory in the two)
    {"MSGHDR_PATH names two directories",
     [](const std::string& dir) {
       testing::make_dir(dir + "/Base");
       testing::make_dir(dir + "/bASE");
       write_config(dir, "base", ".");
     }},
    {"MSGTXT_PATH names two directories",
     [](const std::string& dir) {
       testing::make_dir(dir + "/Base");
       testing::make_dir(dir + "/bASE");
       write_config(dir, ".", "base");
     }},
#endif
    {"MSGHDR.BBS is a directory",
     [](const std::string& dir) {
       std::remove((dir + "/MSGHDR.BBS").c_str());
       testing::make_dir(dir + "/MSGHDR.BBS");
     }},
    {"no PELKO.DAT", [](const std::string& dir) { std::remove((dir + "/PELKO.DAT").c_str()); }},
    {"PELKO.DAT with LF line ends", [](const std::string& dir) { testing::write_file(dir + "/PELKO.DAT", "Path:\n"); }},
    {"the base held by another run",
     [](const std::string& dir) { testing::write_file(dir + "/PELKO.LCK", "PELKO other-host 42\r\n"); }},
    {"a journal another base's run left",
     [](const std::string& dir) {
       ScratchDir other;
       const std::vector<FixtureMessage> elsewhere = {
           {.number = 1, .text = "Path: x\rX-Mailer: y\r\rElsewhere" + kNul}};
       testing::write_base(other.path, elsewhere);
       testing::write_file(other.path + "/PELKO.LOG", "");
       testing::write_file(dir + "/PELKO.JNL",
                           testing::group_journal(other.path, elsewhere, {"Path:", "X-Mailer:"}, {}, 0));
     }},
    {"a text offset no text can have",
     [](const std::string& dir) {
       testing::write_base(dir, {{.number = 1, .text = "Path: a\r\rBody" + kNul, .offset = 0x7FFFFFFF}});
     }},
    {"a text of more lines than the line table holds",
     [](const std::string& dir) {
       std::string text = "Path: a\r\r";
       for (int line = 0; line < 1100; ++line) text += "b\r";
       testing::write_base(dir, {{.number = 1, .text = text + kNul}});
     }},
    {"a header record with an unended text",
     [](const std::string& dir) {
       std::string headers = read_file(dir + "/MSGHDR.BBS");
       std::fill(headers.begin() + 8, headers.begin() + 128, 'x');  // no NUL to end From, To or Subject
       headers[80] = 1;                                             // a status that is not passed over
       testing::write_file(dir + "/MSGHDR.BBS", headers);
     }},
};

// The places a run can stop at from the reading of its configuration to
// the end of its pass, where it stops on a sysop's mistake or a file
// operation that fails. (A stop signal, and the closes and flushes of the
// normal end, are told apart in the tests of their own.)
const StopPlace kPlaces[] = {
    place::kOpenConfiguration, place::kReadConfiguration, place::kBoardRange,        place::kOpenLog,
    place::kReadLogTail,       place::kOpenHeaderFile,    place::kOpenTextFile,      place::kTakeLockFile,
    place::kRecoverJournal,    place::kOpenArchive,       place::kWriteBanner,       place::kOpenStripList,
    place::kReadStripList,     place::kStripListLineEnds, place::kReadHeaderRecord,  place::kDecodeHeader,
    place::kBadTextOffset,     place::kMeasureText,       place::kReadTextToSqueeze, place::kLineTableFull,
    place::kWriteText,         place::kWriteLogEntry,     place::kWriteJournal,      place::kOpenJournal,
    place::kWriteArchive,      place::kWriteSummary,
};

void make_log(const std::string& dir, const LogShape& shape) {
  if (shape.exists) testing::write_file(dir + "/PELKO.LOG", shape.bytes);
}

TEST(LogHistory, NoStopWritesOverTheLogsHistory) {
  std::map<std::string, std::set<std::string>> reached;  // a place's address: what stopped there
  for (const LogShape& shape : kShapes) {
    SCOPED_TRACE(std::string("a log ") + shape.name);
    for (const SysopStop& s : kSysopStops) {
      SCOPED_TRACE(s.name);
      ScratchDir dir;
      testing::write_base(dir.path, kBase);
      make_log(dir.path, shape);
      s.make(dir.path);
      const testing::WholeRun run = testing::run_whole("pelko.cfg", dir.path);
      EXPECT_NE(run.exit_code, 0) << run.streams.err;
      reached[place_of(run.streams.out)].insert(s.name);
      expect_history_kept(dir.path, shape);
      if (HasFailure()) return;
    }
    if (!shape.every_operation) {
      ScratchDir dir;
      testing::write_base(dir.path, kBase);
      make_log(dir.path, shape);
      EXPECT_EQ(testing::run_whole("pelko.cfg", dir.path).exit_code, 0);
      expect_history_kept(dir.path, shape);
      continue;
    }
    // Every file operation in turn fails.
    std::array<long, kIoKinds> counts{};
    {
      ScratchDir dir;
      testing::write_base(dir.path, kBase);
      make_log(dir.path, shape);
      FaultInjection counting;
      g_fault_injection = &counting;
      EXPECT_EQ(testing::run_whole("pelko.cfg", dir.path).exit_code, 0);
      g_fault_injection = nullptr;
      expect_history_kept(dir.path, shape);
      for (int k = 0; k < kIoKinds; ++k)
        counts[static_cast<std::size_t>(k)] = counting.done[static_cast<std::size_t>(k)];
    }
    for (int k = 0; k < kIoKinds; ++k) {
      for (long n = 1; n <= counts[static_cast<std::size_t>(k)]; ++n) {
        const std::string cause = "file operation " + std::to_string(k) + "." + std::to_string(n);
        SCOPED_TRACE(cause);
        ScratchDir dir;
        testing::write_base(dir.path, kBase);
        make_log(dir.path, shape);
        FaultInjection plan;
        plan.kind = static_cast<IoKind>(k);
        plan.nth = n;
        g_fault_injection = &plan;
        const testing::WholeRun run = testing::run_whole("pelko.cfg", dir.path);
        g_fault_injection = nullptr;
        reached[place_of(run.streams.out)].insert(cause);
        expect_history_kept(dir.path, shape);
        if (HasFailure()) return;
      }
    }
  }
  for (const StopPlace& p : kPlaces) EXPECT_TRUE(reached.contains(address(p))) << address(p) << " never reached";
}

}  // namespace
}  // namespace pelko
