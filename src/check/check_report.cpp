/*
 * Turns the check's figures into text: a line for each message, the total line, and the table of
 * header fields, in an aligned form for reading and a tab-separated one. The functions write
 * nothing themselves and keep no state; each returns a string for its caller to put out. Both
 * table forms take their rows from rows_by_bytes and share the same helpers for a row's name, its
 * share and how far it is dropped, so the two agree on each row.
 */
#include "check/check_report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "display/picture.h"
#include "display/shown_text.h"
#include "platform/terminal.h"
#include "squeeze/reader_fields.h"

namespace pelko {
namespace {

// The length of a full bar, which a row gets when its bytes equal `most`.
constexpr int kBarCells = 24;

// "yes" when the strip list drops every line of the row, "some", or "no".
const char* dropped_word(const FieldRow& row) {
  // Tested first, so that a row of no bytes says "no" and not "yes".
  if (row.dropped_bytes == 0) return "no";
  return row.dropped_bytes == row.bytes ? "yes" : "some";
}

// Percent of all header bytes: 250 of 1000 gives 25.0. An empty table gives 0.0 instead of a
// division by zero.
double share(const FieldRow& row, const FieldTable& table) {
  return table.header_bytes == 0 ? 0.0
                                 : 100.0 * static_cast<double>(row.bytes) / static_cast<double>(table.header_bytes);
}

// A bar of `bytes` against `most`: whole cells and the eighth of one, or "#"
// for each whole cell.
std::string bar(std::uint64_t bytes, std::uint64_t most, bool blocks) {
  if (most == 0) return {};
  // Rounded to the nearest eighth: 10 bytes against 100 give (1920 + 50) / 100 = 19 eighths, so
  // two whole cells and the three-eighths glyph, or "##" without blocks.
  const std::uint64_t eighths = (bytes * kBarCells * 8 + most / 2) / most;
  std::string out;
  if (!blocks) return std::string(static_cast<std::size_t>((eighths + 4) / 8), '#');
  for (std::uint64_t i = 0; i < eighths / 8; ++i) out += "\u2588";
  static constexpr const char* kParts[] = {"", "\u258F", "\u258E", "\u258D", "\u258C", "\u258B", "\u258A", "\u2589"};
  out += kParts[eighths % 8];
  return out;
}

}  // namespace

std::string_view action_word(CheckAction action) {
  switch (action) {
    case CheckAction::kSqueeze: return "squeeze";
    case CheckAction::kAlreadySqueezed: return "already-squeezed";
    case CheckAction::kNothingToDrop: return "nothing-to-drop";
    case CheckAction::kTooLong: return "too-long";
    case CheckAction::kDoesNotFit: return "does-not-fit";
    case CheckAction::kLeftAlone: return "left-alone";
    case CheckAction::kNotItsOwn: return "not-its-own";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

// A text already as wide as `width` comes back whole; the test also keeps the unsigned subtraction
// from wrapping.
std::string right_aligned(std::uint64_t n, std::size_t width) {
  std::string text = figure(n);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string check_line(std::int32_t number, int board, CheckAction what, std::uint64_t old_size, std::uint64_t new_size,
                       int dropped_lines, std::string_view subject_form, bool utf8) {
  const std::string_view action = action_word(what);
  char fields[128];
  // The precision bounds the word, as a string_view need not end in a NUL. The 16 columns just
  // hold "already-squeezed", the longest word.
  std::snprintf(fields, sizeof fields, "%05" PRId32 " %3d %-16.*s %10s %10s %4d ", number, board,
                static_cast<int>(action.size()), action.data(), figure(old_size).c_str(), figure(new_size).c_str(),
                dropped_lines);
  // The subject is joined on outside the buffer, so its length cannot cut the line short.
  return fields + shown_text(subject_form, utf8) + "\n";
}

std::string check_total_line(std::uint64_t chosen, std::uint64_t squeezed, std::int64_t bytes_removed) {
  return "Total: " + figure(chosen) + " chosen, " + figure(squeezed) + " to squeeze, " + grouped_number(bytes_removed) +
         " bytes to remove\n";
}

std::string check_tsv_line(std::int32_t number, int board, CheckAction what, std::uint64_t old_size,
                           std::uint64_t new_size, int dropped_lines, std::string_view subject, bool utf8) {
  const std::string_view action = action_word(what);
  char fields[96];
  std::snprintf(fields, sizeof fields, "%" PRId32 "\t%d\t%.*s\t%" PRIu64 "\t%" PRIu64 "\t%d\t", number, board,
                static_cast<int>(action.size()), action.data(), old_size, new_size, dropped_lines);
  return fields + shown_text(subject, utf8) + "\n";
}

std::string field_row_name(const FieldRow& row, bool utf8) {
  switch (row.kind) {
    case FieldRowKind::kContinuation: return "(folded continuation lines)";
    case FieldRowKind::kNoName: return "(lines with no field name)";
    case FieldRowKind::kOther: return "(other fields)";
    case FieldRowKind::kField: break;
  }
  return shown_text(row.name, utf8);
}

// The kind is tested first, so a row that stands for no single field is never looked up by name.
bool is_reader_row(const FieldRow& row) { return row.kind == FieldRowKind::kField && is_reader_field(row.name); }

std::string field_table_text(const FieldTable& table, std::size_t limit, bool utf8, bool blocks) {
  const auto rows = rows_by_bytes(table);
  std::string out = "  Field                          Messages        Bytes   Share  Dropped\n";
  bool reader_rows = false;
  for (std::size_t i = 0; i < rows.size() && i < limit; ++i) {
    const FieldRow& row = *rows[i];
    std::string name = field_row_name(row, utf8) + (is_reader_row(row) ? " *" : "");
    // Set only by rows within `limit`, so the footnote appears only when a star was printed.
    reader_rows |= is_reader_row(row);
    // Names are padded to their column by glyphs, not bytes.
    const auto glyphs = static_cast<std::size_t>(
        std::count_if(name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // A longer name is not cut; it pushes its figures to the right.
    if (glyphs < 30) name.append(30 - glyphs, ' ');
    char figures[96];
    std::snprintf(figures, sizeof figures, " %9s %12s %6.1f%%  %-7s ", figure(row.messages).c_str(),
                  figure(row.bytes).c_str(), share(row, table), dropped_word(row));
    // Bars are scaled to the first row, which exists whenever the loop body runs.
    out += "  " + name + figures + bar(row.bytes, rows.front()->bytes, blocks) + "\n";
  }
  if (reader_rows) out += "  * a field a reader needs: never suggested\n";
  return out;
}

std::string field_table_tsv(const FieldTable& table, bool utf8) {
  std::string out(kFieldTsvHead);
  // Every row is written, with no limit and no bar.
  for (const FieldRow* row : rows_by_bytes(table)) {
    char figures[96];
    std::snprintf(figures, sizeof figures, "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%.2f\t%s\t%s\n", row->messages,
                  row->lines, row->bytes, share(*row, table), dropped_word(*row), is_reader_row(*row) ? "yes" : "no");
    out += field_row_name(*row, utf8) + figures;
  }
  return out;
}

}  // namespace pelko
