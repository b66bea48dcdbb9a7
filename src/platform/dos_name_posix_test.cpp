// DOS names on a POSIX host, whose file system tells letter cases apart.
#include <gtest/gtest.h>

#include "platform/dos_name.h"
#include "platform/error_numbers.h"
#include "testing/scratch.h"

namespace pelko {
namespace {

struct Tree {
  testing::ScratchDir dir;
  FileSystemView view;
  Tree() {
    testing::make_dir(dir / "srv/tbbs");
    testing::make_dir(dir / "work");
    testing::write_file(dir / "srv/tbbs/msg.bbs", "t");
    view = make_file_system_view(dir.path, dir / "work");
  }
};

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

}  // namespace
}  // namespace pelko
