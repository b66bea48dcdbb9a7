// One base reached by two names: a run through either finds the journal that
// a stopped run left, beside the file MSG.BBS really is; a MSG.BBS with two
// hard links is told of.
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/error_numbers.h"
#include "testing/base_fixture.h"
#include "testing/journal_fixture.h"
#include "testing/log_entries.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::kNul;
using testing::read_file;

const std::vector<testing::FixtureMessage> kBase = {
    {.number = 1, .text = "Path: a!b\rX-Mailer: m\rSubject: one\r\rBody one\r" + kNul},
    {.number = 2, .text = "Path: c!d\rSubject: two\r\rBody two\r" + kNul},
};

TEST(TwoNames, ARunThroughASymbolicLinkFindsTheJournalBesideTheRealBase) {
  testing::ScratchDir root;
  const std::string x = root / "X", y = root / "Y";
  testing::make_dir(x);
  testing::make_dir(y);
  // What a whole run makes of the base, for the stopped one to stand half way.
  testing::write_base(x, kBase);
  const std::string before = read_file(x + "/MSG.BBS");
  ASSERT_EQ(testing::run_whole("pelko.cfg", x).exit_code, 0);
  const std::string after = read_file(x + "/MSG.BBS"), log = read_file(x + "/PELKO.LOG");
  const std::size_t first = log.find("Msg: "), second = log.find("Msg: ", first + 1), end = log.find("Processed");
  const std::string banner = log.substr(0, first), e1 = log.substr(first, second - first),
                    e2 = log.substr(second, end - second);
  // Stopped in X after its first message: rewritten and logged, the second not yet.
  testing::write_file(x + "/MSG.BBS", after.substr(0, kBase[0].text.size()) + before.substr(kBase[0].text.size()));
  testing::write_file(x + "/PELKO.LOG", banner + e1);
  testing::write_file(x + "/PELKO.JNL",
                      testing::group_journal(x, kBase, {"Path:", "X-Mailer:"}, {e1, e2}, banner.size()));
  // Y reaches the same base by symbolic links, with the same log.
  ASSERT_EQ(symlink((x + "/MSG.BBS").c_str(), (y + "/MSG.BBS").c_str()), 0);
  ASSERT_EQ(symlink((x + "/MSGHDR.BBS").c_str(), (y + "/MSGHDR.BBS").c_str()), 0);
  testing::write_file(y + "/PELKO.DAT", read_file(x + "/PELKO.DAT"));
  testing::write_file(
      y + "/PELKO.CFG",
      "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH \\X\r\nINTERNET_BOARD_NUM 7\r\n");

  auto run = testing::run_whole("pelko.cfg", root.path, y);
  EXPECT_EQ(run.exit_code, 0) << run.streams.err;
  EXPECT_NE(run.streams.err.find("put back as they were"), std::string::npos) << run.streams.err;
  EXPECT_FALSE(testing::file_exists(x + "/PELKO.JNL"));
  EXPECT_FALSE(testing::file_exists(y + "/PELKO.JNL"));
  EXPECT_EQ(read_file(x + "/MSG.BBS"), after);
  EXPECT_EQ(testing::logged_numbers(read_file(x + "/PELKO.LOG")), (std::multiset<int>{1, 2}))
      << "each message logged once";
}

TEST(TwoNames, AMessageBaseWithTwoHardLinksIsToldOf) {
  testing::ScratchDir root;
  testing::write_base(root.path, kBase);
  ASSERT_EQ(link((root / "MSG.BBS").c_str(), (root / "OTHER.BBS").c_str()), 0);
  auto run = testing::run_whole("pelko.cfg", root.path);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.streams.err.find(".\\MSG.BBS (" + root / "MSG.BBS" + ") has 2 names (hard links)"), std::string::npos)
      << run.streams.err;
}

// A log reached by a name that leads to another file of the base (a
// symbolic or a hard link): the run and the check are refused before they
// hold or write anything, and the file is as it was. A log with a second
// name is told of: runs through the other would not meet this one's lock
// file.
TEST(TwoNames, ALogThatIsAnotherFileOfTheBaseIsRefused) {
  for (const char* target : {"MSGHDR.BBS", "MSG.BBS", "PELKO.UND"}) {
    for (const bool hard : {false, true}) {
      SCOPED_TRACE(std::string(target) + (hard ? ", a hard link" : ", a symbolic link"));
      testing::ScratchDir root;
      testing::write_base(root.path, kBase);
      ASSERT_EQ(testing::run_whole("pelko.cfg", root.path).exit_code, 0);  // PELKO.UND, and texts squeezed
      testing::write_base(root.path, kBase);                               // fresh texts to squeeze
      testing::make_dir(root / "logs");
      const std::string log = root / "logs" + testing::kHostSeparator + "PELKO.LOG";
      ASSERT_EQ(hard ? link((root / target).c_str(), log.c_str()) : symlink((root / target).c_str(), log.c_str()), 0);
      testing::write_file(root / "pelko.cfg",
                          "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH LOGS\r\n"
                          "INTERNET_BOARD_NUM 7\r\n");
      const std::map<std::string, std::string> before = testing::files_in(root.path);
      const testing::WholeRun check = testing::check_whole("pelko.cfg", root.path);
      const testing::WholeRun run = testing::run_whole("pelko.cfg", root.path);
      // (A hard link to PELKO.UND is refused as no file of this program's.)
      const std::string told = hard && std::string(target) == "PELKO.UND" ? "PELKO.UND" : "are one file";
      for (const testing::WholeRun* r : {&check, &run}) {
        EXPECT_EQ(r->exit_code, kPathFileAccessError) << r->streams.err;
        EXPECT_NE(r->streams.err.find(told), std::string::npos) << r->streams.err;
      }
      EXPECT_EQ(testing::files_in(root.path), before);
      EXPECT_EQ(read_file(root / target), before.at(target));
    }
  }
}

TEST(TwoNames, ALogWithTwoHardLinksIsToldOf) {
  testing::ScratchDir root;
  testing::write_base(root.path, kBase);
  testing::write_file(root / "PELKO.LOG", "");
  ASSERT_EQ(link((root / "PELKO.LOG").c_str(), (root / "OTHER.LOG").c_str()), 0);
  auto run = testing::run_whole("pelko.cfg", root.path);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.streams.err.find(".\\PELKO.LOG (" + root / "PELKO.LOG" + ") has 2 names (hard links)"),
            std::string::npos)
      << run.streams.err;
}

}  // namespace
}  // namespace pelko
