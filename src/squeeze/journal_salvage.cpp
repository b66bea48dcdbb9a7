#include "squeeze/journal_salvage.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "squeeze/rewrite_journal.h"

namespace pelko {
namespace {

// Every record begins with its text offset, extent size, entry size and
// number of kept runs (20 bytes), then the entry, which begins so.
constexpr std::size_t kRecordFixedSize = 20;
constexpr std::string_view kEntryStart = "Msg: ";

// No journal the system writes is larger: three slots of the largest group.
constexpr std::uint64_t kLargestJournal = 256ull << 20;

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

Status judge(const JournalMessage& m, File& text, SalvagedState* state) {
  std::string now(m.old_extent.size(), '\0'), new_extent;
  std::size_t got = 0;
  if (int error = read_at(text, m.text_offset, now.data(), now.size(), &got); error != 0) return status_of(error, text);
  now.resize(got);
  (void)new_extent_of(m, &new_extent);  // message_record_at let only a record that composes through
  if (now == m.old_extent) {
    *state = SalvagedState::kOld;
  } else if (now == new_extent) {
    *state = SalvagedState::kSqueezed;
  } else {
    *state = extent_state(m, new_extent, now) == ExtentState::kRewritten ? SalvagedState::kHalfRewritten
                                                                         : SalvagedState::kNeither;
  }
  return {};
}

}  // namespace

Status salvage_journal(File& journal, File& text, Salvage* salvage) {
  *salvage = {};
  std::uint64_t size = 0;
  if (int error = file_size(journal, &size); error != 0) return status_of(error, journal);
  std::string bytes(static_cast<std::size_t>(std::min(size, kLargestJournal)), '\0');
  std::size_t got = 0;
  if (int error = read_at(journal, 0, bytes.data(), bytes.size(), &got); error != 0) return status_of(error, journal);
  bytes.resize(got);
  std::map<std::uint64_t, SalvagedMessage> by_offset;
  const std::string_view view(bytes);
  for (std::size_t q = view.find(kEntryStart, kRecordFixedSize); q != std::string_view::npos;) {
    JournalMessage m;
    std::size_t end = 0;
    if (!message_record_at(view, q - kRecordFixedSize, &m, &end) ||
        m.entry.substr(0, kEntryStart.size()) != kEntryStart) {
      q = view.find(kEntryStart, q + 1);
      continue;
    }
    SalvagedState state = SalvagedState::kNeither;
    if (const Status judged = judge(m, text, &state); !judged.ok()) return judged;
    auto [it, added] = by_offset.try_emplace(m.text_offset);
    if (added || rank(state) > rank(it->second.state)) it->second = {m.text_offset, std::string(m.entry), state};
    q = view.find(kEntryStart, end + kRecordFixedSize);
  }
  for (auto& [offset, message] : by_offset) {
    switch (message.state) {
      case SalvagedState::kOld: ++salvage->old; break;
      case SalvagedState::kSqueezed: ++salvage->squeezed; break;
      case SalvagedState::kHalfRewritten: ++salvage->half_rewritten; break;
      case SalvagedState::kNeither: ++salvage->neither; break;
    }
    salvage->messages.push_back(std::move(message));
  }
  return {};
}

}  // namespace pelko
