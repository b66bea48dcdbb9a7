#include "squeeze/field_table.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "squeeze/cr_lines.h"
#include "squeeze/header_squeeze.h"
#include "squeeze/reader_fields.h"

namespace pelko {
namespace {

FieldRow& special_row(FieldTable* table, FieldRowKind kind) {
  if (table->rows.empty())
    for (FieldRowKind k : {FieldRowKind::kContinuation, FieldRowKind::kNoName, FieldRowKind::kOther}) {
      FieldRow row;
      row.kind = k;
      table->rows.push_back(row);
    }
  return table->rows[static_cast<std::size_t>(kind) - 1];
}

// A name's hash from its first and its last eight bytes and its length, a
// word at a time (a byte at a time cost half the counting): names are short,
// and names alike mostly differ at their ends ("X-Field-21:"). Only the
// slots of the index depend on it, never what the table tells.
std::size_t name_hash(std::string_view name) {
  std::uint64_t head = 0, tail = 0;
  const std::size_t n = name.size();
  std::memcpy(&head, name.data(), std::min<std::size_t>(n, 8));
  if (n > 8) std::memcpy(&tail, name.data() + n - 8, 8);
  // Every bit of both words reaches the low bits the slots are taken from.
  std::uint64_t h = head ^ (tail * 0x9E3779B97F4A7C15ull) ^ n;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<std::size_t>(h ^ (h >> 33));
}

FieldRow& row_for(std::string_view line, FieldTable* table) {
  if (is_continuation_line(line)) return special_row(table, FieldRowKind::kContinuation);
  const std::size_t colon = line.substr(0, kLongestFieldName).find(':');
  if (colon == std::string_view::npos) return special_row(table, FieldRowKind::kNoName);
  const std::string_view name = line.substr(0, colon + 1);
  special_row(table, FieldRowKind::kOther);  // the special rows come first
  if (table->name_slots.empty()) table->name_slots.assign(kFieldNameSlots, 0);
  std::size_t slot = name_hash(name) & (kFieldNameSlots - 1);
  for (; table->name_slots[slot] != 0; slot = (slot + 1) & (kFieldNameSlots - 1)) {
    FieldRow& row = table->rows[table->name_slots[slot]];
    if (row.name == name) return row;
  }
  if (table->names >= kFieldNames) return special_row(table, FieldRowKind::kOther);
  ++table->names;
  table->name_slots[slot] = static_cast<std::uint32_t>(table->rows.size());
  FieldRow row;
  row.name = std::string(name);
  table->rows.push_back(std::move(row));
  return table->rows.back();
}

bool can_be_typed(const std::string& name) {
  return !name.empty() && name.front() != ' ' &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

std::uint64_t count_fields(std::string_view text, const StripList& strip, FieldTable* table) {
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  const std::uint64_t message = ++table->messages;
  std::uint64_t marked_bytes = 0;
  CrLines lines{text};
  std::string_view line;
  while (next_cr_line(&lines, &line)) {
    if (line.empty()) break;  // the header block ends at its first empty line
    FieldRow& row = row_for(line, table);
    const std::uint64_t bytes = line.size() + 1;  // its CR, or the NUL that ends the text
    if (row.last_message != message) ++row.messages;
    row.last_message = message;
    ++row.lines;
    row.bytes += bytes;
    const bool continuation = row.kind == FieldRowKind::kContinuation;
    if (continuation || begins_with_keyword(line, strip)) row.dropped_bytes += bytes;
    if (continuation || row.marked) marked_bytes += bytes;
    table->header_bytes += bytes;
  }
  return marked_bytes;
}

void mark_rows(const StripList& list, FieldTable* table) {
  for (FieldRow& row : table->rows)
    row.marked = row.kind == FieldRowKind::kField &&
                 std::find(list.keywords.begin(), list.keywords.begin() + list.count, row.name) !=
                     list.keywords.begin() + list.count;
}

std::vector<const FieldRow*> rows_by_bytes(const FieldTable& table) {
  std::vector<const FieldRow*> rows;
  for (const FieldRow& row : table.rows)
    if (row.lines > 0) rows.push_back(&row);
  std::stable_sort(rows.begin(), rows.end(), [](const FieldRow* a, const FieldRow* b) {
    if (a->bytes != b->bytes) return a->bytes > b->bytes;
    return a->name < b->name;
  });
  return rows;
}

StripList most_costly_fields(const FieldTable& table) {
  StripList list;
  for (const FieldRow* row : rows_by_bytes(table)) {
    if (list.count == kMaxKeywords) break;
    if (row->kind == FieldRowKind::kField && can_be_typed(row->name) && !is_reader_field(row->name))
      add_strip_line(row->name, &list);
  }
  return list;
}

}  // namespace pelko
