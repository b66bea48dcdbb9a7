// What pelko-check writes. Every byte of a message (Subjects, field names)
// reaches standard output as the glyph of its code page 437 byte, in UTF-8
// when the locale's character set is UTF-8 and as an ASCII stand-in
// otherwise, as the status screen shows it: no byte of a message can drive
// the terminal.
//
// A line for every chosen message, in fixed columns:
//
//   columns  1-5   message number, five digits
//            7-9   board, right-aligned
//           11-26  what a run would do: squeeze, already-squeezed,
//                  nothing-to-drop, too-long, does-not-fit or
//                  left-alone
//           28-37  old size in bytes, right-aligned, thousands grouped
//           39-48  new size in bytes, the same (the old size when the
//                  message would be left as it is)
//           50-53  header lines it would drop, right-aligned
//           55-94  Subject, 40 columns
//
//   Total: <chosen> chosen, <squeeze> to squeeze, <bytes> bytes to remove
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "squeeze/field_table.h"

namespace pelko {

// What a run would do with a chosen message.
enum class CheckAction {
  kSqueeze,
  kAlreadySqueezed,  // the header block holds the marker line
  kNothingToDrop,
  kTooLong,     // more than 9999 bytes
  kDoesNotFit,  // the kept lines would leave no room for a NUL
  kLeftAlone,   // a journal left behind finds it neither old nor squeezed
  kNotItsOwn,   // its extent is not its own (another record's text begins in it, or it in another's)
};

// The word a line of the report shows for it ("squeeze", "too-long", ...).
std::string_view action_word(CheckAction action);

// A figure, thousands grouped, right-aligned in `width` columns.
std::string right_aligned(std::uint64_t n, std::size_t width);

std::string check_line(std::int32_t number, int board, CheckAction action, std::uint64_t old_size,
                       std::uint64_t new_size, int dropped_lines, std::string_view subject_form, bool utf8);

std::string check_total_line(std::uint64_t chosen, std::uint64_t squeezed, std::int64_t bytes_removed);

// --format=tsv: the header row, and a message's row (Subject whole).
inline constexpr std::string_view kCheckTsvHead = "number\tboard\taction\told_size\tnew_size\tdropped_lines\tsubject\n";
std::string check_tsv_line(std::int32_t number, int board, CheckAction action, std::uint64_t old_size,
                           std::uint64_t new_size, int dropped_lines, std::string_view subject, bool utf8);

// The name a row of the field table is shown by.
std::string field_row_name(const FieldRow& row, bool utf8);

// Whether a row is a field a reader needs (marked "*" in the table).
bool is_reader_row(const FieldRow& row);

// The table of header fields: the `limit` rows with the most bytes, each
// with a bar drawn in block glyphs (blocks) or "#".
std::string field_table_text(const FieldTable& table, std::size_t limit, bool utf8, bool blocks);

// The same, every row, as tab-separated values with a header row.
inline constexpr std::string_view kFieldTsvHead = "field\tmessages\tlines\tbytes\tshare\tdropped\treader\n";
std::string field_table_tsv(const FieldTable& table, bool utf8);

}  // namespace pelko
