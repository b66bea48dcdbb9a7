// Where the texts of a message base begin: the text offset of every record
// of MSGHDR.BBS that is not all NULs (on any board, deleted ones too, since
// a board can show a deleted message again), sorted. A text is a record's
// own to rewrite only when no other record's text begins anywhere in its
// extent, and it begins inside no other record's extent: otherwise its
// rewrite would overwrite another message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pelko {

struct TextStarts {
  std::vector<std::uint32_t> offsets;  // sorted, a text named by two records twice
  // Where the last text judged was found: the pass meets the texts mostly
  // in file order, so the next is looked for from there on first.
  std::size_t cursor = 0;
};

// Sorts the offsets gathered into `starts`.
void sort_text_starts(TextStarts& starts);

// What stands in the way of rewriting a text in place.
enum class TextClaim {
  kOwn,                  // its extent is its own
  kShared,               // another record names the same text (the records are cross-linked)
  kAnotherBeginsInside,  // another record's text begins inside its extent
  kBeginsInsideAnother,  // it begins inside another record's extent
  kNoNul,                // it runs to the end of MSG.BBS with no NUL: the file was cut
};

struct ClaimJudgement {
  TextClaim claim = TextClaim::kOwn;
  std::uint64_t other = 0;  // the other text's offset, where there is one
};

// Judges the extent [offset, offset + size) of a text that `starts` names,
// `ends_in_nul` telling whether its last byte is its NUL. Whether it begins
// inside another's extent cannot be told from the starts alone: see
// start_before().
// REQUIRES: starts sorted, and `offset` among them.
ClaimJudgement judge_claim(TextStarts& starts, std::uint64_t offset, std::uint64_t size, bool ends_in_nul);

// The nearest text start before `offset`: the one whose extent `offset`
// lies in when the bytes between the two hold no NUL. None when there is
// none.
// REQUIRES: starts sorted.
std::optional<std::uint64_t> start_before(const TextStarts& starts, std::uint64_t offset);

}  // namespace pelko
