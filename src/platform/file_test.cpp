/*
 * Checks the portable rules of the file layer against real files in a scratch directory. Each test
 * builds a view over its own directory, opens a File through it and compares the error number of
 * each returned status with the expected one, so no test depends on what another left behind.
 * Setup steps whose failure would make the later checks meaningless use ASSERT and end the test at
 * once; the others use EXPECT.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include "platform/aligned_bytes.h"
#include "platform/error_numbers.h"
#include "testing/scratch.h"

namespace pelko {
namespace {

using testing::ScratchDir;

// A missing file and a missing directory on the way to it are told apart by different error
// numbers, and the failed open must leave no file behind.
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
  // The file is empty, so starting at 4 leaves a gap of four bytes that must read back as zeros: 4
  // + 3 gives the size of 7 checked below. The read asks for 10 bytes and must succeed with got at
  // 7.
  ASSERT_EQ(write_at(file, 4, "abc", 3).error, 0);
  char buffer[10];
  std::size_t got = 0;
  ASSERT_EQ(read_at(file, 0, buffer, sizeof buffer, &got).error, 0);
  // The length 7 is passed because the literal begins with a zero byte; without it the expected
  // string would be empty.
  EXPECT_EQ(std::string(buffer, got), std::string("\0\0\0\0abc", 7));
  std::uint64_t size = 0;
  ASSERT_EQ(file_size(file, &size).error, 0);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(sync_file(file).error, 0);
  EXPECT_EQ(close_file(file).error, 0);
  EXPECT_FALSE(file.is_open());
}

// Whole pages go past the cache only from a page of memory to a page of
// the file; any other write goes through it. Either way the file reads
// back as write_at would have left it.
TEST(File, WritesPastTheCacheReadBackAsAnyWrite) {
  ScratchDir dir;
  FileSystemView view = make_file_system_view(dir.path, dir.path);
  File file;
  ASSERT_EQ(open_for_update(view, "\\PELKO.JNL", &file).error, 0);
  open_past_cache(file);  // (where the host and the disk have such writes)
  // The model mirrors in memory what the file should hold. No case reaches past its six pages, so
  // the file's size must stay the same throughout.
  std::string model(6 * kPageSize, 'x');
  ASSERT_EQ(write_at(file, 0, model.data(), model.size()).error, 0);
  AlignedBytes bytes;
  // The letters repeat every 23 bytes, so data taken even one byte off its place shows up as a
  // difference.
  for (std::size_t i = 0; i < 3 * kPageSize + 100; ++i) bytes.push_back(static_cast<char>('a' + i % 23));
  const struct {
    const char* name;
    std::uint64_t at;
    std::size_t from, size;  // of `bytes`
  } cases[] = {
      {"whole pages and a part", kPageSize, 0, bytes.size()},
      {"whole pages only", 0, 0, 2 * kPageSize},
      {"less than a page", 5 * kPageSize, 0, 100},
      {"not at a page of the file", kPageSize + 512, 0, kPageSize},
      {"not from a page of memory", 2 * kPageSize, 1, 2 * kPageSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The count of unflushed bytes is reset for each case, so that the check below sees this
    // write's size alone.
    file.unflushed = 0;
    ASSERT_EQ(write_past_cache(file, c.at, bytes.data() + c.from, c.size).error, 0);
    EXPECT_EQ(file.unflushed, c.size);
    model.replace(c.at, c.size, std::string_view(bytes).substr(c.from, c.size));
    // One byte more than the model is asked for, so a file that had grown would give a longer
    // string and fail the comparison.
    std::string back(model.size() + 1, '\0');
    std::size_t got = 0;
    ASSERT_EQ(read_at(file, 0, back.data(), back.size(), &got).error, 0);
    back.resize(got);
    EXPECT_EQ(back, model);
  }
  EXPECT_EQ(sync_file(file).error, 0);
  EXPECT_EQ(close_file(file).error, 0);
  EXPECT_EQ(file.past_cache, kNoHandle);
}

// Both opens can create a missing file, but neither creates the directory it belongs in. The
// second path carries a drive letter and must end in the same error.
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
