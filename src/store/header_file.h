// Reading the records of MSGHDR.BBS in order, a block of records at a time.
// The header file is never written, so a block read once stays true.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "platform/status.h"
#include "squeeze/header_record.h"
#include "squeeze/text_starts.h"

namespace pelko {

struct HeaderFileReader {
  std::vector<unsigned char> block;
  std::uint64_t block_start = 0;  // file position of block[0]
};

// Reads record `number` (counted from 1) of `file` into *record. *complete is
// false when the file holds no complete record of that number (a shorter
// piece at the end is not a record). Returns what failed: the read.
[[nodiscard]] Status read_header_record(File& file, HeaderFileReader& reader, std::uint32_t number,
                                        HeaderRecord* record, bool* complete);

// The records whose text offset lies at or past the end of MSG.BBS: how
// many, and the numbers of the first of them.
struct PastTheEnd {
  std::uint64_t count = 0;
  std::vector<std::uint32_t> first;
};

// The first look at `file`: the text offset of every complete record that
// is not all NULs, into starts->offsets (unsorted, in record order), and
// into *past those at or past `text_file_size` (the first `named` of them by
// number). Returns what failed: a read.
[[nodiscard]] Status read_text_starts(File& file, std::uint64_t text_file_size, std::size_t named, TextStarts* starts,
                                      PastTheEnd* past);

}  // namespace pelko
