#include "platform/file.h"

#include <gtest/gtest.h>

#include "platform/error_numbers.h"
#include "testing/scratch.h"

namespace pelko {
namespace {

using testing::ScratchDir;

TEST(File, OpeningForReadingNeedsTheFile) {
  ScratchDir dir;
  FileSystemView view = make_file_system_view(dir.path, dir.path);
  File file;
  EXPECT_EQ(open_for_reading(view, "MISSING.CFG", &file).error, kFileNotFound);
  EXPECT_EQ(open_for_reading(view, "\\NODIR\\X.CFG", &file).error, kPathNotFound);
  EXPECT_FALSE(testing::file_exists(dir / "MISSING.CFG"));
}

TEST(File, OpeningForUpdateCreatesAMissingFileAndReadsAndWritesAtAnyPosition) {
  ScratchDir dir;
  FileSystemView view = make_file_system_view(dir.path, dir.path);
  File file;
  ASSERT_EQ(open_for_update(view, "\\MSG.BBS", &file).error, 0);
  EXPECT_TRUE(testing::file_exists(dir / "MSG.BBS"));
  ASSERT_EQ(write_at(file, 4, "abc", 3).error, 0);
  char buffer[10];
  std::size_t got = 0;
  ASSERT_EQ(read_at(file, 0, buffer, sizeof buffer, &got).error, 0);
  EXPECT_EQ(std::string(buffer, got), std::string("\0\0\0\0abc", 7));
  std::uint64_t size = 0;
  ASSERT_EQ(file_size(file, &size).error, 0);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(sync_file(file).error, 0);
  EXPECT_EQ(close_file(file).error, 0);
  EXPECT_FALSE(file.is_open());
}

TEST(File, CreatingInAMissingDirectoryIsPathNotFound) {
  ScratchDir dir;
  FileSystemView view = make_file_system_view(dir.path, dir.path);
  File file;
  EXPECT_EQ(open_for_appending(view, "\\LOGS\\PELKO.LOG", &file).error, kPathNotFound);
  EXPECT_EQ(open_for_update(view, "C:\\LOGS\\MSG.BBS", &file).error, kPathNotFound);
}

TEST(File, ADirectoryWhereAFileIsExpectedIsAnAccessError) {
  ScratchDir dir;
  testing::make_dir(dir / "MSG.BBS");
  FileSystemView view = make_file_system_view(dir.path, dir.path);
  File file;
  EXPECT_EQ(open_for_update(view, "MSG.BBS", &file).error, kPathFileAccessError);
  EXPECT_EQ(open_for_reading(view, "MSG.BBS", &file).error, kPathFileAccessError);
}

}  // namespace
}  // namespace pelko
