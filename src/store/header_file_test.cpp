/*
 * Checks that records are read by number up to the last whole one, and that the remainder behind
 * it comes back as incomplete, not as a failure.
 */
#include "store/header_file.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/scratch.h"

namespace pelko {
namespace {

TEST(HeaderFile, AShortPieceAtTheEndIsNotARecord) {
  testing::ScratchDir dir;
  // 1000 bytes hold seven 128-byte records (896 bytes) and 104 bytes over, too few for an eighth.
  std::string bytes(1000, '\0');
  for (int i = 0; i < 7; ++i) bytes[i * 128] = static_cast<char>('A' + i);
  testing::write_file(dir / "MSGHDR.BBS", bytes);
  FileSystemView view = make_file_system_view(dir.path, dir.path);
  File file;
  ASSERT_EQ(open_for_reading(view, "MSGHDR.BBS", &file).error, 0);
  HeaderFileReader reader;
  HeaderRecord r;
  bool complete = false;
  for (std::uint32_t n = 1; n <= 7; ++n) {
    ASSERT_TRUE(read_header_record(file, reader, n, &r, &complete).ok());
    ASSERT_TRUE(complete);
    EXPECT_EQ(r[0], 'A' + n - 1);
  }
  ASSERT_TRUE(read_header_record(file, reader, 8, &r, &complete).ok());
  EXPECT_FALSE(complete);
}

}  // namespace
}  // namespace pelko
