/*
 * Fetches header records in blocks of 512, either one by its number or all in a single pass. The
 * lookup keeps its last block in the caller's reader, so rising numbers mostly need no new read;
 * the pass uses a buffer of its own. Neither hands out a piece shorter than a record.
 */
#include "store/header_file.h"

#include <algorithm>
#include <cstring>

namespace pelko {
namespace {

constexpr std::size_t kRecordsPerBlock = 512;

}  // namespace

Status read_header_record(File& file, HeaderFileReader& reader, std::uint32_t number, HeaderRecord* record,
                          bool* complete) {
  *complete = false;
  // Number 0 would wrap round to a huge position.
  const std::uint64_t position = (static_cast<std::uint64_t>(number) - 1) * kHeaderRecordSize;
  const bool in_block =
      position >= reader.block_start && position + kHeaderRecordSize <= reader.block_start + reader.block.size();
  if (!in_block) {
    reader.block.resize(kRecordsPerBlock * kHeaderRecordSize);
    std::size_t got = 0;
    if (Status read = read_at(file, position, reader.block.data(), reader.block.size(), &got); !read.ok()) {
      reader.block.clear();
      return read;
    }
    // Cut to what was read, so that the range test above cannot match bytes the file did not fill.
    reader.block.resize(got);
    reader.block_start = position;
    if (got < kHeaderRecordSize) return {};
  }
  const auto* start = reader.block.data() + (position - reader.block_start);
  std::copy(start, start + kHeaderRecordSize, record->begin());
  *complete = true;
  return {};
}

Status read_text_starts(File& file, std::uint64_t text_file_size, std::size_t named, TextStarts* starts,
                        PastTheEnd* past) {
  std::vector<unsigned char> block(kRecordsPerBlock * kHeaderRecordSize);
  starts->offsets.clear();
  *past = {};
  for (std::uint64_t position = 0;; position += block.size()) {
    std::size_t got = 0;
    if (Status read = read_at(file, position, block.data(), block.size(), &got); !read.ok()) return read;
    for (std::size_t at = 0; at + kHeaderRecordSize <= got; at += kHeaderRecordSize) {
      const unsigned char* r = block.data() + at;
      static constexpr unsigned char kEmpty[kHeaderRecordSize] = {};
      if (std::memcmp(r, kEmpty, kHeaderRecordSize) == 0) continue;
      const std::uint32_t offset = text_offset_of(r);
      starts->offsets.push_back(offset);
      if (offset < text_file_size) continue;
      // The number comes from the file position, so skipped empty records count too: the third
      // record of the second block is 512 + 2 + 1 = 515.
      if (past->first.size() < named)
        past->first.push_back(static_cast<std::uint32_t>((position + at) / kHeaderRecordSize + 1));
      ++past->count;
    }
    // A block not filled is taken as the file's end.
    if (got < block.size()) return {};
  }
}

}  // namespace pelko
