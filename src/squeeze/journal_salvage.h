// What a journal that cannot be read whole still tells. Its damaged bytes
// decide nothing, but the message records it still holds whole name the
// texts its groups planned to rewrite; each is judged from MSG.BBS, so that
// no journal goes while a text it names may be half rewritten.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/status.h"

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

// Finds every whole message record in the journal's bytes, wherever it
// lies (in a slot cut short, behind a damaged head, left of an earlier
// group), and judges each text against MSG.BBS. A text with more than one
// record is as whole as its best one tells. Returns what failed: a read of
// the journal or of MSG.BBS.
[[nodiscard]] Status salvage_journal(File& journal, File& text, Salvage* salvage);

}  // namespace pelko
