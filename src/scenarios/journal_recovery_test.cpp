// Whole runs on a base that a stopped run left with its journal: every mix
// of old and new sectors, rewrites cut at any byte, the log cut back to what
// is provably the group's own, damaged and foreign journals.
#include "squeeze/rewrite_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/coding.h"
#include "platform/error_numbers.h"
#include "platform/fault_injection.h"
#include "programs/driver.h"
#include "testing/base_fixture.h"
#include "testing/journal_fixture.h"
#include "testing/log_entries.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::kNul;
using testing::read_file;

// Two messages whose texts cross sector boundaries of MSG.BBS (512 and
// 1024), so that a power cut can leave each sector part old or new.
std::string text_of(const std::string& subject, std::size_t body) {
  // A body of no repeating period that a squeeze's shift could match, so that
  // each sector of the new text differs from the old one.
  std::string lines;
  for (std::size_t i = 0; i < body; ++i) lines += static_cast<char>('a' + (i * i + i / 3) % 26);
  return "Path: a!b!c\rX-Mailer: m\r   folded line\rSubject: " + subject + "\r\r" + lines + "\r" + kNul;
}
const std::vector<testing::FixtureMessage> kBase = {{.number = 1, .text = text_of("one", 700)},
                                                    {.number = 2, .text = text_of("two", 450)}};

// What a clean run makes of the base: the texts before and after, the
// banner and the two log entries.
struct Clean {
  std::string before, after, banner;
  std::vector<std::string> entries;
  Clean() {
    testing::ScratchDir dir;
    testing::write_base(dir.path, kBase);
    before = read_file(dir / "MSG.BBS");
    EXPECT_EQ(testing::run_whole("pelko.cfg", dir.path).exit_code, 0);
    after = read_file(dir / "MSG.BBS");
    const std::string log = read_file(dir / "PELKO.LOG");
    const std::size_t first = log.find("Msg: "), second = log.find("Msg: ", first + 1), end = log.find("Processed");
    banner = log.substr(0, first);
    entries = {log.substr(first, second - first), log.substr(second, end - second)};
  }
};

const Clean& clean() {
  static const Clean* c = new Clean;
  return *c;
}

// The sector parts of the two extents, as [start, end) of MSG.BBS.
std::vector<std::pair<std::size_t, std::size_t>> sector_parts() {
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  const std::vector<std::uint32_t> offsets = testing::text_offsets(kBase);
  for (std::size_t i = 0; i < kBase.size(); ++i) {
    std::size_t at = offsets[i];
    const std::size_t end = at + kBase[i].text.size();
    while (at < end) {
      const std::size_t next = std::min((at / kSectorSize + 1) * kSectorSize, end);
      parts.emplace_back(at, next);
      at = next;
    }
  }
  return parts;
}

// A base as a stopped run left it: MSG.BBS with the parts in `new_parts`
// new, the log with its banner and then `log_tail`, and the group's journal.
struct Stopped {
  testing::ScratchDir dir;
  std::string journal;
  Stopped(unsigned new_parts, const std::string& log_tail, const std::function<void(GroupHead&)>& change = nullptr) {
    testing::write_base(dir.path, kBase);
    std::string text = clean().before;
    const auto parts = sector_parts();
    for (std::size_t p = 0; p < parts.size(); ++p) {
      if (new_parts & (1u << p))
        text.replace(parts[p].first, parts[p].second - parts[p].first,
                     clean().after.substr(parts[p].first, parts[p].second - parts[p].first));
    }
    testing::write_file(dir / "MSG.BBS", text);
    testing::write_file(dir / "PELKO.LOG", clean().banner + log_tail);
    journal =
        testing::group_journal(dir.path, kBase, {"Path:", "X-Mailer:"}, clean().entries, clean().banner.size(), change);
    testing::write_file(dir / "PELKO.JNL", journal);
  }
};

// The journal of a group of message `i` alone (its number `number`), in
// slots of kSlot bytes, as a run writes it.
constexpr std::uint64_t kSlot = 64u << 10;
std::string group(const Stopped& s, std::size_t i, std::uint64_t number) {
  return testing::group_journal(s.dir.path, kBase, {"Path:", "X-Mailer:"}, clean().entries,
                                clean().banner.size() + (i == 0 ? 0 : clean().entries[0].size()),
                                [&](GroupHead& h) {
                                  h.number = number;
                                  h.slot_size = kSlot;
                                },
                                {i});
}

// The journal file whose slots hold `slots`, each at its place.
std::string in_slots(const std::vector<std::string>& slots) {
  std::string file;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    file += slots[i];
    if (i + 1 < slots.size()) file.resize((i + 1) * kSlot, '\0');
  }
  return file;
}

// A group's journal as an earlier version wrote it: its head `head_size`
// bytes (no check sum of its own; the first ones no slot size either), its
// body without the place of the run's banner.
std::string earlier_version(const std::string& j, std::string_view magic, std::size_t head_size) {
  std::string body = j.substr(48, j.size() - 48 - 16);
  body.erase(40, 16);
  std::string head = j.substr(0, head_size);
  head.replace(0, 8, magic);
  encode_fixed_le(head.data() + 8, body.size(), 8);
  encode_fixed_le(head.data() + 16, check_sum(body), 8);
  return head + body + j.substr(j.size() - 16);
}

// A slot whose group is on the disk: its marks cleared.
std::string cleared(std::string slot) {
  std::fill_n(slot.begin(), 8, '\0');      // the magic
  std::fill_n(slot.end() - 16, 16, '\0');  // the commit mark
  return slot;
}

// After any stop and one more run: both messages wholly squeezed, exactly
// one whole entry for each in the log, no journal left.
void expect_put_right(const Stopped& s, const std::string& line) {
  auto run = testing::run_whole("pelko.cfg", s.dir.path);
  EXPECT_EQ(run.exit_code, 0) << run.streams.out;
  EXPECT_EQ(read_file(s.dir / "MSG.BBS"), clean().after);
  const std::string log = read_file(s.dir / "PELKO.LOG");
  EXPECT_EQ(testing::logged_numbers(log), (std::multiset<int>{1, 2})) << log;
  EXPECT_EQ(log.rfind(clean().banner, 0), 0u);
  EXPECT_EQ(log.substr(clean().banner.size(), clean().banner.size()), clean().banner)
      << "the next banner follows the old one: the group's entries are cut off";
  EXPECT_FALSE(testing::file_exists(s.dir / "PELKO.JNL"));
  EXPECT_NE(run.streams.err.find(line), std::string::npos) << run.streams.err;
}

TEST(JournalRecovery, EveryMixOfOldAndNewSectorsIsPutBackAndLoggedOnce) {
  const auto parts = sector_parts();
  ASSERT_EQ(parts.size(), 4u) << "each message crosses a sector boundary";
  const std::string& e1 = clean().entries[0];
  const std::string& e2 = clean().entries[1];
  for (unsigned mix = 0; mix < (1u << parts.size()); ++mix) {
    SCOPED_TRACE("new parts " + std::to_string(mix));
    // Killed before, inside or after the entries; or the power lost, leaving
    // an entry cut short or lost.
    for (const std::string& tail : {std::string(), e1, e1 + e2, e1 + e2.substr(0, 30), std::string(e1.size(), '\0')}) {
      const std::string line = mix == 0 && tail.empty() ? "" : "put back as they were";
      expect_put_right(Stopped(mix, tail), line);
    }
  }
}

// A rewrite that failed half done (its first bytes new, the rest old, at
// any byte), with every sector before it new or old as a power cut then
// left it: the message is put back from the journal alone.
TEST(JournalRecovery, ARewriteCutAtAnyByteIsPutBack) {
  const std::size_t size = kBase[0].text.size();
  // Every byte about the sector boundary, every thirteenth elsewhere.
  for (std::size_t cut = 1; cut < size; cut += cut >= 500 && cut < 530 ? 1 : 13) {
    SCOPED_TRACE("cut after byte " + std::to_string(cut));
    Stopped s(0, "");
    std::string text = read_file(s.dir / "MSG.BBS");
    text.replace(0, cut, clean().after.substr(0, cut));
    if (cut > 512 && cut % 2 == 0) text.replace(0, 512, clean().before.substr(0, 512));  // its first sector old
    testing::write_file(s.dir / "MSG.BBS", text);
    ASSERT_NE(text, clean().before);
    expect_put_right(s, "put back as they were");
  }
}

// The line says that log entries were cut off only when some were: a stop
// before the group's entries reached the log leaves none to cut.
TEST(JournalRecovery, TheLineSaysWhatWasCutOffTheLog) {
  for (const bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "the entries logged" : "no entry logged yet");
    Stopped s(0b1111, logged ? clean().entries[0] + clean().entries[1] : "");
    const auto run = testing::run_whole("pelko.cfg", s.dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.streams.err;
    EXPECT_NE(run.streams.err.find(logged ? "their log entries cut off (2), to be squeezed again"
                                          : "no entry of theirs found in the log, to be squeezed again"),
              std::string::npos)
        << run.streams.err;
    EXPECT_EQ(testing::logged_numbers(read_file(s.dir / "PELKO.LOG")), (std::multiset<int>{1, 2}));
  }
}

// A text whose every line is dropped becomes NULs only, no marker line: a
// stop that left it so (or half so) is put back like any other.
TEST(JournalRecovery, AMessageWhoseEveryLineWasDroppedIsPutBack) {
  const std::vector<testing::FixtureMessage> base = {{.number = 1, .text = "Path: a\rX-Mailer: m" + kNul}, kBase[1]};
  testing::ScratchDir clean_dir;
  testing::write_base(clean_dir.path, base);
  const std::string before = read_file(clean_dir / "MSG.BBS");
  ASSERT_EQ(testing::run_whole("pelko.cfg", clean_dir.path).exit_code, 0);
  const std::string after = read_file(clean_dir / "MSG.BBS");
  ASSERT_EQ(after.substr(0, base[0].text.size()), std::string(base[0].text.size(), '\0'));
  for (const std::size_t cut : {base[0].text.size(), std::size_t{5}}) {
    SCOPED_TRACE(cut);
    testing::ScratchDir dir;
    testing::write_base(dir.path, base);
    testing::write_file(dir / "PELKO.LOG", "");
    testing::write_file(dir / "PELKO.JNL", testing::group_journal(dir.path, base, {"Path:", "X-Mailer:"}, {"", ""}, 0));
    std::string text = before;
    text.replace(0, cut, after.substr(0, cut));  // the first text rewritten, wholly or in part
    testing::write_file(dir / "MSG.BBS", text);
    auto run = testing::run_whole("pelko.cfg", dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.streams.err;
    EXPECT_NE(run.streams.err.find("put back as they were"), std::string::npos) << run.streams.err;
    EXPECT_EQ(read_file(dir / "MSG.BBS"), after);
  }
}

// A message that a stopped run's group left neither old nor rewritten was
// changed since: the run leaves it as it is, never squeezes it, names it in
// a line of its own and ends with an exit code that is not 0; pelko-check
// tells the same beforehand.
TEST(JournalRecovery, AMessageThatIsNeitherOldNorNewIsLeftAloneAndNamed) {
  Stopped s(0b0011, "");
  std::string text = read_file(s.dir / "MSG.BBS");
  text[600] = 'Z';  // in the first message's second part, its first part new
  testing::write_file(s.dir / "MSG.BBS", text);
  const std::size_t first_size = kBase[0].text.size();

  const testing::WholeRun check = testing::check_whole("pelko.cfg", s.dir.path);
  EXPECT_EQ(check.exit_code, kExitWarnings);
  EXPECT_NE(check.streams.out.find("00001   7 left-alone"), std::string::npos) << check.streams.out;
  EXPECT_NE(check.streams.out.find("Total: 2 chosen, 1 to squeeze"), std::string::npos) << check.streams.out;

  auto run = testing::run_whole("pelko.cfg", s.dir.path);
  EXPECT_EQ(run.exit_code, kExitLeftAlone);
  EXPECT_NE(run.streams.err.find("1 message(s) that are neither as they were nor as that run rewrote them"),
            std::string::npos)
      << run.streams.err;
  EXPECT_NE(run.streams.err.find("Msg: 00001 (the text at offset 0 of .\\MSG.BBS) is neither as it was nor as the run"
                                 " that left"),
            std::string::npos)
      << run.streams.err;
  const std::string now = read_file(s.dir / "MSG.BBS");
  EXPECT_EQ(now.substr(0, first_size), text.substr(0, first_size)) << "the changed message stays as it is";
  EXPECT_EQ(now.substr(first_size), clean().after.substr(first_size));
  EXPECT_EQ(testing::logged_numbers(read_file(s.dir / "PELKO.LOG")), (std::multiset<int>{2}));
  EXPECT_FALSE(testing::file_exists(s.dir / "PELKO.JNL"));
}

// Recovery cuts off the log only what is provably the group's own entries:
// another base's run record that shares the log, a line of another program,
// and the entry of a message left alone all stay; a copy of the log put in
// its place is the same log.
TEST(JournalRecovery, TheLogLosesOnlyWhatIsProvablyTheGroupsOwn) {
  const std::string& e1 = clean().entries[0];
  const std::string& e2 = clean().entries[1];
  const std::string other_run =
      "PELKO v1.10 run on  6-Mar-1998 at  3:15 am\r\nMsg: 00009  Subj: another base\r\n"
      "     Old Size:   900  New Size:   800\r\nProcessed 1 Messages\r\n       100 bytes removed\r\n\r\n";
  const std::string other_program = "rotated by logrotate\r\n";
  struct Case {
    const char* name;
    unsigned new_parts;
    std::string tail;
    std::function<void(const Stopped&)> change;  // after the stop, before the next run
    std::string stays;                           // what the log keeps behind the banner, before the next run's record
  } cases[] = {
      {"another base's run, no entry of the group's", 0b1111, other_run, nullptr, other_run},
      {"the group's first entry, then another base's run", 0b1111, e1 + other_run, nullptr, other_run},
      {"part of the group's first entry, then another base's run", 0b1111, e1.substr(0, 30) + other_run, nullptr,
       other_run},
      {"a line of another program behind a part of an entry", 0b1111, e1 + e2.substr(0, 30) + other_program, nullptr,
       e2.substr(0, 30) + other_program},
      {"the log replaced by a copy of itself", 0b1111, e1 + e2,
       [](const Stopped& s) {
         // Written aside and renamed over it, as an editor saves: another file.
         testing::write_file(s.dir / "PELKO.NEW", read_file(s.dir / "PELKO.LOG"));
         std::filesystem::rename(s.dir / "PELKO.NEW", s.dir / "PELKO.LOG");
       },
       ""},
      {"a message changed since keeps its entry", 0b0011, e1 + e2,
       [](const Stopped& s) {
         std::string text = read_file(s.dir / "MSG.BBS");
         text[600] = 'Z';  // the first message, squeezed, then edited by the board
         testing::write_file(s.dir / "MSG.BBS", text);
       },
       e1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stopped s(c.new_parts, c.tail);
    if (c.change) c.change(s);
    auto run = testing::run_whole("pelko.cfg", s.dir.path);
    EXPECT_EQ(run.exit_code, c.stays == e1 ? kExitLeftAlone : 0) << run.streams.out;
    const std::string log = read_file(s.dir / "PELKO.LOG");
    const std::string expected_start = clean().banner + c.stays + clean().banner;
    EXPECT_EQ(log.substr(0, expected_start.size()), expected_start) << log;
    // Every message is logged once in the next run's record (but the one
    // left alone, whose entry stayed).
    const std::string record = log.substr(expected_start.size() - clean().banner.size());
    const std::multiset<int> expected_numbers = c.stays == e1 ? std::multiset<int>{2} : std::multiset<int>{1, 2};
    EXPECT_EQ(testing::logged_numbers(record), expected_numbers) << record;
    EXPECT_FALSE(testing::file_exists(s.dir / "PELKO.JNL"));
  }
}

// A write that fails while a group is put back is told with the file it
// failed on: MSG.BBS, or the log; the journal stays for the run after.
TEST(JournalRecovery, AFailureWhilePuttingBackNamesItsFile) {
  const std::string other_run =
      "PELKO v1.10 run on  6-Mar-1998 at  3:15 am\r\nMsg: 00009  Subj: another base\r\n"
      "     Old Size:   900  New Size:   800\r\nProcessed 1 Messages\r\n       100 bytes removed\r\n\r\n";
  // Both texts new; another base's record behind the group's entry moves
  // to where the group began. Write 1 is the lock file's line, writes 2 and
  // 3 put the texts back, write 4 moves that record.
  for (const auto& [nth, file] : {std::pair<long, std::string>{2, "MSG.BBS"}, {4, "PELKO.LOG"}}) {
    SCOPED_TRACE(file);
    Stopped s(0b1111, clean().entries[0] + other_run);
    FaultInjection fault;
    fault.kind = IoKind::kWrite;
    fault.nth = nth;
    g_fault_injection = &fault;
    auto run = testing::run_whole("pelko.cfg", s.dir.path);
    g_fault_injection = nullptr;
    EXPECT_EQ(run.exit_code, kDeviceIoError);
    EXPECT_NE(run.streams.err.find("records: .\\" + file + " (" + s.dir / file + "): "), std::string::npos)
        << run.streams.err;
    EXPECT_TRUE(testing::file_exists(s.dir / "PELKO.JNL"));

    auto again = testing::run_whole("pelko.cfg", s.dir.path);
    EXPECT_EQ(again.exit_code, 0) << again.streams.err;
    EXPECT_EQ(read_file(s.dir / "MSG.BBS"), clean().after);
    const std::string log = read_file(s.dir / "PELKO.LOG");
    EXPECT_EQ(testing::logged_numbers(log), (std::multiset<int>{1, 2, 9})) << log;
    EXPECT_FALSE(testing::file_exists(s.dir / "PELKO.JNL"));
  }
}

// pelko-check with a journal left behind says what the next run does with
// each message of its group, and its totals are what that run then does
// (the messages it puts back are judged as they will be).
TEST(JournalRecovery, PelkoCheckTellsWhatTheNextRunDoesWithAPendingJournal) {
  for (unsigned mix : {0b0000u, 0b0101u, 0b1111u}) {
    SCOPED_TRACE("new parts " + std::to_string(mix));
    Stopped s(mix, mix == 0 ? "" : clean().entries[0]);
    const testing::WholeRun check = testing::check_whole("pelko.cfg", s.dir.path);
    const std::string& out = check.streams.out;
    const std::string account =
        mix == 0 ? "whole and old: nothing to put back" : "half done or squeezed: put back as it was";
    EXPECT_NE(out.find("  Msg: 00001 at offset 0: " + account), std::string::npos) << out;
    EXPECT_NE(out.find("  Msg: 00002 at offset "), std::string::npos) << out;
    const std::string total = out.substr(out.rfind("Total: "));

    auto run = testing::run_whole("pelko.cfg", s.dir.path);
    ASSERT_EQ(run.exit_code, 0) << run.streams.err;
    const std::string log = read_file(s.dir / "PELKO.LOG");
    std::int64_t removed = 0;
    int squeezed = 0;
    for (const testing::LogEntry& e : testing::log_entries(log.substr(log.rfind("PELKO v")))) {
      removed += e.old_size - e.new_size;
      ++squeezed;
    }
    EXPECT_EQ(total, "Total: 2 chosen, " + std::to_string(squeezed) + " to squeeze, " + std::to_string(removed) +
                         " bytes to remove\n");
  }
}

// A journal whose own write was cut, at any length, was never followed by a
// write to MSG.BBS: it is not applied, and removed, with a line that says so
// (never in silence).
TEST(JournalRecovery, AJournalCutAtAnyLengthIsIgnored) {
  const std::size_t whole_size = Stopped(0, "").journal.size();
  // Every length in the head and about the commit mark, every 17th between.
  const auto next_length = [&](std::size_t length) {
    return length < 64 || length + 64 > whole_size ? length + 1 : length + 17;
  };
  for (std::size_t length = 0; length < whole_size; length = next_length(length)) {
    SCOPED_TRACE(length);
    Stopped s(0, "");
    // Each base's own journal (the base's path is in it, so its size may
    // differ by a byte or two).
    if (length >= s.journal.size()) continue;
    const std::size_t body_end = s.journal.size() - 16;  // the commit mark is the last 16 bytes
    testing::write_file(s.dir / "PELKO.JNL", s.journal.substr(0, length));
    auto run = testing::run_whole("pelko.cfg", s.dir.path);
    ASSERT_EQ(run.exit_code, 0) << run.streams.err;
    const std::string told = length == 0         ? "holds no group under way"
                             : length < body_end ? "holds a group whose journal write was cut before it was committed"
                                                 : "holds a whole group whose commit mark is not there";
    EXPECT_EQ(run.streams.err.rfind("pelko: note: .\\PELKO.JNL (" + s.dir / "PELKO.JNL" + ")", 0), 0u)
        << run.streams.err;
    EXPECT_NE(run.streams.err.find(told), std::string::npos) << run.streams.err;
    EXPECT_EQ(std::count(run.streams.err.begin(), run.streams.err.end(), '\n'), 1) << run.streams.err;
    EXPECT_FALSE(testing::file_exists(s.dir / "PELKO.JNL"));
    EXPECT_EQ(read_file(s.dir / "MSG.BBS"), clean().after);
  }
}

// A journal that does not read as a whole group is never removed in silence:
// a cut one is named and removed; a whole body serves to put its group back
// whatever became of its mark; anything else is damage, kept for the sysop,
// and the run stops before it writes.
TEST(JournalRecovery, ADamagedJournalIsNeverRemovedInSilence) {
  struct Case {
    const char* name;
    unsigned new_parts;  // the stopped run's rewrites: none, or both messages
    std::function<std::string(const std::string&)> spoil;
    int exit_code;
    std::string told;
  } cases[] = {
      {"garbage bytes", 0b1111, [](const std::string&) { return std::string(4000, 'g'); }, kPathFileAccessError,
       "holds a damaged record"},
      {"a changed byte in the body size", 0b1111,
       [](const std::string& j) {
         std::string d = j;
         ++d[8];
         return d;
       },
       kPathFileAccessError, "holds a damaged record"},
      {"a changed byte in the commit mark", 0b1111,
       [](const std::string& j) {
         std::string d = j;
         ++d[d.size() - 4];
         return d;
       },
       0, "put back as they were"},
      {"a changed group number", 0b1111,
       [](const std::string& j) {
         std::string d = j;
         ++d[24];
         return d;
       },
       kPathFileAccessError, "holds a damaged record"},
      {"cut to half its length", 0, [](const std::string& j) { return j.substr(0, j.size() / 2); }, 0,
       "holds a group whose journal write was cut"},
      {"an empty file", 0, [](const std::string&) { return std::string(); }, 0, "holds no group under way"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stopped s(c.new_parts, c.new_parts ? clean().entries[0] : "");
    const std::string journal = c.spoil(s.journal);
    testing::write_file(s.dir / "PELKO.JNL", journal);
    const std::string text = read_file(s.dir / "MSG.BBS"), log = read_file(s.dir / "PELKO.LOG");
    auto run = testing::run_whole("pelko.cfg", s.dir.path);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.streams.err;
    EXPECT_NE(run.streams.err.find(c.told), std::string::npos) << run.streams.err;
    if (c.exit_code != 0) {
      EXPECT_EQ(read_file(s.dir / "PELKO.JNL"), journal) << "kept as it is";
      EXPECT_EQ(read_file(s.dir / "MSG.BBS"), text);
      EXPECT_EQ(read_file(s.dir / "PELKO.LOG"), log);
      continue;
    }
    EXPECT_FALSE(testing::file_exists(s.dir / "PELKO.JNL"));
    EXPECT_EQ(read_file(s.dir / "MSG.BBS"), clean().after);
    EXPECT_EQ(testing::logged_numbers(read_file(s.dir / "PELKO.LOG")), (std::multiset<int>{1, 2}));
  }
}

// The run writes each group over the last one in place, once that one's
// marks (its head and its commit mark) are cleared: what a group leaves of
// the bytes behind its own is no part of it.
TEST(JournalRecovery, AGroupWrittenOverAnEarlierOneInPlaceIsReadAsItself) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> from_whole;  // the journal file, from the whole group's
    bool applied;
    std::string told;  // when not applied
  } cases[] = {
      {"an earlier group's marks cleared",
       [](const std::string& whole) {
         return std::string(8, '\0') + whole.substr(8, whole.size() - 24) + std::string(16, '\0');
       },
       false, "holds no group under way"},
      {"the commit mark of an earlier group where this one's goes",
       [](const std::string& whole) {
         std::string j = whole;
         ++j[j.size() - 16];  // the number in the mark
         return j;
       },
       false, "holds a whole group whose commit mark is not there"},
      {"a whole group before an earlier group's bytes",
       [](const std::string& whole) { return whole + std::string(5000, 'e') + whole.substr(0, 100); }, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In slots, as a run writes its groups: a cleared head tells their size.
    Stopped s(c.applied ? 0b1111 : 0, c.applied ? clean().entries[0] : "",
              [](GroupHead& h) { h.slot_size = 64u << 10; });
    testing::write_file(s.dir / "PELKO.JNL", c.from_whole(s.journal));
    if (c.applied) {
      expect_put_right(s, "put back as they were");
      continue;
    }
    auto run = testing::run_whole("pelko.cfg", s.dir.path);
    ASSERT_EQ(run.exit_code, 0) << run.streams.err;
    EXPECT_NE(run.streams.err.find(c.told), std::string::npos) << run.streams.err;
    EXPECT_FALSE(testing::file_exists(s.dir / "PELKO.JNL"));
    EXPECT_EQ(read_file(s.dir / "MSG.BBS"), clean().after);
  }
}

// The run writes its groups into the journal's three slots by turns, the
// next group's journal while the group before it is rewritten: the whole
// groups a stop leaves are put back as one, from the oldest one's start;
// one whose marks were cleared is on the disk and stays. A journal of an
// earlier version (one group, a 32-byte head) is read as it was.
TEST(JournalRecovery, TheRunsLastGroupsInTheSlotsArePutBackAsOne) {
  const std::string& banner = clean().banner;
  const std::vector<std::string>& entries = clean().entries;
  struct Case {
    const char* name;
    unsigned new_parts;  // of MSG.BBS, as in Stopped
    std::function<std::string(const Stopped&)> journal;
    int exit_code;
    std::string told;
    std::size_t kept;  // entries that stay: their groups were on the disk
  } cases[] = {
      {"the older group in the first slot", 0b1111,
       [&](const Stopped& s) {
         return in_slots({group(s, 0, 7), group(s, 1, 8)});
       },
       0, "put back as they were", false},
      {"the older group in the last slot", 0b0111,
       [&](const Stopped& s) {
         return in_slots({group(s, 1, 8), "", group(s, 0, 7)});
       },
       0, "put back as they were", 0},
      {"the older group's marks cleared", 0b0111,
       [&](const Stopped& s) {
         return in_slots({cleared(group(s, 0, 7)), group(s, 1, 8)});
       },
       0, "put back as they were", 1},
      {"a whole group older than a cleared one (its clearing lost)", 0b11111,
       [&](const Stopped& s) {
         return in_slots({group(s, 0, 7), cleared(group(s, 1, 8))});
       },
       0, "holds no group under way", 2},
      {"two groups whose numbers do not follow", 0b1111,
       [&](const Stopped& s) {
         return in_slots({group(s, 0, 7), "", group(s, 1, 9)});
       },
       kPathFileAccessError, "holds a damaged record", 0},
      {"an earlier version's journal of slots", 0b0111,
       [&](const Stopped& s) {
         return in_slots({cleared(earlier_version(group(s, 0, 7), "PELKOJN5", 40)),
                          earlier_version(group(s, 1, 8), "PELKOJN5", 40)});
       },
       0, "put back as they were", 1},
      {"an earlier version's journal", 0b1111,
       [&](const Stopped& s) {
         return earlier_version(
             testing::group_journal(s.dir.path, kBase, {"Path:", "X-Mailer:"}, entries, banner.size()), "PELKOJN4", 32);
       },
       0, "put back as they were", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stopped s(c.new_parts, entries[0] + entries[1]);
    testing::write_file(s.dir / "PELKO.JNL", c.journal(s));
    const std::string before = read_file(s.dir / "MSG.BBS");
    auto run = testing::run_whole("pelko.cfg", s.dir.path);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.streams.err;
    EXPECT_NE(run.streams.err.find(c.told), std::string::npos) << run.streams.err;
    if (c.exit_code != 0) {
      EXPECT_EQ(read_file(s.dir / "MSG.BBS"), before) << "nothing applied";
      EXPECT_TRUE(testing::file_exists(s.dir / "PELKO.JNL"));
      continue;
    }
    EXPECT_EQ(read_file(s.dir / "MSG.BBS"), clean().after);
    const std::string log = read_file(s.dir / "PELKO.LOG");
    EXPECT_EQ(testing::logged_numbers(log), (std::multiset<int>{1, 2})) << log;
    std::string kept = banner;
    for (std::size_t i = 0; i < c.kept; ++i) kept += entries[i];
    EXPECT_EQ(log.substr(kept.size(), banner.size()), banner) << "the groups' entries are cut off: " << log;
    EXPECT_FALSE(testing::file_exists(s.dir / "PELKO.JNL"));
  }
}

// A stopped run's journal, damaged after it was written: every byte of its
// heads and marks changed, every sector zeroed, cut at any length. Whatever
// it became, no wrong byte is put back, and a text the stop left half
// rewritten is never left so by a run that ends with 0: it is put back, or
// the journal is kept, the run refused and the text named.
TEST(JournalRecovery, ADamagedJournalNeverLeavesATornMessageInSilence) {
  const std::vector<std::uint32_t> offsets = testing::text_offsets(kBase);
  const auto parts = sector_parts();
  const auto part_mask = [&](std::size_t whole_message, std::size_t torn) {
    unsigned mask = 0;
    bool first_of_torn = true;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      const std::size_t i = parts[p].first >= offsets[1] ? 1 : 0;
      if (i == whole_message) mask |= 1u << p;
      if (i == torn && first_of_torn) {
        mask |= 1u << p;
        first_of_torn = false;
      }
    }
    return mask;
  };
  struct Layout {
    const char* name;
    unsigned new_parts;
    std::size_t torn;  // the message the stop left half rewritten
    std::function<std::string(const Stopped&)> journal;
  } layouts[] = {
      {"one group of both messages", part_mask(9, 0), 0, [](const Stopped& s) { return s.journal; }},
      {"a cleared group, then the stopped one", part_mask(0, 1), 1,
       [](const Stopped& s) {
         return in_slots({cleared(group(s, 0, 7)), group(s, 1, 8)});
       }},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // Each damage as done to a base's own journal (its base's path is in
    // it, so its size may differ by a byte or two from another base's).
    using Spoil = std::function<std::string(const std::string&)>;
    std::vector<std::pair<std::string, Spoil>> variants;
    const auto change = [](std::size_t at) {
      return [at](std::string j) {
        if (at < j.size()) ++j[at];
        return j;
      };
    };
    // The bytes recovery acts on: each slot's head, and the commit marks
    // (the first slot's where its group ends, the last one's at the end).
    const std::size_t size = [&] {
      Stopped s(layout.new_parts, "", [](GroupHead& h) { h.slot_size = kSlot; });
      return layout.journal(s).size();
    }();
    for (std::size_t slot = 0; slot * kSlot < size; ++slot) {
      for (std::size_t i = 0; i < 48; ++i)
        variants.emplace_back("byte " + std::to_string(slot * kSlot + i) + " changed", change(slot * kSlot + i));
    }
    for (std::size_t i = 0; i < 16; ++i) {
      variants.emplace_back("byte " + std::to_string(i) + " of the first slot's mark changed", [i](std::string j) {
        const std::size_t end = j.find_last_not_of('\0', std::min<std::size_t>(j.size(), kSlot) - 1) + 1;
        ++j[std::max<std::size_t>(end, 16) - 16 + i];
        return j;
      });
      variants.emplace_back("byte " + std::to_string(i) + " of the last mark changed", [i](std::string j) {
        ++j[j.size() - 16 + i];
        return j;
      });
    }
    for (std::size_t at = 0; at < size; at += kSectorSize) {
      variants.emplace_back("sector at " + std::to_string(at) + " zeroed", [at](std::string j) {
        if (at < j.size())
          std::fill(j.begin() + static_cast<std::ptrdiff_t>(at),
                    j.begin() + static_cast<std::ptrdiff_t>(std::min(at + kSectorSize, j.size())), '\0');
        return j;
      });
    }
    for (std::size_t length = 1; length + 1 < size; length += length % kSlot < 64 ? 1 : 97)
      variants.emplace_back("cut to " + std::to_string(length),
                            [length](const std::string& j) { return j.substr(0, length); });

    const std::string label = "Msg: 0000" + std::to_string(layout.torn + 1);
    int refused = 0, put_right = 0;
    for (const auto& [name, spoil] : variants) {
      SCOPED_TRACE(name);
      Stopped s(layout.new_parts, clean().entries[0] + clean().entries[1], [](GroupHead& h) { h.slot_size = kSlot; });
      const std::string journal = spoil(layout.journal(s));
      testing::write_file(s.dir / "PELKO.JNL", journal);
      const std::string before = read_file(s.dir / "MSG.BBS");
      const bool record_kept = journal.find(kBase[layout.torn].text) != std::string::npos;
      // pelko-check foretells the run's refusal, naming the same text.
      const auto check = testing::check_whole("pelko.cfg", s.dir.path);
      auto run = testing::run_whole("pelko.cfg", s.dir.path);
      EXPECT_EQ(check.exit_code == kPathFileAccessError, run.exit_code != 0) << check.streams.err;
      if (run.exit_code == 0) {
        ++put_right;
        // A cut that took the torn text's record with it leaves nothing to
        // tell of it: the file is as a cut journal write leaves it.
        if (record_kept) {
          EXPECT_EQ(read_file(s.dir / "MSG.BBS"), clean().after) << run.streams.err;
        }
        continue;
      }
      ++refused;
      EXPECT_EQ(run.exit_code, kPathFileAccessError) << run.streams.err;
      EXPECT_EQ(read_file(s.dir / "MSG.BBS"), before) << "nothing applied";
      EXPECT_EQ(read_file(s.dir / "PELKO.JNL"), journal) << "kept as it is";
      if (record_kept) {
        EXPECT_NE(run.streams.err.find(label + " (the text at offset"), std::string::npos) << run.streams.err;
        EXPECT_NE(check.streams.err.find(label + " (the text at offset"), std::string::npos) << check.streams.err;
      }
    }
    std::printf("[ %s: %zu damaged journals, %d put right, %d refused ]\n", layout.name, variants.size(), put_right,
                refused);
  }
}

// Two bases that share one log, each stopped after its group's entries
// reached it, in either order, then run again in either order: the first
// recovery cuts its own entries out from between the other base's, and
// moves those back; the second finds its own where they went (its run's
// banner in front of them as far as it was). Each entry is in the log once,
// no line is torn, and each run tells what it cut off.
TEST(JournalRecovery, BasesThatShareALogPutItRightInAnyOrder) {
  const std::string& banner = clean().banner;
  const std::string entries = clean().entries[0] + clean().entries[1];
  for (const bool x_stopped_first : {true, false}) {
    for (const bool x_runs_first : {true, false}) {
      SCOPED_TRACE(std::string(x_stopped_first ? "x" : "y") + " stopped first, " + (x_runs_first ? "x" : "y") +
                   " runs first");
      testing::ScratchDir root;
      testing::make_dir(root / "logs");
      // The log as the two stops left it: each run's banner, then its group's entries.
      const std::string log = banner + entries + banner + entries;
      testing::write_file(root / "logs/PELKO.LOG", log);
      for (const char* name : {"x", "y"}) {
        const std::string dir = root / name;
        testing::make_dir(dir);
        testing::write_base(dir, kBase);
        testing::write_file(dir + "/PELKO.CFG",
                            "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH ../logs\r\n"
                            "INTERNET_BOARD_NUM 7\r\n");
        testing::write_file(dir + "/MSG.BBS", clean().after);  // both messages rewritten
        const bool first = (name[0] == 'x') == x_stopped_first;
        const std::uint64_t group_start = first ? banner.size() : 2 * banner.size() + entries.size();
        testing::write_file(dir + "/PELKO.LOG", "");  // (only for the journal's log identity)
        const std::string journal =
            testing::group_journal(dir, kBase, {"Path:", "X-Mailer:"}, clean().entries, group_start, [&](GroupHead& h) {
              h.banner_distance = banner.size();
              h.banner_sum = check_sum(banner);
            });
        std::filesystem::remove(dir + "/PELKO.LOG");
        testing::write_file(dir + "/PELKO.JNL", journal);
      }
      for (const char* name : x_runs_first ? std::vector<const char*>{"x", "y"} : std::vector<const char*>{"y", "x"}) {
        SCOPED_TRACE(name);
        auto run = testing::run_whole("pelko.cfg", root.path, root / name);
        EXPECT_EQ(run.exit_code, 0) << run.streams.err;
        EXPECT_NE(run.streams.err.find("their log entries cut off (2)"), std::string::npos) << run.streams.err;
        EXPECT_EQ(read_file(root / name + "/MSG.BBS"), clean().after);
        EXPECT_FALSE(testing::file_exists(root / name + "/PELKO.JNL"));
      }
      const std::string after = read_file(root / "logs/PELKO.LOG");
      EXPECT_EQ(testing::logged_numbers(after), (std::multiset<int>{1, 1, 2, 2})) << after;
      for (std::size_t at = after.find("PELKO v"); at != std::string::npos; at = after.find("PELKO v", at + 1))
        EXPECT_TRUE(at == 0 || after[at - 1] == '\n') << "a torn line before a banner: " << after;
    }
  }
}

// A run whose group's entries never reached the log, behind an earlier run
// of the same minute that logged the very same entries after the same
// banner: its banner is where it was, so nothing moved, and the earlier
// run's entries stay.
TEST(JournalRecovery, AnEarlierTwinRunInTheLogKeepsItsEntries) {
  const std::string& banner = clean().banner;
  const std::string earlier = banner + clean().entries[0] + clean().entries[1] + "Processed 2 Messages\r\n\r\n";
  const Stopped s(0, earlier.substr(banner.size()) + banner, [&](GroupHead& h) {
    h.log_length = earlier.size() + banner.size();
    h.banner_distance = banner.size();
    h.banner_sum = check_sum(banner);
  });
  const auto run = testing::run_whole("pelko.cfg", s.dir.path);
  EXPECT_EQ(run.exit_code, 0) << run.streams.err;
  EXPECT_EQ(read_file(s.dir / "MSG.BBS"), clean().after);
  const std::string log = read_file(s.dir / "PELKO.LOG");
  EXPECT_EQ(log.rfind(earlier, 0), 0u) << "the earlier run's record stays whole: " << log;
  EXPECT_EQ(testing::logged_numbers(log), (std::multiset<int>{1, 1, 2, 2})) << log;
}

// The same file system mounted through another device (USB disks, LVM and
// network shares across reboots): the same path and inode are the same base.
TEST(JournalRecovery, ABaseWhoseDeviceNumberChangedKeepsItsJournal) {
  const Stopped s(0b1111, clean().entries[0], [](GroupHead& h) { h.base.device += 1; });
  expect_put_right(s, "put back as they were");
}

// A base moved to another file system, copied, or restored from a backup
// with its journal: another inode and path, but every message of the group
// checks out here, so the journal is this base's.
TEST(JournalRecovery, ABaseMovedWithItsJournalKeepsIt) {
  const Stopped s(0b0111, clean().entries[0], [](GroupHead& h) {
    h.base.inode += 1;
    h.base_path = "/elsewhere/MSG.BBS";
  });
  expect_put_right(s, "every message of its group checks out here (a base moved, copied or restored from a backup)");
}

// A journal that is not this base's own, plain, whole group: the run ends
// before it writes anything, and leaves every file as it was.
TEST(JournalRecovery, AJournalThatIsNotTheBasesOwnIsNeverAppliedOrTouched) {
  struct Case {
    const char* name;
    std::function<bool(Stopped&)> make;  // false: the host cannot make it
    std::string line;
    bool other_base = false;
  } cases[] = {
      {"a damaged group",
       [](Stopped& s) {
         s.journal[200] ^= 1;
         testing::write_file(s.dir / "PELKO.JNL", s.journal);
         return true;
       },
       "holds a damaged record"},
      {"a group of another base",
       [](Stopped& s) {
         // Its texts are not here: this base's first text is neither old nor new.
         std::string text = read_file(s.dir / "MSG.BBS");
         text.replace(0, 4, "Xref");
         testing::write_file(s.dir / "MSG.BBS", text);
         return true;
       },
       "belongs to the message base /elsewhere/MSG.BBS", true},
      {"a symbolic link to MSG.BBS",
       [](Stopped& s) {
         std::filesystem::remove(s.dir / "PELKO.JNL");
         std::error_code error;
         std::filesystem::create_symlink("MSG.BBS", s.dir / "PELKO.JNL", error);
         return !error;
       },
       "is a symbolic link"},
      {"a hard link to MSG.BBS",
       [](Stopped& s) {
         std::filesystem::remove(s.dir / "PELKO.JNL");
         std::error_code error;
         std::filesystem::create_hard_link(s.dir / "MSG.BBS", s.dir / "PELKO.JNL", error);
         return !error;
       },
       "has another name as well"},
      {"a directory",
       [](Stopped& s) {
         std::filesystem::remove(s.dir / "PELKO.JNL");
         testing::make_dir(s.dir / "PELKO.JNL");
         return true;
       },
       "is not a plain file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stopped s(0b0101, "", [&](GroupHead& h) {
      if (c.other_base) {
        h.base.inode += 1;
        h.base_path = "/elsewhere/MSG.BBS";
      }
    });
    if (!c.make(s)) {
      std::printf("[ this host cannot make %s: not tried ]\n", c.name);
      continue;
    }
    const std::string text = read_file(s.dir / "MSG.BBS"), log = read_file(s.dir / "PELKO.LOG");
    const std::filesystem::file_status before = std::filesystem::symlink_status(s.dir / "PELKO.JNL");
    const std::string journal_before =
        before.type() == std::filesystem::file_type::regular ? read_file(s.dir / "PELKO.JNL") : "";

    auto run = testing::run_whole("pelko.cfg", s.dir.path);
    EXPECT_EQ(run.exit_code, kPathFileAccessError) << run.streams.out;
    EXPECT_NE(run.streams.err.find(c.line), std::string::npos) << run.streams.err;
    EXPECT_EQ(read_file(s.dir / "MSG.BBS"), text);
    EXPECT_EQ(read_file(s.dir / "PELKO.LOG"), log) << "not even a banner";
    const std::filesystem::file_status after = std::filesystem::symlink_status(s.dir / "PELKO.JNL");
    EXPECT_EQ(after.type(), before.type()) << "left where it is, as it was";
    if (after.type() == std::filesystem::file_type::regular) {
      EXPECT_EQ(read_file(s.dir / "PELKO.JNL"), journal_before);
    }
  }
}

TEST(JournalRecovery, ARunLeavesNoJournalBehindWhenNoMessageIsHalfWritten) {
  struct Case {
    const char* name;
    std::function<void(testing::ScratchDir&)> spoil;
    int exit_code;
  } cases[] = {
      {"a normal end", [](testing::ScratchDir&) {}, 0},
      {"no PELKO.DAT", [](testing::ScratchDir& d) { std::remove((d / "PELKO.DAT").c_str()); }, kFileNotFound},
      {"a bad record number after a squeeze",
       [](testing::ScratchDir& d) {
         testing::write_base(d.path, {kBase[0], {.number = 2, .text = kBase[1].text, .offset = 0x7FFFFFFF}});
       },
       kBadRecordNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    testing::write_base(dir.path, kBase);
    c.spoil(dir);
    EXPECT_EQ(testing::run_whole("pelko.cfg", dir.path).exit_code, c.exit_code);
    EXPECT_FALSE(testing::file_exists(dir / "PELKO.JNL"));
  }
}

TEST(JournalRecovery, AStopLaterInTheBaseStillSqueezesTheMessagesGatheredBeforeIt) {
  testing::ScratchDir dir;
  testing::write_base(dir.path, {kBase[0], {.number = 2, .text = kBase[1].text, .offset = 0x7FFFFFFF}});
  EXPECT_EQ(testing::run_whole("pelko.cfg", dir.path).exit_code, kBadRecordNumber);
  EXPECT_EQ(read_file(dir / "MSG.BBS").substr(0, 7), "\x01PELKO\r");
  EXPECT_EQ(testing::logged_numbers(read_file(dir / "PELKO.LOG")), (std::multiset<int>{1}));
}

}  // namespace
}  // namespace pelko
