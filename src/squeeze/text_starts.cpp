#include "squeeze/text_starts.h"

#include <algorithm>

namespace pelko {

void sort_text_starts(TextStarts& starts) { std::sort(starts.offsets.begin(), starts.offsets.end()); }

ClaimJudgement judge_claim(const TextStarts& starts, std::uint64_t offset, std::uint64_t size, bool ends_in_nul) {
  const auto& o = starts.offsets;
  const auto first = std::lower_bound(o.begin(), o.end(), offset);
  if (first + 1 != o.end() && first[1] == offset) return {TextClaim::kShared, offset};
  const auto next = std::upper_bound(first, o.end(), offset);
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
