#include "platform/dos_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

// A name as an editor saved it: a configuration in code page 437 names the
// directory bäse2 with the byte 0x84 for "ä", one saved by Notepad or any
// UTF-8 editor with the bytes C3 A4; both find it (and a file in it), on
// every host. A name that is in neither reading stays not found.
TEST(DosName, ANameIsFoundInItsCodePage437AndItsUtf8Reading) {
  ScratchDir dir;
  const std::filesystem::path base = std::filesystem::path(dir.path) / std::filesystem::path(u8"b\u00e4se2");
  std::filesystem::create_directories(base / "SUB");
  { std::ofstream(base / "MSG.BBS") << "t"; }
  const std::u8string host = base.u8string();
  const std::string base_path(host.begin(), host.end());
  const FileSystemView view = make_file_system_view(dir.path, dir.path);
  const struct {
    const char* name;
    int error;
    const char* below;  // the host path below bäse2; "" for none
  } cases[] = {
      {"\\B\x84SE2\\MSG.BBS", 0, "MSG.BBS"},          // code page 437
      {"\\b\xC3\xA4se2\\MSG.BBS", 0, "MSG.BBS"},      // UTF-8
      {"\\B\x84SE2\\SUB\\PELKO.LOG", 0, "SUB"},       // a directory on the way, the file to be made
      {"\\b\xC3\xA4se2\\PELKO.LOG", 0, "PELKO.LOG"},  // to be made beside it
      {"\\B\x94SE2\\MSG.BBS", kPathNotFound, ""},     // "ö": in neither reading
      {"\\b\xC3\xB6se2\\MSG.BBS", kPathNotFound, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ResolvedName r = resolve_dos_name(view, c.name);
    EXPECT_EQ(r.error, c.error) << r.why;
    if (c.error != 0) continue;
    EXPECT_EQ(r.host_path.substr(0, base_path.size()), base_path);
    EXPECT_NE(r.host_path.find(c.below, base_path.size()), std::string::npos) << r.host_path;
  }
  EXPECT_TRUE(resolve_dos_name(view, "\\B\x84SE2\\MSG.BBS").exists);
}

}  // namespace
}  // namespace pelko
