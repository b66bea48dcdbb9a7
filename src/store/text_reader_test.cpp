#include "store/text_reader.h"

#include <gtest/gtest.h>

#include "platform/fault_injection.h"

#include "testing/scratch.h"

namespace pelko {
namespace {

struct TextFile {
  testing::ScratchDir dir;
  File file;
  TextWindow window;
  explicit TextFile(const std::string& bytes) {
    testing::write_file(dir / "MSG.BBS", bytes);
    FileSystemView view = make_file_system_view(dir.path, dir.path);
    EXPECT_EQ(open_for_update(view, "MSG.BBS", &file).error, 0);
  }
  std::uint64_t count(std::uint64_t offset) {
    std::uint64_t size = 0;
    EXPECT_TRUE(count_text(file, window, offset, &size).ok());
    return size;
  }
  // The window is filled up to `limit` bytes: larger than any text here,
  // and no larger, so that a test's memory stays small (under the thread
  // sanitizer too).
  std::string read(std::uint64_t offset, std::size_t limit = 8 << 20) {
    std::string_view text;
    EXPECT_TRUE(read_text(file, window, offset, limit, &text).ok());
    return std::string(text);
  }
};

TEST(TextReader, TextsEndAtTheirNulOrAtTheEndOfTheFile) {
  const std::string nul(1, '\0');
  TextFile f("A\r" + nul + "BC" + nul + nul + "DE");
  EXPECT_EQ(f.count(0), 3u);
  EXPECT_EQ(f.read(0), "A\r" + nul);
  EXPECT_EQ(f.count(3), 3u);
  EXPECT_EQ(f.read(3), "BC" + nul);
  EXPECT_EQ(f.count(6), 1u);  // the NUL alone
  EXPECT_EQ(f.count(7), 2u);  // no NUL before the end of the file
  EXPECT_EQ(f.read(7), "DE");
  EXPECT_EQ(f.count(9), 0u);  // at the end, and beyond it
  EXPECT_EQ(f.count(100000), 0u);
  EXPECT_EQ(f.read(100000), "");
  EXPECT_EQ(f.read(1), "\r" + nul) << "back again";
}

// A part of known length is read as it stands, NULs and all, and cut short
// only by the end of the file.
TEST(TextReader, BytesOfAKnownLengthIgnoreTheirNuls) {
  const std::string nul(1, '\0');
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += "text " + std::to_string(i) + nul;
  TextFile f(bytes);
  auto bytes_at = [&](std::uint64_t offset, std::size_t size) {
    std::string_view view;
    EXPECT_TRUE(read_bytes(f.file, f.window, offset, size, &view).ok());
    return std::string(view);
  };
  EXPECT_EQ(bytes_at(0, 14), "text 0" + nul + "text 1" + nul);
  EXPECT_EQ(bytes_at(7, 4), "text");
  EXPECT_EQ(bytes_at(bytes.size() - 3, 100), bytes.substr(bytes.size() - 3)) << "to the end of the file";
  EXPECT_EQ(bytes_at(bytes.size() + 10, 5), "");
  EXPECT_EQ(bytes_at(2, 40000), bytes.substr(2, 40000)) << "more than the window held, back again";
}

TEST(TextReader, LongTextsAreCountedAcrossManyWindows) {
  std::string bytes(3 * 1024 * 1024 + 17, 'x');
  bytes += '\0';
  bytes += "tail";
  TextFile f(bytes);
  EXPECT_EQ(f.count(5), bytes.size() - 4 - 5);
  EXPECT_EQ(f.count(bytes.size() - 4), 4u);
  EXPECT_EQ(f.read(bytes.size() - 20), std::string(15, 'x') + '\0');
  EXPECT_EQ(f.read(0).size(), bytes.size() - 4) << "a text longer than the window is read whole...";
  EXPECT_EQ(f.read(0, 10000), std::string(10000, 'x')) << "...unless it passes the limit";
}

TEST(TextReader, WritesAreSeenByLaterReads) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += "text " + std::to_string(i) + '\0';
  TextFile f(bytes);
  EXPECT_EQ(f.read(0), std::string("text 0") + '\0');
  const std::string patch = std::string("\x01PELKO\r", 7);
  ASSERT_TRUE(write_through(f.file, f.window, 0, patch.data(), patch.size()).ok());
  EXPECT_EQ(f.count(0), 7u + 6 + 1) << "the patch took the NUL of text 0";
  EXPECT_EQ(f.read(0).substr(0, 7), patch);
  ASSERT_TRUE(write_through(f.file, f.window, 3, "\0", 1).ok());
  EXPECT_EQ(f.count(0), 4u) << "the length found before the write is not reused";
  EXPECT_EQ(testing::read_file(f.dir / "MSG.BBS").substr(0, 7), std::string("\x01PE\0KO\r", 7));
}

// Texts of 300 to 3,300 bytes, one after the other, over some 3 MiB: the
// window goes through it in order, with the part behind it read ahead.
struct TextsInOrder {
  std::string bytes;
  std::vector<std::uint64_t> offsets;
  TextsInOrder() {
    for (int i = 0; bytes.size() < (3u << 20); ++i) {
      offsets.push_back(bytes.size());
      bytes += std::string(300 + static_cast<std::size_t>(i * 7919 % 3000), static_cast<char>('a' + i % 26)) + '\0';
    }
  }
};

// The texts read with a helper reading ahead are the file's, whatever the
// pass wrote meanwhile: behind the window, and ahead of it into the part
// being read.
TEST(TextReader, ThePartReadAheadShowsWhatWasWritten) {
  TextsInOrder texts;
  std::string file_now = texts.bytes;
  TextFile f(texts.bytes);
  ReadAhead helper;
  start_read_ahead(helper);
  f.window.read_ahead = &helper;
  for (std::size_t i = 0; i < texts.offsets.size(); ++i) {
    // Some texts are passed over, as texts not chosen are: the next one read
    // may begin in the part read ahead, past the window's end.
    if (i % 3 == 2 || i % 50 < 10) continue;
    const std::uint64_t at = texts.offsets[i];
    ASSERT_EQ(f.read(at, 10000), file_now.substr(at, file_now.find('\0', at) + 1 - at)) << "text " << i;
    // Now and then a text 40 further on (some 70 KiB ahead) gets its first
    // bytes changed, and the text read gets its own rewritten: some parts
    // read ahead are reached by a write, most are not.
    for (std::size_t k : {i + 40, i}) {
      if (k >= texts.offsets.size() || (k != i && i % 100 != 11)) continue;
      const std::string patch = "#" + std::to_string(i);
      ASSERT_TRUE(write_through(f.file, f.window, texts.offsets[k], patch.data(), patch.size()).ok());
      file_now.replace(texts.offsets[k], patch.size(), patch);
    }
  }
  forget_read_ahead(f.window);
  EXPECT_EQ(testing::read_file(f.dir / "MSG.BBS"), file_now);
}

// A failing read ahead is told at a text that needs its part, as a read on
// the spot is, and never lost; the reads are counted where they are taken,
// as many as without a helper. (The windows lie a little differently, so the
// failing read may be met a text later.)
TEST(TextReader, AFailedReadIsToldWhereItWouldBeWithoutReadingAhead) {
  TextsInOrder texts;
  // The text at which each pass first meets a failure (the read's count
  // given), and the reads a pass takes.
  auto first_failure = [&](bool ahead, long nth, long* reads) {
    TextFile f(texts.bytes);
    ReadAhead helper;
    if (ahead) start_read_ahead(helper);
    f.window.read_ahead = &helper;
    FaultInjection injection;
    injection.kind = IoKind::kRead;
    injection.nth = nth;
    g_fault_injection = &injection;
    std::size_t failed_at = texts.offsets.size();
    for (std::size_t i = 0; i < texts.offsets.size() && failed_at == texts.offsets.size(); ++i) {
      std::string_view text;
      if (!read_text(f.file, f.window, texts.offsets[i], 10000, &text).ok()) failed_at = i;
    }
    forget_read_ahead(f.window);
    g_fault_injection = nullptr;
    if (reads) *reads = injection.done[static_cast<int>(IoKind::kRead)];
    return failed_at;
  };
  long reads_without = 0, reads_with = 0;
  EXPECT_EQ(first_failure(false, 0, &reads_without), texts.offsets.size());
  EXPECT_EQ(first_failure(true, 0, &reads_with), texts.offsets.size());
  EXPECT_EQ(reads_with, reads_without);
  ASSERT_GT(reads_without, 6);
  for (long nth : {3L, reads_without / 2, reads_without}) {
    SCOPED_TRACE(nth);
    const std::size_t without = first_failure(false, nth, nullptr), with = first_failure(true, nth, nullptr);
    EXPECT_LT(with, texts.offsets.size());
    EXPECT_LE(without, with);
    EXPECT_LE(with, without + 1);
  }
}

}  // namespace
}  // namespace pelko
