// A damaged base is told, not trusted: a chosen text is rewritten only when
// its old extent is its own. Each kind of damage an old base gets (a lost
// NUL, a record pointed into another text, two records on one text, a
// deleted record over a live text, a cut file), one at a time: the run and
// pelko-check leave the same texts alone and name them, and no text but a
// sound chosen one changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/coding.h"
#include "platform/error_numbers.h"
#include "platform/fault_injection.h"
#include "run/exit_codes.h"
#include "squeeze/header_record.h"
#include "testing/base_fixture.h"
#include "testing/log_entries.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::FixtureMessage;
using testing::kNul;
using testing::read_file;

// Four chosen texts around a local one.
const std::vector<FixtureMessage> kBase = {
    {.number = 1, .text = "Path: a\rX-Mailer: m\r\rBody one\r" + kNul},
    {.number = 2, .board = 3, .text = "Path: local\r\rNot chosen\r" + kNul},
    {.number = 3, .text = "Path: c\rX-Mailer: m\r\rBody three\r" + kNul},
    {.number = 4, .text = "Path: d\rX-Mailer: m\r\rBody four\r" + kNul},
    {.number = 5, .text = "Path: e\rX-Mailer: m\r\rBody five, the last\r" + kNul},
};

// The base as the damage left it, by record (counted from 0 in kBase).
struct Damaged {
  std::string headers, texts;
  std::uint32_t offset(std::size_t record) const {
    return decode_fixed32(headers.data() + record * kHeaderRecordSize + kTextOffsetOffset);
  }
  void point(std::size_t record, std::uint32_t offset) {
    encode_fixed_le(headers.data() + record * kHeaderRecordSize + kTextOffsetOffset, offset, 4);
  }
  // The text's NUL made a letter: it runs on into whatever follows.
  void lose_nul(std::size_t record) { texts[texts.find('\0', offset(record))] = 'x'; }
  // A deleted record (a status of 64) whose text offset is `offset`.
  void add_deleted(std::uint32_t offset) {
    HeaderRecord r{};
    std::string fields = std::string("Old\0All\0Gone\0", 13);
    std::copy(fields.begin(), fields.end(), r.begin() + kTextsOffset);
    r[kStatusOffset] = 64;
    encode_fixed_le(reinterpret_cast<char*>(r.data()) + kTextOffsetOffset, offset, 4);
    r[kBoardOffset] = 7;
    headers.append(r.begin(), r.end());
  }
};

struct DamageCase {
  const char* name;
  std::function<void(Damaged&)> damage;
  std::set<int> squeezed;           // the messages a run squeezes
  std::set<int> left_alone;         // the chosen ones it leaves alone for the damage, and names
  std::vector<std::string> health;  // lines of pelko-check's health section
  bool warned = false;              // pelko-check warns of the damage by itself (a cut MSG.BBS)
};

// Lines of the health section.
const std::string kInside = "text that another record's text begins inside";
const std::string kBeginsInside = "text that begins inside another record's text";
const std::string kShared = "text that another record names as well";
const std::string kNoNul = "text that runs to the end of the file with no NUL";
const std::string kPast = "text offset past the end of the file";
std::string one(int record, const std::string& what) {
  return "    1 record (" + std::to_string(record) + "): " + what;
}

const DamageCase kCases[] = {
    {"no damage", [](Damaged&) {}, {1, 3, 4, 5}, {}, {"  Damaged texts: none"}},
    {"the NUL ending a chosen text lost, a local one behind it",
     [](Damaged& d) { d.lose_nul(0); },
     {3, 4, 5},
     {1},
     {one(1, kInside), one(2, kBeginsInside)}},
    {"the NUL ending a chosen text lost, a chosen one behind it",
     [](Damaged& d) { d.lose_nul(2); },
     {1, 5},
     {3, 4},
     {one(3, kInside), one(4, kBeginsInside)}},
    {"a record pointed into the header block of the text before it",
     [](Damaged& d) { d.point(3, d.offset(2) + 3); },
     {1, 5},
     {3, 4},
     {one(3, kInside), one(4, kBeginsInside), "no record's text"}},
    {"a record pointed into the header block of a text behind it",
     [](Damaged& d) { d.point(0, d.offset(2) + 3); },
     {4, 5},
     {1, 3},
     {one(3, kInside), one(1, kBeginsInside)}},
    {"two records on one text",
     [](Damaged& d) { d.point(3, d.offset(2)); },
     {1, 5},
     {3, 4},
     {"    2 records (3 and 4): " + kShared}},
    {"a deleted record's old offset inside a live text",
     [](Damaged& d) { d.add_deleted(d.offset(4) + 5); },
     {1, 3, 4},
     {5},
     {one(5, kInside), one(6, kBeginsInside), "  Board   7          5 records, 1 of them deleted"}},
    {"a deleted record on the same text as a live one",
     [](Damaged& d) { d.add_deleted(d.offset(0)); },
     {3, 4, 5},
     {1},
     {"    2 records (1 and 6): " + kShared}},
    {"MSG.BBS cut inside the last text's body",
     [](Damaged& d) { d.texts.resize(d.texts.size() - 4); },
     {1, 3, 4},
     {5},
     {one(5, kNoNul)}},
    {"MSG.BBS cut short, its last texts gone",
     [](Damaged& d) { d.texts.resize(d.offset(3) + 5); },
     {1, 3},
     {4},
     {one(4, kNoNul), one(5, kPast)},
     true},
    {"a text offset past the end of MSG.BBS",
     [](Damaged& d) { d.point(4, static_cast<std::uint32_t>(d.texts.size() + 100)); },
     {1, 3, 4},
     {},
     {one(5, kPast)},
     true},
    {"a header file with a partial last record",
     [](Damaged& d) { d.headers += std::string(60, 'p'); },
     {1, 3, 4, 5},
     {},
     {"ends in 60 bytes that are no whole record", "  Damaged texts: none"}},
};

// The extent of the text at `offset` of `texts`: to its first NUL, or to the end.
std::string extent_at(const std::string& texts, std::uint32_t offset) {
  if (offset >= texts.size()) return "";
  const std::size_t nul = texts.find('\0', offset);
  return texts.substr(offset, nul == std::string::npos ? std::string::npos : nul + 1 - offset);
}

// The numbers of the messages that closing lines name as left alone.
std::set<int> named_left_alone(const std::string& err) {
  std::set<int> numbers;
  for (std::size_t at = err.find(": message "); at != std::string::npos; at = err.find(": message ", at + 1)) {
    const std::size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end - at);
    if (line.find(") was left alone: ") != std::string::npos ||
        line.find(") a run leaves it alone: ") != std::string::npos)
      numbers.insert(std::stoi(line.substr(10)));
  }
  return numbers;
}

TEST(DamagedBase, OnlySoundChosenTextsAreRewrittenAndEveryOtherIsNamed) {
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    testing::write_base(dir.path, kBase);
    Damaged d{read_file(dir / "MSGHDR.BBS"), read_file(dir / "MSG.BBS")};
    c.damage(d);
    testing::write_file(dir / "MSGHDR.BBS", d.headers);
    testing::write_file(dir / "MSG.BBS", d.texts);
    const int expected_exit = c.left_alone.empty() ? kExitNormal : kExitLeftAlone;

    const testing::WholeRun check = testing::check_whole("pelko.cfg", dir.path);
    EXPECT_EQ(check.exit_code, c.warned ? kExitWarnings : expected_exit) << check.streams.err;
    for (const std::string& line : c.health) EXPECT_NE(check.streams.out.find(line), std::string::npos) << line;
    EXPECT_NE(check.streams.out.find("Health of the message base:\n"), std::string::npos);
    // --health --format=tsv: a row for each damaged record and kind, nothing else.
    const testing::WholeRun rows = testing::check_whole("--health --format=tsv pelko.cfg", dir.path);
    EXPECT_EQ(rows.exit_code, check.exit_code);
    std::size_t named = 0;
    for (const std::string& line : c.health)
      if (line.starts_with("    ")) named += std::stoul(line.substr(4));
    ASSERT_TRUE(rows.streams.out.starts_with("record\tnumber\tboard\tstate\toffset\tdamage\tother\n"))
        << rows.streams.out;
    EXPECT_EQ(static_cast<std::size_t>(std::count(rows.streams.out.begin(), rows.streams.out.end(), '\n')), named + 1)
        << rows.streams.out;
    EXPECT_EQ(named_left_alone(check.streams.err), c.left_alone) << check.streams.err;
    EXPECT_NE(check.streams.out.find(" chosen, " + std::to_string(c.squeezed.size()) + " to squeeze, "),
              std::string::npos)
        << check.streams.out;
    EXPECT_EQ(read_file(dir / "MSG.BBS"), d.texts) << "pelko-check writes nothing";

    const testing::WholeRun run = testing::run_whole("pelko.cfg", dir.path);
    EXPECT_EQ(run.exit_code, expected_exit) << run.streams.err;
    // A cut MSG.BBS is told by the run too, in the check's words (its exit
    // status stays the run's).
    const std::size_t past = check.streams.err.find(" past the end of ");
    EXPECT_EQ(past != std::string::npos, c.warned) << check.streams.err;
    if (past != std::string::npos) {
      const std::size_t from = check.streams.err.rfind('\n', past) + 1 + std::string("pelko-check: ").size();
      const std::string line = check.streams.err.substr(from, check.streams.err.find('\n', past) - from);
      EXPECT_NE(run.streams.err.find("pelko: " + line + "\n"), std::string::npos) << run.streams.err;
    }
    EXPECT_EQ(named_left_alone(run.streams.err), c.left_alone) << run.streams.err;
    const std::multiset<int> logged = testing::logged_numbers(read_file(dir / "PELKO.LOG"));
    EXPECT_EQ(std::set<int>(logged.begin(), logged.end()), c.squeezed);
    EXPECT_EQ(logged.size(), c.squeezed.size());

    // Over every record, the deleted one too: a text changed only where its
    // message was squeezed, and nothing outside the texts changed at all.
    const std::string after = read_file(dir / "MSG.BBS");
    ASSERT_EQ(after.size(), d.texts.size());
    std::string outside_before = d.texts, outside_after = after;
    for (std::size_t record = 0; record * kHeaderRecordSize + kHeaderRecordSize <= d.headers.size(); ++record) {
      const std::uint32_t offset = d.offset(record);
      const int number = static_cast<int>(decode_fixed_be(d.headers.data() + record * kHeaderRecordSize, 2));
      const std::string before = extent_at(d.texts, offset);
      const bool squeezed = c.squeezed.contains(number) && record < kBase.size();
      if (!squeezed) {
        EXPECT_EQ(after.substr(std::min<std::size_t>(offset, after.size()), before.size()), before)
            << "header record " << record + 1 << " (message " << number << ")";
      } else {
        outside_before.replace(offset, before.size(), before.size(), '-');
        outside_after.replace(offset, before.size(), before.size(), '-');
      }
    }
    EXPECT_EQ(outside_after, outside_before) << "bytes outside the squeezed texts";
    EXPECT_EQ(read_file(dir / "MSGHDR.BBS"), d.headers);
    if (HasFailure()) return;
  }
}

// A record pointed into a squeezed text after the run (into the NULs behind
// its kept lines, or at its start): the undo leaves that text as it is and
// says why, rather than put the old text back over the other's; it puts
// back the rest.
TEST(DamagedBase, TheUndoNeverPutsBackOverAnotherRecordsText) {
  for (const bool at_its_start : {false, true}) {
    SCOPED_TRACE(at_its_start ? "at its start" : "into its NULs");
    testing::ScratchDir dir;
    testing::write_base(dir.path, kBase);
    const std::string original = read_file(dir / "MSG.BBS");
    ASSERT_EQ(testing::run_whole("pelko.cfg", dir.path).exit_code, kExitNormal);
    const std::string squeezed = read_file(dir / "MSG.BBS");
    Damaged d{read_file(dir / "MSGHDR.BBS"), squeezed};
    const std::uint32_t third = d.offset(2);
    const std::uint32_t into = at_its_start ? third : static_cast<std::uint32_t>(squeezed.find('\0', third) + 2);
    d.point(1, into);  // the local message's record
    testing::write_file(dir / "MSGHDR.BBS", d.headers);

    const testing::WholeRun check = testing::check_whole("--undo pelko.cfg", dir.path);
    const testing::WholeRun undo = testing::run_whole("--undo pelko.cfg", dir.path);
    const std::string told =
        "(the text at offset " + std::to_string(third) + " of .\\MSG.BBS) " +
        (at_its_start ? "is named by another header record as well"
                      : "holds the beginning of another record's text, at offset " + std::to_string(into));
    for (const testing::WholeRun* r : {&check, &undo}) {
      EXPECT_EQ(r->exit_code, r == &check ? kExitWarnings : kExitLeftAlone) << r->streams.err;
      EXPECT_NE(r->streams.err.find(told), std::string::npos) << r->streams.err;
    }
    const std::string after = read_file(dir / "MSG.BBS");
    const std::size_t extent = extent_at(original, third).size();
    EXPECT_EQ(after.substr(third, extent), squeezed.substr(third, extent)) << "left as the run left it";
    EXPECT_EQ(after.substr(0, third), original.substr(0, third)) << "the texts before it put back";
    EXPECT_EQ(after.substr(third + extent), original.substr(third + extent)) << "and those behind it";
  }
}

// A stretch of MSG.BBS with no NUL in which many records' texts begin (every
// NUL lost, or records pointed into one long text) is read once, not once a
// text: a run and a check over it read about as much as over a sound base,
// where each text measured to the end would make it a matter of hours.
TEST(DamagedBase, AStretchWithNoNulIsReadOnce) {
  constexpr int kTexts = 300;
  std::vector<FixtureMessage> base;
  for (int i = 0; i < kTexts; ++i)
    base.push_back({.number = i + 1, .text = "Path: a\rX-Mailer: m\r\r" + std::string(20000, 'b')});
  base.back().text += kNul;
  testing::ScratchDir dir;
  testing::write_base(dir.path, base);
  const std::uint64_t size = read_file(dir / "MSG.BBS").size();
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check ? "pelko-check" : "pelko");
    FaultInjection counting;
    g_fault_injection = &counting;
    const testing::WholeRun r =
        check ? testing::check_whole("pelko.cfg", dir.path) : testing::run_whole("pelko.cfg", dir.path);
    g_fault_injection = nullptr;
    EXPECT_EQ(r.exit_code, kExitNormal) << r.streams.err;  // every text too long: none rewritten
    // The window's fills grow to 512 KiB: a few passes over the file's bytes
    // take some dozens of reads (measured: 44 to 60); one read to the end
    // for each text took some 2,800.
    EXPECT_LT(counting.done[static_cast<std::size_t>(IoKind::kRead)].load(), static_cast<long>(size / (32 * 1024)))
        << size;
  }
}

// Rows for scripts stay rows when the check stops (a text offset no text can
// have): the report goes to standard error, as --suggest's does.
TEST(DamagedBase, TheHealthRowsOfACheckThatStopsAreRowsAlone) {
  testing::ScratchDir dir;
  std::vector<FixtureMessage> base = kBase;
  base[2].offset = 0x7FFFFFFF;
  testing::write_base(dir.path, base);
  const testing::WholeRun rows = testing::check_whole("--health --format=tsv pelko.cfg", dir.path);
  EXPECT_EQ(rows.exit_code, kBadRecordNumber);
  for (std::size_t at = 0; at < rows.streams.out.size();) {
    const std::size_t end = rows.streams.out.find('\n', at);
    const std::string row = rows.streams.out.substr(at, end - at);
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 6) << rows.streams.out;
    at = end == std::string::npos ? rows.streams.out.size() : end + 1;
  }
  EXPECT_NE(rows.streams.err.find("Bad record number in module PELKO"), std::string::npos) << rows.streams.err;
}

}  // namespace
}  // namespace pelko
