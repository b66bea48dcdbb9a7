// The header fields of the texts a run would work on, as pelko-check
// --fields counts them. A field's name is the text of a line up to and
// including its first ":", as a keyword would be written; its lines are the
// header-block lines that begin with it. Folded continuation lines, which
// every run drops whatever the keywords, have a row of their own, and so do
// lines with no name (no ":" in their first kLongestFieldName bytes).
//
// The table holds at most kFieldNames names, so that memory stays bounded on
// any base: the lines of names that come after it is full are counted on
// the row of other fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "squeeze/line_table.h"
#include "squeeze/strip_list.h"

namespace pelko {

inline constexpr std::size_t kFieldNames = 1000;
inline constexpr std::size_t kLongestFieldName = 64;
inline constexpr std::size_t kPostingBytes = 6 << 20;  // the postings' budget

enum class FieldRowKind { kField, kContinuation, kNoName, kOther };

// The header blocks that hold a row's lines, by their numbers in the count
// (from 0), when the counting is asked to keep them: the gaps between the
// numbers, seven bits a byte, or a bit a block once that takes less.
struct BlockPostings {
  std::vector<std::uint8_t> gaps;
  std::vector<std::uint64_t> bits;
  std::uint64_t next = 0;   // the number after the last block kept (0: none)
  std::uint64_t bytes = 0;  // of the row's lines in those blocks, each with its CR
};

// A line no longer than what a squeeze adds to a header block: a block
// whose dropped lines are such alone may be left as it is.
inline constexpr std::size_t kShortPostedLine = kHeaderBlockSqueezeAdds;

struct FieldRow {
  FieldRowKind kind = FieldRowKind::kField;
  std::string name;            // kField only
  std::uint64_t messages = 0;  // header blocks with at least one such line
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;          // of its lines, each with the CR that ends it
  std::uint64_t dropped_bytes = 0;  // of those, what the strip list drops
  std::uint64_t last_message = 0;   // the header block that counted it last
  bool marked = false;              // kField: a keyword list reckoned with drops its lines
  // The index's: the name's first and last eight bytes (zeros past a
  // shorter one), which are the whole name up to 16 bytes, and whether the
  // table's strip list drops its lines by the name alone.
  std::uint64_t name_head = 0, name_tail = 0;
  enum class StripDrops : std::uint8_t { kNo, kYes, kLookAtLine } strip_drops = StripDrops::kLookAtLine;
  BlockPostings posted;
  BlockPostings posted_short;  // the blocks where it has a line of kShortPostedLine bytes or fewer
};

// Slots of the table's index of names: a power of two, and room enough for
// every name with half the slots free, so that a look-up ends soon.
inline constexpr std::size_t kFieldNameSlots = 2048;
static_assert(kFieldNameSlots >= 2 * kFieldNames && (kFieldNameSlots & (kFieldNameSlots - 1)) == 0);

struct FieldTable {
  std::vector<FieldRow> rows;  // the special rows first, then the names as met
  // The rows of the names by a hash of the name, open addressed: 0 is a free
  // slot, any other value a row's place in `rows` (its low 32 bits) and more
  // bits of the hash (the high ones), which mostly tell a name apart before
  // its row is looked at. Looked up by a view of the line, with no copy.
  std::vector<std::uint64_t> name_slots;
  // The keywords the rows' strip_drops were reckoned with.
  std::array<std::string, kStripSlots> strip_keywords;
  int strip_count = -1;
  // The rows' postings: their bytes, and whether they were given up as
  // larger than the budget, for a count that keeps none from then on.
  std::size_t posting_bytes = 0;
  std::size_t posting_budget = kPostingBytes;
  bool postings_lost = false;
  std::size_t names = 0;
  std::uint64_t messages = 0;      // header blocks counted
  std::uint64_t header_bytes = 0;  // bytes of all their lines but the empty one that ends each
};

// Counts the header block of `text` (up to and including its first NUL, or
// to the end of the file), each line as dropped or kept by `strip`. Returns
// the bytes of its lines (each with its CR) that the keywords of the marked
// rows drop, folded continuations among them (mark_rows()).
// With `block`, the number of the header block in the count (from 0, each
// number greater than the last), the rows of its lines keep it in their
// postings.
inline constexpr std::uint64_t kNotPosted = ~std::uint64_t{0};
std::uint64_t count_fields(std::string_view text, const StripList& strip, FieldTable* table,
                           std::uint64_t block = kNotPosted);

// What the keywords of `list` drop in the header blocks whose numbers the
// count kept in postings, with the folded continuations that every list
// drops: a bit for each block with such a line (of `blocks` in all), a bit
// for each with such a line of kShortPostedLine bytes or fewer, and the
// bytes of those lines. Not known when the postings were given up.
// REQUIRES: every keyword of `list` is the name of a row.
struct PostedDrops {
  bool known = false;
  std::vector<std::uint64_t> blocks, short_blocks;  // bit b % 64 of word b / 64
  std::uint64_t bytes = 0;
};
PostedDrops posted_drops(const FieldTable& table, const StripList& list, std::uint64_t blocks);

// Whether bit `block` of `bits` is set.
inline bool holds_block(const std::vector<std::uint64_t>& bits, std::uint64_t block) {
  return (bits[static_cast<std::size_t>(block / 64)] >> (block % 64)) & 1;
}

// Marks the rows of the field names of `list`, and no other: the lines a
// list of field names drops are those of their rows (a line begins with a
// field name exactly when that is the line's name).
// REQUIRES: every keyword of `list` is the name of a row.
void mark_rows(const StripList& list, FieldTable* table);

// The rows with any line, most bytes first (names in byte order when even).
std::vector<const FieldRow*> rows_by_bytes(const FieldTable& table);

// The seven field names whose lines take the most bytes, as a strip list.
// Only names a sysop can type into PELKO.DAT are taken: printable ASCII, and
// not beginning with a blank (the loading trims it); never a field a reader
// needs (reader_fields.h).
StripList most_costly_fields(const FieldTable& table);

}  // namespace pelko
