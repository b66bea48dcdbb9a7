#include "squeeze/journal_salvage.h"

#include <map>

namespace pelko {
namespace {

// Every record begins with its text offset, extent size, entry size and
// number of kept runs (20 bytes), then the entry, which begins so.
constexpr std::size_t kRecordFixedSize = 20;
constexpr std::string_view kEntryStart = "Msg: ";

// The better of two judgements of one text: a record it matches whole wins.
int rank(SalvagedState state) {
  switch (state) {
    case SalvagedState::kOld:
    case SalvagedState::kSqueezed: return 2;
    case SalvagedState::kHalfRewritten: return 1;
    case SalvagedState::kNeither: break;
  }
  return 0;
}

}  // namespace

std::vector<JournalMessage> salvage_records(std::string_view journal) {
  std::vector<JournalMessage> records;
  for (std::size_t q = journal.find(kEntryStart, kRecordFixedSize); q != std::string_view::npos;) {
    JournalMessage m;
    std::size_t end = 0;
    if (!message_record_at(journal, q - kRecordFixedSize, &m, &end) ||
        m.entry.substr(0, kEntryStart.size()) != kEntryStart) {
      q = journal.find(kEntryStart, q + 1);
      continue;
    }
    records.push_back(m);
    q = journal.find(kEntryStart, end + kRecordFixedSize);
  }
  return records;
}

SalvagedState salvaged_state(const JournalMessage& m, std::string_view now) {
  std::string new_extent;
  (void)new_extent_of(m, &new_extent);  // message_record_at let only a record that composes through
  if (now == m.old_extent) return SalvagedState::kOld;
  if (now == new_extent) return SalvagedState::kSqueezed;
  return extent_state(m, new_extent, now) == ExtentState::kRewritten ? SalvagedState::kHalfRewritten
                                                                     : SalvagedState::kNeither;
}

Salvage account_of(const std::vector<JournalMessage>& records, const std::vector<SalvagedState>& states) {
  std::map<std::uint64_t, SalvagedMessage> by_offset;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const JournalMessage& m = records[i];
    auto [it, added] = by_offset.try_emplace(m.text_offset);
    if (added || rank(states[i]) > rank(it->second.state))
      it->second = {m.text_offset, std::string(m.entry), states[i]};
  }
  Salvage salvage;
  for (auto& [offset, message] : by_offset) {
    switch (message.state) {
      case SalvagedState::kOld: ++salvage.old; break;
      case SalvagedState::kSqueezed: ++salvage.squeezed; break;
      case SalvagedState::kHalfRewritten: ++salvage.half_rewritten; break;
      case SalvagedState::kNeither: ++salvage.neither; break;
    }
    salvage.messages.push_back(std::move(message));
  }
  return salvage;
}

}  // namespace pelko
