#include "squeeze/rewrite_journal.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/coding.h"

namespace pelko {
namespace {

// A message of the journal whose old extent is `old` at `offset`, keeping
// the run of bytes [start, start + length) of it.
struct Record {
  std::string old, runs;
  JournalMessage message(std::uint64_t offset) const {
    JournalMessage m;
    m.text_offset = offset;
    m.old_extent = old;
    m.runs = runs.data();
    m.run_count = static_cast<std::uint32_t>(runs.size() / 8);
    return m;
  }
};

Record record(const std::string& old, std::uint32_t start, std::uint32_t length) {
  Record r{old, ""};
  put_fixed32(&r.runs, start);
  put_fixed32(&r.runs, length);
  return r;
}

TEST(RewriteJournal, TheNewExtentIsTheMarkerLineTheKeptRunsAndNuls) {
  const Record r = record("Path: x\rBody\r" + std::string(1, '\0'), 8, 4);
  std::string now;
  ASSERT_TRUE(new_extent_of(r.message(0), &now));
  EXPECT_EQ(now, std::string(kMarkerLine) + "\rBody\r" + std::string(2, '\0'));
  // No kept run: every line was dropped, NULs only.
  const Record none{"Path: x" + std::string(1, '\0'), ""};
  ASSERT_TRUE(new_extent_of(none.message(0), &now));
  EXPECT_EQ(now, std::string(8, '\0'));
  // Runs that leave no room for a NUL, or lie outside the old extent, are no
  // record a run writes.
  EXPECT_FALSE(new_extent_of(record("Path: x\rBody\r", 8, 6).message(0), &now));
  EXPECT_FALSE(new_extent_of(record("Path: x\rBody\r" + std::string(9, '\0'), 20, 4).message(0), &now));
  EXPECT_FALSE(new_extent_of(record("abc", 0, 1).message(0), &now));
}

// Each 512-byte sector of the file is old, new, or new up to a point and old
// behind it (a write that failed half done); anything else is neither.
TEST(RewriteJournal, EachSectorIsOldNewOrNewUpToAPoint) {
  std::string old_text = "Path: a long header line to drop\r";
  for (int i = 0; old_text.size() < 1300; ++i) old_text += "line " + std::to_string(i) + " of the body\r";
  old_text += std::string(1, '\0');
  const std::uint32_t kept_from = 34;
  const Record r = record(old_text, kept_from, static_cast<std::uint32_t>(old_text.size() - kept_from - 2));
  const std::uint64_t offset = 300;  // sector boundaries at 212 and 724 of the extent
  const JournalMessage m = r.message(offset);
  std::string now;
  ASSERT_TRUE(new_extent_of(m, &now));
  const std::string& new_text = now;
  const auto mix = [&](std::size_t new_to, std::size_t old_from) {
    // New bytes before `new_to`, old from `old_from` on, and a byte that is
    // neither between them.
    std::string t = old_text;
    t.replace(0, new_to, new_text.substr(0, new_to));
    for (std::size_t i = new_to; i < old_from; ++i) t[i] = '?';
    return t;
  };
  const struct {
    const char* name;
    std::string now;
    ExtentState state;
  } cases[] = {
      {"old", old_text, ExtentState::kOld},
      {"new", new_text, ExtentState::kRewritten},
      {"new up to a sector boundary", mix(212, 212), ExtentState::kRewritten},
      {"new up to a byte inside a sector", mix(500, 500), ExtentState::kRewritten},
      {"a byte that is neither", mix(500, 501), ExtentState::kNeither},
      {"a size that is not the extent's", old_text.substr(1), ExtentState::kNeither},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extent_state(m, new_text, c.now), c.state);
  }
  // The first sector old, the second new: a power cut may leave any mix.
  std::string torn = new_text;
  torn.replace(0, 212, old_text.substr(0, 212));
  EXPECT_EQ(extent_state(m, new_text, torn), ExtentState::kRewritten);
  // Old at its start, new behind it inside one sector: no write leaves that.
  std::string backwards = new_text;
  backwards.replace(212, 100, old_text.substr(212, 100));
  EXPECT_EQ(extent_state(m, new_text, backwards), ExtentState::kNeither);
}

TEST(RewriteJournal, TheCheckSumTellsAnyChangedByte) {
  const std::string bytes(100, 'x');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string changed = bytes;
    changed[i] = 'y';
    EXPECT_NE(check_sum(changed), check_sum(bytes)) << i;
  }
  EXPECT_NE(check_sum(bytes), check_sum(bytes.substr(1)));
}

// A journal read from its bytes alone: a whole, committed group; the same
// without its commit mark; with its marks cleared (on the disk, no group
// under way); and cut while it was written.
TEST(RewriteJournal, AJournalIsParsedFromItsBytes) {
  GroupHead head;
  head.number = 4;
  head.base_path = "/bbs/MSG.BBS";
  head.log_length = 44;
  head.slot_size = 4096;
  GroupJournal group;
  begin_group(head, &group);
  const std::string old_extent = std::string("Path: a\rBody\r") + '\0',
                    new_extent = std::string("Body\r") + std::string(9, '\0');
  add_written_out_to_group(512, old_extent, new_extent, "Msg: 00001 ...\r\n", &group);
  finish_group(&group);
  const std::string body(group.bytes);
  const std::string committed = body + commit_mark(group);
  struct Case {
    const char* name;
    std::string file;
    JournalContents contents;
  } cases[] = {
      {"committed", committed, JournalContents::kGroup},
      {"its mark not there", body, JournalContents::kUnmarked},
      {"its marks cleared", std::string(8, '\0') + body.substr(8) + std::string(16, '\0'), JournalContents::kEmpty},
      {"cut while it was written", committed.substr(0, committed.size() / 2), JournalContents::kCut},
      {"a changed number", committed.substr(0, 24) + "\x05" + committed.substr(25), JournalContents::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    JournalContents contents = JournalContents::kEmpty;
    JournalGroup read;
    parse_journal(c.file, &bytes, &contents, &read);
    EXPECT_EQ(contents, c.contents);
    if (contents != JournalContents::kGroup && contents != JournalContents::kUnmarked) continue;
    EXPECT_EQ(read.head.number, 4u);
    EXPECT_EQ(read.head.base_path, "/bbs/MSG.BBS");
    ASSERT_EQ(read.messages.size(), 1u);
    EXPECT_EQ(read.messages[0].text_offset, 512u);
    EXPECT_EQ(read.messages[0].old_extent, old_extent);
    EXPECT_EQ(read.messages[0].written_out, new_extent);
    // What its text is now, judged from the bytes alone.
    EXPECT_EQ(judge_message(read.messages[0], old_extent).kind, MessageFate::Kind::kOld);
    EXPECT_EQ(judge_message(read.messages[0], new_extent).kind, MessageFate::Kind::kPutBack);
    EXPECT_EQ(judge_message(read.messages[0], std::string(old_extent.size(), 'z')).kind, MessageFate::Kind::kNeither);
  }
}

// The log's cut planned from its bytes: the group's entry goes, another
// run's record behind it stays and moves to where the group began.
TEST(RewriteJournal, TheLogsCutIsPlannedFromItsBytes) {
  const std::string banner = "PELKO v1.10 run on  5-Mar-1998 at  9:07 am\r\n", entry = "Msg: 00001  Subj: x\r\n",
                    other = "PELKO v1.10 run on  6-Mar-1998 at  3:15 am\r\n";
  JournalGroup group;
  group.head.log_length = banner.size();
  JournalMessage m;
  m.entry = entry;
  group.messages.push_back(m);
  GroupRecovery recovery;
  recovery.messages.push_back({MessageFate::Kind::kPutBack, 0, entry, ""});
  const LogCut cut = plan_log_cut(banner + entry + other, 0, group, &recovery);
  EXPECT_TRUE(cut.changes);
  EXPECT_EQ(cut.start, banner.size());
  EXPECT_EQ(cut.rest, other);
  EXPECT_EQ(recovery.entries_cut, 1);
  EXPECT_EQ(recovery.other_bytes_kept, other.size());
  // A message left alone keeps its entry, and nothing changes.
  GroupRecovery left;
  left.messages.push_back({MessageFate::Kind::kNeither, 0, entry, ""});
  EXPECT_FALSE(plan_log_cut(banner + entry, 0, group, &left).changes);
}

}  // namespace
}  // namespace pelko
