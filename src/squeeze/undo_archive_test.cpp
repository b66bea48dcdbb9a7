// The undo archive's format as plain bytes: its check sums the same on every
// host, and the lines a group record keeps of what a squeeze dropped.
#include "squeeze/undo_archive.h"

#include <gtest/gtest.h>

#include <string>

#include "squeeze/header_squeeze.h"
#include "squeeze/rewrite_journal.h"
#include "squeeze/text_rewrite.h"

namespace pelko {
namespace {

const std::string kText = "Path: a!b\rReceived: from x\r   by y\rSubject: hi\r\r" + std::string(100, 'B') + '\0';

ArchiveGroup group_of(const std::string& text, std::string_view before = "") {
  StripList strip;
  add_strip_line("Path:", &strip);
  add_strip_line("Received:", &strip);
  LineTable table;
  (void)squeeze_text(text, strip, &table);
  std::string extent;
  EXPECT_TRUE(compose_extent(table, text.size(), &extent));
  ArchiveGroup group;
  begin_archive_group(before, &group);
  KeptRunBytes runs;
  make_kept_run_bytes(table, text, &runs);
  add_to_archive_group(4096, text, runs, extent, &group);
  finish_archive_group(&group);
  return group;
}

// Written on one host, read on another: the sums are of the bytes as
// values, never of a host's integers (these were taken on x86-64).
TEST(UndoArchive, CheckSumsAreTheSameOnEveryHost) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>((i * 37 + 11) & 0xFF);
  EXPECT_EQ(check_sum(bytes), 6671240175155683743ull);
  const ArchiveGroup group = group_of(kText);
  EXPECT_EQ(archive_group_record(group).size(), 100u);
  EXPECT_EQ(check_sum(archive_group_record(group)), 16604305973200233650ull) << "the new extent's sum is in the record";
  // Begun behind the bytes that lie before it in the file, the record is the same.
  const ArchiveGroup behind = group_of(kText, "end of the record before");
  EXPECT_EQ(std::string(behind.bytes.substr(0, behind.from)), "end of the record before");
  EXPECT_EQ(archive_group_record(behind), archive_group_record(group));
}

TEST(UndoArchive, ADroppedLineIsFoundByItsBeginning) {
  const ArchiveGroup group = group_of(kText);
  constexpr std::size_t kHead = 24;  // magic, kind, body size, check sum
  std::vector<ArchivedMessage> messages;
  ASSERT_TRUE(decode_group_record(archive_group_record(group).substr(kHead), &messages));
  ASSERT_EQ(messages.size(), 1u);
  for (const char* dropped : {"Path:", "Received:", "   by", "Received: from"})
    EXPECT_TRUE(dropped_line_begins_with(messages[0], dropped)) << dropped;
  for (const char* kept : {"Subject:", "BBB", "from x", ""})
    EXPECT_FALSE(dropped_line_begins_with(messages[0], kept)) << kept;
}

// A record read from its bytes alone: its head, its body checked against
// it, and a whole record behind a torn one found (damage, not a torn end).
TEST(UndoArchive, ARecordIsReadFromItsBytes) {
  const ArchiveGroup group = group_of(kText);
  const std::string record(archive_group_record(group));
  const RecordHead head = decode_record_head(record.substr(0, kRecordHeadSize));
  ASSERT_TRUE(head.ours);
  EXPECT_EQ(head.kind, ArchiveRecordKind::kGroup);
  EXPECT_EQ(head.body_size, record.size() - kRecordHeadSize);
  EXPECT_TRUE(body_checks_out(head, std::string_view(record).substr(kRecordHeadSize)));
  std::string changed = record;
  ++changed.back();
  EXPECT_FALSE(body_checks_out(head, std::string_view(changed).substr(kRecordHeadSize)));
  EXPECT_FALSE(decode_record_head(record.substr(0, kRecordHeadSize - 1)).ours) << "a head cut short";
  EXPECT_FALSE(decode_record_head(std::string(kRecordHeadSize, 'x')).ours);
  // A torn record followed by a whole one is damage; a torn one at the end is not.
  EXPECT_TRUE(whole_record_in(record.substr(0, 40) + record));
  EXPECT_FALSE(whole_record_in(record.substr(0, 40)));
}

}  // namespace
}  // namespace pelko
