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

// A name's first and last eight bytes and its size: the whole of a name
// of up to 16 bytes (most are), and its hash.
struct NameWords {
  std::uint64_t head = 0, tail = 0;
  std::size_t size = 0;
};

NameWords name_words(std::string_view name) {
  NameWords w;
  w.size = name.size();
  std::memcpy(&w.head, name.data(), std::min<std::size_t>(w.size, 8));
  if (w.size > 8) std::memcpy(&w.tail, name.data() + w.size - 8, 8);
  return w;
}

// A name's hash from its words (a byte at a time cost half the counting):
// names alike mostly differ at their ends ("X-Field-21:"). Only the slots of
// the index depend on it, never what the table tells.
std::uint64_t name_hash(const NameWords& w) {
  // Every bit of both words reaches the low bits the slots are taken from.
  std::uint64_t h = w.head ^ (w.tail * 0x9E3779B97F4A7C15ull) ^ w.size;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

bool is_name_of(const FieldRow& row, const NameWords& w, std::string_view name) {
  return row.name.size() == w.size && row.name_head == w.head && row.name_tail == w.tail &&
         (w.size <= 16 || std::memcmp(row.name.data() + 8, name.data() + 8, w.size - 16) == 0);
}

// Whether `strip` drops every line of the name, none, or it depends on the
// rest of the line (a keyword longer than the name that begins with it).
FieldRow::StripDrops strip_drops_of(std::string_view name, const StripList& strip) {
  FieldRow::StripDrops drops = FieldRow::StripDrops::kNo;
  for (std::size_t i = 0; i < static_cast<std::size_t>(strip.count); ++i) {
    const std::string_view keyword = strip.keywords[i];
    if (keyword.size() <= name.size() && name.substr(0, keyword.size()) == keyword) return FieldRow::StripDrops::kYes;
    if (keyword.substr(0, name.size()) == name) drops = FieldRow::StripDrops::kLookAtLine;
  }
  return drops;
}

// The rows' strip_drops for `strip`, reckoned again when it is another list.
void take_strip(const StripList& strip, FieldTable* table) {
  if (table->strip_count == strip.count &&
      std::equal(strip.keywords.begin(), strip.keywords.begin() + strip.count, table->strip_keywords.begin()))
    return;
  table->strip_count = strip.count;
  table->strip_keywords = strip.keywords;
  for (FieldRow& row : table->rows)
    if (row.kind == FieldRowKind::kField) row.strip_drops = strip_drops_of(row.name, strip);
}

FieldRow& row_for(std::string_view line, const StripList& strip, FieldTable* table) {
  if (is_continuation_line(line)) return special_row(table, FieldRowKind::kContinuation);
  const std::size_t colon = line.substr(0, kLongestFieldName).find(':');
  if (colon == std::string_view::npos) return special_row(table, FieldRowKind::kNoName);
  const std::string_view name = line.substr(0, colon + 1);
  const NameWords words = name_words(name);
  const std::uint64_t hash = name_hash(words);
  const std::uint64_t tag = hash & ~std::uint64_t{0xFFFFFFFF};
  std::size_t slot = static_cast<std::size_t>(hash) & (kFieldNameSlots - 1);
  for (std::uint64_t v; (v = table->name_slots[slot]) != 0; slot = (slot + 1) & (kFieldNameSlots - 1)) {
    if ((v & ~std::uint64_t{0xFFFFFFFF}) != tag) continue;
    FieldRow& row = table->rows[static_cast<std::size_t>(v & 0xFFFFFFFF)];
    if (is_name_of(row, words, name)) return row;
  }
  if (table->names >= kFieldNames) return special_row(table, FieldRowKind::kOther);
  ++table->names;
  table->name_slots[slot] = tag | table->rows.size();
  FieldRow row;
  row.name = std::string(name);
  row.name_head = words.head;
  row.name_tail = words.tail;
  row.strip_drops = strip_drops_of(name, strip);
  table->rows.push_back(std::move(row));
  return table->rows.back();
}

std::size_t posting_size(const BlockPostings& p) { return p.gaps.size() + 8 * p.bits.size(); }

void set_bit(std::vector<std::uint64_t>& bits, std::uint64_t block) {
  bits[static_cast<std::size_t>(block / 64)] |= std::uint64_t{1} << (block % 64);
}

// The gap that begins at gaps[*at], which moves on past it.
std::uint64_t next_gap(const std::vector<std::uint8_t>& gaps, std::size_t* at) {
  std::uint64_t gap = 0;
  for (int shift = 0; *at < gaps.size(); shift += 7) {
    const std::uint8_t byte = gaps[(*at)++];
    gap |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return gap;
}

// The blocks of the row's postings into `bits`, as far as they reach.
void add_blocks(const BlockPostings& p, std::vector<std::uint64_t>* bits) {
  for (std::size_t i = 0; i < p.bits.size() && i < bits->size(); ++i) (*bits)[i] |= p.bits[i];
  std::uint64_t next = 0;
  for (std::size_t at = 0; at < p.gaps.size();) {
    next += next_gap(p.gaps, &at);
    if ((next - 1) / 64 < bits->size()) set_bit(*bits, next - 1);
  }
}

// Keeps `block` in the row's postings, as gaps while they take less than a
// bit a block.
void post(BlockPostings& p, std::uint64_t block) {
  if (!p.bits.empty()) {
    if (p.bits.size() <= block / 64) p.bits.resize(static_cast<std::size_t>(block / 64 + 1), 0);
    set_bit(p.bits, block);
  } else {
    for (std::uint64_t gap = block + 1 - p.next;; gap >>= 7) {
      p.gaps.push_back(static_cast<std::uint8_t>((gap & 0x7F) | (gap > 0x7F ? 0x80 : 0)));
      if (gap <= 0x7F) break;
    }
    if (p.gaps.size() > 8 * (block / 64 + 1)) {
      std::vector<std::uint64_t> bits(static_cast<std::size_t>(block / 64 + 1), 0);
      add_blocks(p, &bits);
      std::vector<std::uint8_t>().swap(p.gaps);
      p.bits = std::move(bits);
    }
  }
  p.next = block + 1;
}

// The same, once for each block, the table's bytes of postings kept.
void post_once(BlockPostings& p, std::uint64_t block, FieldTable* table) {
  if (p.next == block + 1) return;
  const std::size_t before = posting_size(p);
  post(p, block);
  table->posting_bytes += posting_size(p) - before;
}

void give_up_postings(FieldTable* table) {
  table->postings_lost = true;
  table->posting_bytes = 0;
  for (FieldRow& row : table->rows) {
    row.posted = BlockPostings{};
    row.posted_short = BlockPostings{};
  }
}

// Whether the row is of a field that `list` names as a keyword.
bool is_field_of(const FieldRow& row, const StripList& list) {
  return row.kind == FieldRowKind::kField && std::find(list.keywords.begin(), list.keywords.begin() + list.count,
                                                       row.name) != list.keywords.begin() + list.count;
}

bool can_be_typed(const std::string& name) {
  return !name.empty() && name.front() != ' ' &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

std::uint64_t count_fields(std::string_view text, const StripList& strip, FieldTable* table, std::uint64_t block) {
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  special_row(table, FieldRowKind::kOther);  // the special rows come first
  if (table->name_slots.empty()) table->name_slots.assign(kFieldNameSlots, 0);
  take_strip(strip, table);
  const std::uint64_t message = ++table->messages;
  const bool posting = block != kNotPosted && !table->postings_lost;
  std::uint64_t marked_bytes = 0;
  KeywordWords words;  // made for the first line whose name does not tell
  bool have_words = false;
  CrLines lines{text};
  std::string_view line;
  while (next_cr_line(&lines, &line)) {
    if (line.empty()) break;  // the header block ends at its first empty line
    FieldRow& row = row_for(line, strip, table);
    const std::uint64_t bytes = line.size() + 1;  // its CR, or the NUL that ends the text
    if (row.last_message != message) ++row.messages;
    row.last_message = message;
    ++row.lines;
    row.bytes += bytes;
    const bool continuation = row.kind == FieldRowKind::kContinuation;
    bool dropped = continuation || (row.kind == FieldRowKind::kField && row.strip_drops == FieldRow::StripDrops::kYes);
    if (!dropped && (row.kind != FieldRowKind::kField || row.strip_drops == FieldRow::StripDrops::kLookAtLine)) {
      if (!have_words) {
        words = keyword_words(strip);
        have_words = true;
      }
      dropped = keyword_at(line, words) >= 0;
    }
    if (dropped) row.dropped_bytes += bytes;
    if (continuation || row.marked) marked_bytes += bytes;
    table->header_bytes += bytes;
    // (Only a field's lines, or a continuation, can be what a list drops.)
    if (posting && (continuation || row.kind == FieldRowKind::kField)) {
      row.posted.bytes += bytes;
      post_once(row.posted, block, table);
      if (bytes <= kShortPostedLine) post_once(row.posted_short, block, table);
    }
  }
  if (posting && table->posting_bytes > table->posting_budget) give_up_postings(table);
  return marked_bytes;
}

void mark_rows(const StripList& list, FieldTable* table) {
  for (FieldRow& row : table->rows) row.marked = is_field_of(row, list);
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

PostedDrops posted_drops(const FieldTable& table, const StripList& list, std::uint64_t blocks) {
  PostedDrops drops;
  if (table.postings_lost) return drops;
  drops.blocks.assign(static_cast<std::size_t>((blocks + 63) / 64), 0);
  drops.short_blocks = drops.blocks;
  for (const FieldRow& row : table.rows) {
    if (row.kind != FieldRowKind::kContinuation && !is_field_of(row, list)) continue;
    add_blocks(row.posted, &drops.blocks);
    add_blocks(row.posted_short, &drops.short_blocks);
    drops.bytes += row.posted.bytes;
  }
  drops.known = true;
  return drops;
}

}  // namespace pelko
