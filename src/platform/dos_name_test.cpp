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
