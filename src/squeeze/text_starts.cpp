#include "squeeze/text_starts.h"

#include <algorithm>

namespace pelko {

void sort_text_starts(TextStarts& starts) {
  // (A base's texts mostly follow its records: often there is nothing to sort.)
  if (!std::is_sorted(starts.offsets.begin(), starts.offsets.end()))
    std::sort(starts.offsets.begin(), starts.offsets.end());
  starts.cursor = 0;
}

namespace {

// The first start not below `offset`, looked for from the cursor on in
// steps that double, then by halves; from the beginning when the cursor is
// past it.
std::vector<std::uint32_t>::const_iterator find_start(const TextStarts& starts, std::uint64_t offset) {
  const auto& o = starts.offsets;
  auto from = o.begin() + static_cast<std::ptrdiff_t>(std::min(starts.cursor, o.size()));
  if (from != o.begin() && from[-1] >= offset) return std::lower_bound(o.begin(), from, offset);
  std::size_t step = 1;
  auto to = from;
  while (to != o.end() && *to < offset) {
    from = to + 1;
    to = static_cast<std::size_t>(o.end() - from) > step ? from + static_cast<std::ptrdiff_t>(step) : o.end();
    step *= 2;
  }
  return std::lower_bound(from, to, offset);
}

}  // namespace

ClaimJudgement judge_claim(TextStarts& starts, std::uint64_t offset, std::uint64_t size, bool ends_in_nul) {
  const auto& o = starts.offsets;
  const auto first = find_start(starts, offset);
  starts.cursor = static_cast<std::size_t>(first - o.begin());
  if (first == o.end()) return {};  // (not among them: nothing to judge it by)
  if (first + 1 != o.end() && first[1] == offset) return {TextClaim::kShared, offset};
  const auto next = first + 1;  // the one after it, above it
  if (next != o.end() && *next < offset + size) return {TextClaim::kAnotherBeginsInside, *next};
  if (!ends_in_nul) return {TextClaim::kNoNul, 0};
  return {};
}

std::optional<std::uint64_t> start_before(const TextStarts& starts, std::uint64_t offset) {
  const auto& o = starts.offsets;
  const auto first = std::lower_bound(o.begin(), o.end(), offset);
  if (first == o.begin()) return std::nullopt;
  return first[-1];
}

}  // namespace pelko
