// Writes a TBBS message base for trying PELKO out: MSGHDR.BBS, MSG.BBS, a
// configuration file PELKO.CFG naming the folder "." and PELKO.DAT.
#pragma once

#include <cstdint>
#include <string>

namespace mkbase {

struct BaseShape {
  std::uint64_t seed = 1;
  std::uint32_t messages = 40;
  double internet_share = 0.6;  // share on the Internet board or NEWS to ALL
  int internet_board = 12;
  int min_header_lines = 10;
  int max_header_lines = 25;
  std::uint32_t min_body = 500;  // body bytes
  std::uint32_t max_body = 8000;
  double long_share = 0.01;  // share of Internet texts over the size limit
  bool sample = true;        // begin with one message of each kind
};

// `shape` with texts of 1 to 3 KB whose header blocks are long (20 to 40
// lines): a base where the header lines are most of the bytes.
BaseShape short_texts(BaseShape shape);

struct BaseSummary {
  std::uint32_t messages = 0;
  std::uint64_t text_bytes = 0;
};

// Writes the base into the existing directory `dir`. Throws std::runtime_error
// when a file cannot be written.
BaseSummary make_base(const std::string& dir, const BaseShape& shape);

}  // namespace mkbase
