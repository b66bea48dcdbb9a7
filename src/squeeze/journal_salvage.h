// What a journal that cannot be read whole still tells. Its damaged bytes
// decide nothing, but the message records it still holds whole name the
// texts its groups planned to rewrite; each is judged from MSG.BBS, so that
// no journal goes while a text it names may be half rewritten.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "squeeze/rewrite_journal.h"

namespace pelko {

enum class SalvagedState {
  kOld,            // as it was before the squeeze its record plans
  kSqueezed,       // as that squeeze leaves it, whole
  kHalfRewritten,  // each sector old, new, or new up to a point and old behind it: torn by a stop
  kNeither,        // something else: changed since, or no record of it is sound
};

struct SalvagedMessage {
  std::uint64_t text_offset = 0;
  std::string entry;  // its log entry, as the record holds it
  SalvagedState state = SalvagedState::kNeither;
};

struct Salvage {
  std::vector<SalvagedMessage> messages;  // in the order of their texts
  int old = 0, squeezed = 0, half_rewritten = 0, neither = 0;
};

// No journal the system writes is larger: three slots of the largest group.
inline constexpr std::uint64_t kLargestJournal = 256ull << 20;

// Every whole message record in the journal's bytes, wherever it lies (in a
// slot cut short, behind a damaged head, left of an earlier group), its
// views into `journal`.
std::vector<JournalMessage> salvage_records(std::string_view journal);

// What the text `now` is, as MSG.BBS holds it, to the record `message`.
SalvagedState salvaged_state(const JournalMessage& message, std::string_view now);

// The records and their texts' states, one by one, as one account: a text
// with more than one record is as whole as its best one tells.
// REQUIRES: states[i] is the state of records[i].
Salvage account_of(const std::vector<JournalMessage>& records, const std::vector<SalvagedState>& states);

}  // namespace pelko
