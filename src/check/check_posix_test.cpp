// pelko-check --write-keywords on a POSIX host: the new PELKO.DAT and the
// backup of the old one have the old one's mode, owner and group.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/error_numbers.h"
#include "run/exit_codes.h"
#include "testing/base_fixture.h"
#include "testing/child_process_posix.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::read_file;

// Two messages whose header fields make a suggestion of three keywords.
const std::vector<testing::FixtureMessage> kBase = {
    {.number = 1, .text = "Path: a!b\rReceived: from x\r   by y.example\rSubject: one\r\rBody\r" + testing::kNul},
    {.number = 2, .text = "Received: from z\rReceived: from w\rX-Mailer: m\r\rBody two\r" + testing::kNul},
};
const std::string kSuggested = "Received:\r\nX-Mailer:\r\nPath:\r\n";

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(CheckPosix, TheNewKeywordListAndTheBackupKeepTheOldOnesMode) {
  for (const mode_t mode : {0444, 0640, 0600, 0664}) {
    SCOPED_TRACE(mode);
    testing::ScratchDir dir;
    testing::write_base(dir.path, kBase);
    const std::string old = read_file(dir / "PELKO.DAT");
    ASSERT_EQ(::chmod((dir / "PELKO.DAT").c_str(), mode), 0);
    const auto check = testing::check_whole("--write-keywords PELKO.CFG", dir.path);
    ASSERT_EQ(check.exit_code, kExitNormal) << check.streams.err;
    EXPECT_EQ(read_file(dir / "PELKO.DAT"), kSuggested);
    EXPECT_EQ(read_file(dir / "PELKO.BAK"), old);
    EXPECT_EQ(stat_of(dir / "PELKO.DAT").st_mode & 07777, mode);
    EXPECT_EQ(stat_of(dir / "PELKO.BAK").st_mode & 07777, mode);
  }
}

// The user nobody, as the tests know it.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNobodysGroup = 65534;

TEST(CheckPosix, TheNewKeywordListAndTheBackupKeepTheOldOnesOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a file another owner";
  testing::ScratchDir dir;
  testing::write_base(dir.path, kBase);
  ASSERT_EQ(::chown((dir / "PELKO.DAT").c_str(), kNobody, kNobodysGroup), 0);
  ASSERT_EQ(::chmod((dir / "PELKO.DAT").c_str(), 0640), 0);
  const auto check = testing::check_whole("--write-keywords PELKO.CFG", dir.path);
  ASSERT_EQ(check.exit_code, kExitNormal) << check.streams.err;
  for (const char* name : {"PELKO.DAT", "PELKO.BAK"}) {
    SCOPED_TRACE(name);
    const struct stat st = stat_of(dir / name);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobodysGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

// The real pelko-check --write-keywords in `dir`, as the user nobody.
testing::FinishedProgram check_as_nobody(const std::string& dir) {
  return testing::run_to_its_end(dir, PELKO_CHECK_BINARY, {"--write-keywords", "PELKO.CFG"}, /*as_nobody=*/true);
}

// A user that is not root may not give the new files root's owner and
// group: they are its own, and the write goes on, with the old mode. A
// MSG.BBS that this user can only read would stop a run: nothing is
// written.
TEST(CheckPosix, AUserThatIsNotRootKeepsTheModeOrWritesNothingWhenARunWouldStop) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of root's and then be the user nobody";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to run as another user";
  for (const bool text_read_only : {false, true}) {
    SCOPED_TRACE(text_read_only ? "MSG.BBS can only be read" : "PELKO.DAT of root's");
    testing::ScratchDir dir;
    testing::make_dir(dir / "base");
    const std::string base = dir / "base";
    testing::write_base(base, kBase);
    ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(base.c_str(), 0777), 0);
    for (const char* name : {"MSGHDR.BBS", "MSG.BBS", "PELKO.CFG", "PELKO.DAT"})
      ASSERT_EQ(::chmod((base + "/" + name).c_str(), 0666), 0);
    ASSERT_EQ(::chmod((base + "/PELKO.DAT").c_str(), 0664), 0);
    if (text_read_only) {
      ASSERT_EQ(::chmod((base + "/MSG.BBS").c_str(), 0444), 0);
    }
    const auto before = testing::files_in(base);
    const testing::FinishedProgram check = check_as_nobody(base);
    if (text_read_only) {
      EXPECT_EQ(check.exit_code, kPathFileAccessError) << check.err;
      EXPECT_EQ(testing::files_in(base), before);
      EXPECT_EQ(stat_of(base + "/PELKO.DAT").st_uid, 0u);
      EXPECT_EQ(check.out, "");
      continue;
    }
    EXPECT_EQ(check.exit_code, kExitNormal) << check.err;
    EXPECT_EQ(read_file(base + "/PELKO.DAT"), kSuggested);
    EXPECT_EQ(read_file(base + "/PELKO.BAK"), before.at("PELKO.DAT"));
    for (const char* name : {"PELKO.DAT", "PELKO.BAK"}) {
      SCOPED_TRACE(name);
      const struct stat st = stat_of(base + "/" + name);
      EXPECT_EQ(st.st_uid, kNobody);
      EXPECT_EQ(st.st_mode & 07777, 0664u);
    }
  }
}

}  // namespace
}  // namespace pelko
