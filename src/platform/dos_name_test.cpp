#include "platform/dos_name.h"

#include <gtest/gtest.h>

#include "platform/error_numbers.h"
#include "testing/scratch.h"

namespace pelko {
namespace {

using testing::ScratchDir;

// A root holding srv/tbbs/MSGHDR.BBS and srv/tbbs/msg.bbs, a working
// directory work/, and a file "plain" where a directory could be expected.
struct Tree {
  ScratchDir dir;
  FileSystemView view;
  Tree() {
    testing::make_dir(dir / "srv/tbbs");
    testing::make_dir(dir / "work");
    testing::write_file(dir / "srv/tbbs/MSGHDR.BBS", "h");
    testing::write_file(dir / "srv/tbbs/msg.bbs", "t");
    testing::write_file(dir / "work/CFG.TXT", "c");
    testing::write_file(dir / "plain", "p");
    view = make_file_system_view(dir.path, dir / "work");
  }
};

TEST(DosName, FindsFilesIgnoringCaseFromRootDriveAndWorkingDirectory) {
  Tree t;
  struct Case {
    const char* name;
    std::string host;
  } cases[] = {
      {"/SRV/TBBS/MSGHDR.BBS", t.dir / "srv/tbbs/MSGHDR.BBS"},
      {"\\SRV\\TBBS\\MSG.BBS", t.dir / "srv/tbbs/msg.bbs"},
      {"C:\\srv\\TBBS\\msghdr.bbs", t.dir / "srv/tbbs/MSGHDR.BBS"},
      {"c:/SRV//TBBS\\\\MSG.BBS", t.dir / "srv/tbbs/msg.bbs"},
      {"CFG.TXT", t.dir / "work/CFG.TXT"},
      {"C:cfg.txt", t.dir / "work/CFG.TXT"},
      {".\\CFG.TXT", t.dir / "work/CFG.TXT"},
      {"..\\SRV\\.\\TBBS\\..\\TBBS\\MSG.BBS", t.dir / "srv/tbbs/msg.bbs"},
  };
  for (const Case& c : cases) {
    ResolvedName r = resolve_dos_name(t.view, c.name);
    EXPECT_EQ(r.error, 0) << c.name;
    EXPECT_TRUE(r.exists) << c.name;
    EXPECT_EQ(r.host_path, c.host) << c.name;
  }
}

TEST(DosName, AsWrittenThenUpperCaseThenTheOneMatchIgnoringCase) {
  Tree t;
  testing::make_dir(t.dir / "srv/base");
  testing::make_dir(t.dir / "srv/BASE");
  testing::write_file(t.dir / "srv/tbbs/Msg.Bbs", "x");
  testing::write_file(t.dir / "srv/tbbs/MSG.BBS", "y");
  testing::write_file(t.dir / "work/Ab", "1");
  testing::write_file(t.dir / "work/aB", "2");
  testing::write_file(t.dir / "work/cD", "3");
  struct Case {
    const char* name;
    std::string host;
  } cases[] = {
      {"\\srv\\base\\x", t.dir / "srv/base/x"},  // as written, though BASE is there too
      {"\\SRV\\BASE\\x", t.dir / "srv/BASE/x"},
      {"\\SRV\\TBBS\\msg.bbs", t.dir / "srv/tbbs/msg.bbs"},
      {"\\SRV\\TBBS\\mSG.BBS", t.dir / "srv/tbbs/MSG.BBS"},  // not as written: upper case
      {"\\SRV\\TBBS\\Msg.bbs", t.dir / "srv/tbbs/MSG.BBS"},
      {"cd", t.dir / "work/cD"},  // the one match ignoring case
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_dos_name(t.view, c.name).host_path, c.host) << c.name;

  // Found only ignoring case, and more than once: no pick, and the reason names both.
  const ResolvedName ab = resolve_dos_name(t.view, "ab");
  EXPECT_EQ(ab.error, kBadFileName);
  EXPECT_EQ(ab.why,
            "more than one name matches it ignoring letter case: " + t.dir / "work/Ab" + " " + t.dir / "work/aB");
}

TEST(DosName, AMissingFileKeepsTheNameAsWritten) {
  Tree t;
  ResolvedName r = resolve_dos_name(t.view, "\\srv\\TBBS\\PELKO.LOG");
  EXPECT_EQ(r.error, 0);
  EXPECT_FALSE(r.exists);
  EXPECT_EQ(r.host_path, t.dir / "srv/tbbs/PELKO.LOG");
}

TEST(DosName, BadNamesMissingPathsAndDirectories) {
  Tree t;
  struct Case {
    std::string name;
    int error;
  } cases[] = {
      {"=C:\\TBBS\\MSGHDR.BBS", kBadFileName},
      {"\\SRV=\\MSGHDR.BBS", kBadFileName},
      {"\tC:\\TBBS\\X", kBadFileName},
      {"A+B", kBadFileName},
      {"A,B", kBadFileName},
      {"A;B", kBadFileName},
      {"A<B", kBadFileName},
      {"A>B", kBadFileName},
      {"A[B", kBadFileName},
      {"A]B", kBadFileName},
      {"A|B", kBadFileName},
      {"A*", kBadFileName},
      {"A?", kBadFileName},
      {"A\"B", kBadFileName},
      {"C:A:B", kBadFileName},
      {"1:X", kBadFileName},
      {"A.B.C", kBadFileName},
      {"..\\..\\X", kBadFileName},
      {"\\..\\X", kBadFileName},
      {"...", kBadFileName},
      {std::string(300, 'A'), kBadFileName},
      {"\\NOPE\\MSGHDR.BBS", kPathNotFound},
      {"\\PLAIN\\MSGHDR.BBS", kPathNotFound},  // a directory part that is a file
      {"\\SRV\\TBBS", kPathFileAccessError},   // a directory
      {"\\SRV\\TBBS\\", kPathFileAccessError},
      {"\\SRV\\TBBS\\.", kPathFileAccessError},
      {"\\SRV\\NOPE\\", kPathNotFound},
      {"C:", kPathFileAccessError},
      {"\\", kPathFileAccessError},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_dos_name(t.view, c.name).error, c.error) << c.name;
}

}  // namespace
}  // namespace pelko
