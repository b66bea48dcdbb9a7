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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "squeeze/strip_list.h"

namespace pelko {

inline constexpr std::size_t kFieldNames = 1000;
inline constexpr std::size_t kLongestFieldName = 64;

enum class FieldRowKind { kField, kContinuation, kNoName, kOther };

struct FieldRow {
  FieldRowKind kind = FieldRowKind::kField;
  std::string name;            // kField only
  std::uint64_t messages = 0;  // header blocks with at least one such line
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;          // of its lines, each with the CR that ends it
  std::uint64_t dropped_bytes = 0;  // of those, what the strip list drops
  std::uint64_t last_message = 0;   // the header block that counted it last
  bool marked = false;              // kField: a keyword list reckoned with drops its lines
};

// Slots of the table's index of names: a power of two, and room enough for
// every name with half the slots free, so that a look-up ends soon.
inline constexpr std::size_t kFieldNameSlots = 2048;
static_assert(kFieldNameSlots >= 2 * kFieldNames && (kFieldNameSlots & (kFieldNameSlots - 1)) == 0);

struct FieldTable {
  std::vector<FieldRow> rows;  // the special rows first, then the names as met
  // The rows of the names by a hash of the name, open addressed: 0 is a free
  // slot, any other value a row's place in `rows`. Looked up by a view of
  // the line, with no copy.
  std::vector<std::uint32_t> name_slots;
  std::size_t names = 0;
  std::uint64_t messages = 0;      // header blocks counted
  std::uint64_t header_bytes = 0;  // bytes of all their lines but the empty one that ends each
};

// Counts the header block of `text` (up to and including its first NUL, or
// to the end of the file), each line as dropped or kept by `strip`. Returns
// the bytes of its lines (each with its CR) that the keywords of the marked
// rows drop, folded continuations among them (mark_rows()).
std::uint64_t count_fields(std::string_view text, const StripList& strip, FieldTable* table);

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
