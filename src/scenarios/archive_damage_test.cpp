// Every byte of an undo archive of two runs changed, and the archive cut at
// every length: no undo puts a wrong byte back, and where pelko-check and
// every undo end with 0, every run was undone (but for a cut at a record's
// end, which leaves an archive of fewer runs).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/coding.h"
#include "platform/error_numbers.h"
#include "programs/driver.h"
#include "testing/base_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::kNul;
using testing::read_file;
using testing::ScratchDir;

const std::vector<testing::FixtureMessage> kBase = {
    {.number = 1, .text = "Path: a!b\rX-Mailer: m\r   folded\rSubject: one\r\rBody one\r" + kNul},
    {.number = 2, .text = "Path: c!d\rSubject: two\r\rBody two\r" + kNul},
    {.number = 3, .text = "X-Mailer: q\rPath: e\r\rBody three\r" + kNul},
};

// The base after two runs: the first squeezed message 1, the second the
// other two; its texts before and after, its log and its archive. The
// sweeps put each archive beside this very MSG.BBS, the one it was written
// for (a copy elsewhere is taken or refused by whether its messages check
// out there).
struct TwoRuns {
  ScratchDir dir;
  std::string before, after, archive, headers, log;
  TwoRuns() {
    testing::write_base(dir.path, kBase);
    before = read_file(dir / "MSG.BBS");
    headers = read_file(dir / "MSGHDR.BBS");
    testing::write_file(dir / "MSGHDR.BBS", headers.substr(0, 128));
    EXPECT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
    testing::write_file(dir / "MSGHDR.BBS", headers);
    EXPECT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
    after = read_file(dir / "MSG.BBS");
    archive = read_file(dir / "PELKO.UND");
    log = read_file(dir / "PELKO.LOG");
  }
};

// Each text old or squeezed, nothing else.
void expect_each_text_old_or_squeezed(const std::string& now, const TwoRuns& two) {
  ASSERT_EQ(now.size(), two.before.size());
  std::size_t at = 0;
  for (const testing::FixtureMessage& m : kBase) {
    const std::string part = now.substr(at, m.text.size());
    EXPECT_TRUE(part == two.before.substr(at, m.text.size()) || part == two.after.substr(at, m.text.size()))
        << "message " << m.number;
    at += m.text.size();
  }
}

// The archive put in place of the two runs', then pelko-check --undo and
// up to three undos. Returns whether every run was undone, or an exit code
// that was not 0 told that something was lost.
bool undone_or_told(const TwoRuns& two, const std::string& archive) {
  const ScratchDir& dir = two.dir;
  testing::write_file(dir / "MSG.BBS", two.after);  // written over: the same file
  testing::write_file(dir / "PELKO.LOG", two.log);
  testing::write_file(dir / "PELKO.UND", archive);
  std::filesystem::remove(dir / "PELKO.JNL");  // what an undo that stopped left
  const int check = testing::check_whole("--undo PELKO.CFG", dir.path).exit_code;
  EXPECT_EQ(read_file(dir / "PELKO.UND"), archive) << "pelko-check writes nothing";
  bool all_zero = check == kExitNormal;
  for (int undo = 0; undo < 3 && testing::file_exists(dir / "PELKO.UND"); ++undo) {
    const auto run = testing::run_whole("--undo PELKO.CFG", dir.path);
    expect_each_text_old_or_squeezed(read_file(dir / "MSG.BBS"), two);
    all_zero = all_zero && run.exit_code == kExitNormal;
    if (run.exit_code != kExitNormal) break;
  }
  return !all_zero || read_file(dir / "MSG.BBS") == two.before;
}

TEST(ArchiveDamage, NoChangedBytePutsAWrongByteBackOrLosesAnUndoInSilence) {
  const TwoRuns two;
  ASSERT_FALSE(two.archive.empty());
  for (std::size_t at = 0; at < two.archive.size(); ++at) {
    SCOPED_TRACE("byte " + std::to_string(at) + " changed");
    std::string changed = two.archive;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_TRUE(undone_or_told(two, changed));
    if (HasFailure()) return;
  }
}

// Where the archive's records end: a cut there leaves whole records only.
std::set<std::size_t> record_ends(const std::string& archive) {
  constexpr std::size_t kHead = 24, kBodySizeAt = 12;  // magic, kind, body size, check sum
  std::set<std::size_t> ends;
  for (std::size_t at = 0; at + kHead <= archive.size();) {
    at += kHead + decode_fixed32(archive.data() + at + kBodySizeAt);
    ends.insert(at);
  }
  return ends;
}

// A cut at any length puts no wrong byte back, and one inside a record is
// told (no run stopped while it wrote there). A cut at a record's end that
// leaves no run's end behind, or leaves the runs before it whole, is an
// archive of fewer runs: nothing in it tells of the cut.
TEST(ArchiveDamage, NoCutPutsAWrongByteBackAndOneInsideARecordIsTold) {
  const TwoRuns two;
  const std::set<std::size_t> ends = record_ends(two.archive);
  ASSERT_EQ(ends.size(), 6u) << "two runs, a group and an end each";
  int silent = 0;
  for (std::size_t size = 0; size < two.archive.size(); ++size) {
    SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
    const bool undone_or_said = undone_or_told(two, two.archive.substr(0, size));
    if (!undone_or_said) ++silent;
    EXPECT_TRUE(undone_or_said || ends.contains(size));
    if (HasFailure()) return;
  }
  std::printf("%d of %zu cuts, each at a record's end, lost an undo in silence\n", silent, two.archive.size());
}

}  // namespace
}  // namespace pelko
