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
  int rare_fields = 0;       // header fields of about the same weight that header blocks draw from (0: none)
};

// `shape` with texts of 1 to 3 KB whose header blocks are long (20 to 40
// lines): a base where the header lines are most of the bytes.
BaseShape short_texts(BaseShape shape);

// `shape` with short texts whose header blocks carry, beside the few fields
// every message has, rare fields of about the same weight (X-Field-01: to
// X-Field-40:, drawn line by line): the seven that would save the most keep
// changing as a pass goes on.
BaseShape rare_fields(BaseShape shape);

struct BaseSummary {
  std::uint32_t messages = 0;
  std::uint64_t text_bytes = 0;
};

// Writes the base into the existing directory `dir`. Throws std::runtime_error
// when a file cannot be written.
BaseSummary make_base(const std::string& dir, const BaseShape& shape);

}  // namespace mkbase
