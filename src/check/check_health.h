// pelko-check's look at the health of the message base, before its plan, as
// a message-base checker reports it: per board and in all, the records, the
// empty and the deleted ones, a partial last record of MSGHDR.BBS, and of
// the texts those whose offset lies past the end of MSG.BBS, that run to its
// end with no NUL, that another record's text begins in, that begin in
// another's, and that two records share, and the bytes of MSG.BBS that no
// record's text covers. Nothing is repaired.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/run_state.h"

namespace pelko {

// What is wrong with a record's text.
enum class TextDamage : std::uint8_t {
  kPastTheEnd,           // its offset lies past the end of MSG.BBS
  kNoNul,                // it runs to the end of MSG.BBS with no NUL
  kShared,               // another record names the same text
  kAnotherBeginsInside,  // another record's text begins inside it
  kBeginsInsideAnother,  // it begins inside another record's text
};

struct DamagedRecord {
  std::uint32_t record = 0;  // counted from 1
  std::int32_t number = 0;
  int board = 0;
  bool deleted = false;
  bool chosen = false;
  std::uint32_t offset = 0;
  TextDamage damage = TextDamage::kPastTheEnd;
  std::uint64_t other = 0;  // the other text's offset, where there is one
};

struct BaseHealth {
  struct Board {
    std::uint64_t records = 0;  // not empty
    std::uint64_t deleted = 0;
  };
  std::array<Board, 256> boards{};
  std::uint64_t records = 0, empty = 0, deleted = 0;
  std::uint64_t partial_bytes = 0;  // of a last record that is not whole
  std::uint64_t text_file_size = 0;
  std::uint64_t unused_bytes = 0;  // of MSG.BBS in no record's text
  std::vector<DamagedRecord> damaged;
};

// Looks at MSGHDR.BBS and MSG.BBS (reading both whole), into *health.
void look_at_health(RunState& run, BaseHealth* health);

// The section of the report, the damaged records named (the first few of
// each kind, then a count), and (`every_record`, --health) a line each.
std::string health_section(const RunState& run, const BaseHealth& health, bool every_record);

// --health --format=tsv: a row for each damaged record, with a header row.
std::string health_tsv(const BaseHealth& health);

// The closing lines of what makes the base a danger to trust: texts that
// begin past the end of MSG.BBS (it was cut), a partial record (a note).
void tell_of_health(RunState& run, const BaseHealth& health);

}  // namespace pelko
