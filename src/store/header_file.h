// Reading the records of MSGHDR.BBS in order, a block of records at a time.
// The header file is never written, so a block read once stays true.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "platform/status.h"
#include "squeeze/header_record.h"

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

}  // namespace pelko
