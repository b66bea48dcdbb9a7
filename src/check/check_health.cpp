/*
 * Checks the message base in two steps and turns the findings into text for a person or rows for a
 * program. The header records are counted first and the place of each text is gathered; then those
 * places are sorted by offset and walked once against the text file, which yields the damage
 * entries and the unused bytes. Both steps write into one BaseHealth, and the functions that
 * format it read only that, apart from the file names taken from the run. The look must therefore
 * come before any of them.
 */
#include "check/check_health.h"

#include "check/check_report.h"

#include <algorithm>

#include "display/picture.h"
#include "display/shown_text.h"
#include "platform/terminal.h"
#include "run/console_output.h"
#include "run/error_stop.h"
#include "run/stop_places.h"
#include "run/text_claims.h"
#include "store/header_file.h"
#include "store/text_reader.h"

namespace pelko {
namespace {

// A record's text, as the look gathers them.
struct TextOf {
  std::uint32_t offset = 0;
  // Position in the header file, counted from 1 with empty records included, whereas number is the
  // value stored in the record itself.
  std::uint32_t record = 0;
  std::int32_t number = 0;
  int board = 0;
  bool deleted = false;
  bool chosen = false;
};

// The braces fill DamagedRecord by position, so the order here must follow its fields. Swapping
// deleted and chosen, for instance, would still compile.
void add_damage(BaseHealth* health, const TextOf& t, TextDamage damage, std::uint64_t other) {
  health->damaged.push_back({t.record, t.number, t.board, t.deleted, t.chosen, t.offset, damage, other});
}

// The records of MSGHDR.BBS counted, and their texts gathered.
std::vector<TextOf> look_at_records(RunState& run, BaseHealth* health) {
  std::vector<TextOf> texts;
  File& file = run.base.header_file;
  if (!file.is_open()) return texts;
  std::uint64_t size = 0;
  stop_on_status(file_size(file, &size), place::kReadHeaderRecord, "reading", file);
  // Bytes left after the last whole record. Two whole records and 5 more bytes give 5 here, and
  // the loop below ends at number 3 without counting that piece as a record.
  health->partial_bytes = size % kHeaderRecordSize;
  HeaderFileReader reader;
  HeaderRecord record;
  for (std::uint32_t number = 1;; ++number) {
    bool complete = false;
    stop_on_status(read_header_record(file, reader, number, &record, &complete), place::kReadHeaderRecord, "reading",
                   file);
    if (!complete) break;
    // An empty slot still uses up a record number, but it is left out of records and of the
    // board's count, and its zero offset never reaches the text check.
    if (is_all_nuls(record)) {
      ++health->empty;
      continue;
    }
    TextOf t;
    t.record = number;
    t.offset = text_offset_of(record.data());
    t.number = number_of(record.data());
    t.board = record[kBoardOffset];
    t.deleted = is_passed_over(record);
    MessageHeader header;
    // A deleted record is never chosen, and neither is one whose header cannot be decoded. It
    // still counts as a record, and its text is still checked.
    t.chosen = !t.deleted && decode_header(record, &header) && is_chosen(header, run.config.internet_board);
    ++health->records;
    ++health->boards[static_cast<std::size_t>(t.board)].records;
    health->deleted += t.deleted;
    health->boards[static_cast<std::size_t>(t.board)].deleted += t.deleted;
    texts.push_back(t);
  }
  return texts;
}

// Whether the last byte of MSG.BBS is a NUL (read once, when asked).
bool ends_in_nul(File& file, std::uint64_t size) {
  // Starts as something other than NUL and is only believed when one byte was read. The size test
  // keeps size - 1 from wrapping round on an empty file.
  char last = 1;
  std::size_t got = 0;
  if (size > 0) stop_on_status(read_at(file, size - 1, &last, 1, &got), place::kMeasureText, "reading", file);
  return got == 1 && last == '\0';
}

// The texts in file order, each extent measured once: a text that begins
// inside the one before it ends where that one ends (the window tells it
// without reading again).
void look_at_texts(RunState& run, std::vector<TextOf>& texts, BaseHealth* health) {
  File& file = run.base.text_file;
  if (file.is_open()) stop_on_status(file_size(file, &health->text_file_size), place::kMeasureText, "reading", file);
  const std::uint64_t size = health->text_file_size;
  // Records that name the same text become neighbours, and offsets only rise from here on. The
  // grouping, the overlap test and the count of unused bytes all depend on that.
  std::sort(texts.begin(), texts.end(), [](const TextOf& a, const TextOf& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.record < b.record;
  });
  TextWindow window;
  // covered is the end of the furthest text so far; the before_ values describe the last group
  // that began within the file.
  std::uint64_t covered = 0, before_start = 0, before_end = 0;
  std::size_t before_first = 0, before_last = 0;  // the group of records on the text before
  bool any_before = false, asked_last = false, last_is_nul = false;
  // Each turn handles one group of records with equal offsets, and both ways through the body move
  // first past that group.
  for (std::size_t first = 0; first < texts.size();) {
    const std::uint64_t start = texts[first].offset;
    std::size_t last = first;
    while (last + 1 < texts.size() && texts[last + 1].offset == start) ++last;
    // Captures first and last by reference, so it has to be called before first moves on.
    const auto each = [&](TextDamage damage, std::uint64_t other) {
      for (std::size_t i = first; i <= last; ++i) add_damage(health, texts[i], damage, other);
    };
    // An offset equal to the size is already past the last byte. With no text file open the size
    // is 0, so every record lands here and nothing is read. Such records are not also reported as
    // shared.
    if (start >= size) {
      each(TextDamage::kPastTheEnd, 0);
      first = last + 1;
      continue;
    }
    std::uint64_t length = 0;
    stop_on_status(count_text(file, window, start, &length), place::kMeasureText, "reading", file);
    const std::uint64_t end = start + length;
    // Comparing with the group just before is enough, as a nested text ends where its container
    // does. With texts at 0, 40 and 60 all ending at 100, the one at 60 is reported inside the one
    // at 40, and the one at 40 inside the one at 0.
    const bool inside_before = any_before && before_end > start;
    if (last > first) each(TextDamage::kShared, start);
    if (inside_before) {
      each(TextDamage::kBeginsInsideAnother, before_start);
      for (std::size_t i = before_first; i <= before_last; ++i)
        add_damage(health, texts[i], TextDamage::kAnotherBeginsInside, start);
    }
    // Reaching the last byte is damage only if that byte is not NUL. Several nested texts can end
    // there, so the answer is kept after the first read.
    if (end == size) {
      if (!asked_last) last_is_nul = ends_in_nul(file, size), asked_last = true;
      if (!last_is_nul) each(TextDamage::kNoNul, 0);
    }
    // Only gaps between texts count. In a file of 100 bytes with texts at 10 to 40 and 60 to 90,
    // this adds 10 and then 20, and the tail after the loop adds 10, making 40.
    if (start > covered) health->unused_bytes += start - covered;
    covered = std::max(covered, end);
    any_before = true;
    before_start = start;
    before_end = end;
    before_first = first;
    before_last = last;
    first = last + 1;
  }
  // With no text inside the file, covered is still 0 and the whole file counts as unused.
  if (size > covered) health->unused_bytes += size - covered;
  // A text that two later ones begin in is named once for each: once is enough.
  std::sort(health->damaged.begin(), health->damaged.end(), [](const DamagedRecord& a, const DamagedRecord& b) {
    return a.record != b.record ? a.record < b.record : a.damage < b.damage;
  });
  // std::unique removes only neighbouring duplicates, so it needs the sort above. That order, by
  // record and then by kind, is also the order of the detailed lines and the TSV rows.
  health->damaged.erase(std::unique(health->damaged.begin(), health->damaged.end(),
                                    [](const DamagedRecord& a, const DamagedRecord& b) {
                                      return a.record == b.record && a.damage == b.damage;
                                    }),
                        health->damaged.end());
}

// What is wrong, as said of one record or of several.
const char* damage_words(TextDamage damage) {
  switch (damage) {
    case TextDamage::kPastTheEnd: return "text offset past the end of the file";
    case TextDamage::kNoNul: return "text that runs to the end of the file with no NUL";
    case TextDamage::kShared: return "text that another record names as well";
    case TextDamage::kAnotherBeginsInside: return "text that another record's text begins inside";
    case TextDamage::kBeginsInsideAnother: return "text that begins inside another record's text";
  }
  // Reached only for a value outside the enumerators. Leaving out a default case lets a compiler
  // warn when a new kind has no words.
  return "?";
}

// One word for each kind, with no tab or line break that could upset the columns of health_tsv().
const char* damage_word(TextDamage damage) {
  switch (damage) {
    case TextDamage::kPastTheEnd: return "past-the-end";
    case TextDamage::kNoNul: return "no-nul";
    case TextDamage::kShared: return "shared";
    case TextDamage::kAnotherBeginsInside: return "another-begins-inside";
    case TextDamage::kBeginsInsideAnother: return "begins-inside-another";
  }
  return "?";
}

// Sets the order of the summary lines. A kind missing from this list would be left out of the
// summary, though its records would still get detailed lines.
constexpr TextDamage kDamages[] = {TextDamage::kPastTheEnd, TextDamage::kNoNul, TextDamage::kShared,
                                   TextDamage::kAnotherBeginsInside, TextDamage::kBeginsInsideAnother};

// "3 records (12, 13 and 14)", the first few named.
std::string named_records_of(const BaseHealth& health, TextDamage damage) {
  std::vector<std::uint32_t> first;
  std::uint64_t count = 0;
  for (const DamagedRecord& d : health.damaged) {
    if (d.damage != damage) continue;
    // The list stops growing at kRecordsNamed while count goes on. As damaged is sorted, the
    // records named are the lowest ones.
    if (first.size() < kRecordsNamed) first.push_back(d.record);
    ++count;
  }
  // An empty string means no record has this damage, and health_section() then leaves the line
  // out.
  return count == 0 ? std::string() : named_records(first, count);
}

}  // namespace

// Expects a fresh BaseHealth: counts are added to what is there and damage entries are appended,
// so a second look into the same one would count twice.
void look_at_health(RunState& run, BaseHealth* health) {
  std::vector<TextOf> texts = look_at_records(run, health);
  look_at_texts(run, texts, health);
}

std::string health_section(const RunState& run, const BaseHealth& health, bool every_record) {
  std::string text = "Health of the message base:\n";
  for (std::size_t b = 0; b < health.boards.size(); ++b) {
    const BaseHealth::Board& board = health.boards[b];
    if (board.records == 0) continue;
    text += "  Board " + right_aligned(b, 3) + " " + right_aligned(board.records, 10) + " records" +
            (board.deleted > 0 ? ", " + figure(board.deleted) + " of them deleted" : "") + "\n";
  }
  text += "  In all " + figure(health.records) + " records, " + figure(health.deleted) + " of them deleted, and " +
          figure(health.empty) + " empty";
  if (health.partial_bytes > 0)
    text += "; " + cp437_text(run.base.header_file.name) + " ends in " + figure(health.partial_bytes) +
            " bytes that are no whole record";
  text += "\n  " + cp437_text(run.base.text_file.name) + ": " + grouped_number(health.text_file_size) + " bytes, " +
          grouped_number(health.unused_bytes) + " of them in no record's text (the board's unused space)\n";
  // Returns before the detailed list, so even with every_record a base without damaged texts gets
  // just this line.
  if (health.damaged.empty()) return text + "  Damaged texts: none\n";
  text += "  Damaged texts:\n";
  for (TextDamage damage : kDamages)
    if (const std::string named = named_records_of(health, damage); !named.empty())
      text += "    " + named + ": " + damage_words(damage) + "\n";
  if (!every_record) return text;
  // One line for each damage entry, so a record with two kinds of damage appears twice.
  for (const DamagedRecord& d : health.damaged) {
    text += "  record " + std::to_string(d.record) + " (message " + std::to_string(d.number) + ", board " +
            std::to_string(d.board) +
            (d.deleted  ? ", deleted"
             : d.chosen ? ", chosen"
                        : "") +
            ") at offset " + std::to_string(d.offset) + ": " + damage_words(d.damage);
    // For a shared text, other is the record's own offset, already printed, so only the two
    // overlap kinds name another one.
    if (d.damage == TextDamage::kAnotherBeginsInside || d.damage == TextDamage::kBeginsInsideAnother)
      text += " (the one at offset " + std::to_string(d.other) + ")";
    text += "\n";
  }
  return text;
}

// The heading row is written even when nothing is damaged. Every row has seven columns, with other
// left empty unless the damage is an overlap.
std::string health_tsv(const BaseHealth& health) {
  std::string text = "record\tnumber\tboard\tstate\toffset\tdamage\tother\n";
  for (const DamagedRecord& d : health.damaged) {
    text += std::to_string(d.record) + "\t" + std::to_string(d.number) + "\t" + std::to_string(d.board) + "\t" +
            (d.deleted  ? "deleted"
             : d.chosen ? "chosen"
                        : "not-chosen") +
            "\t" + std::to_string(d.offset) + "\t" + damage_word(d.damage) + "\t" +
            (d.damage == TextDamage::kAnotherBeginsInside || d.damage == TextDamage::kBeginsInsideAnother
                 ? std::to_string(d.other)
                 : std::string()) +
            "\n";
  }
  return text;
}

void tell_of_health(RunState& run, const BaseHealth& health) {
  // (Offsets past the end of MSG.BBS are told by the first look, as a run tells them.)
  if (health.partial_bytes > 0)
    add_note(run.report, cp437_text(run.base.header_file.name) + " ends in " + figure(health.partial_bytes) +
                             " bytes that are no whole record: no run reads a record there");
}

}  // namespace pelko
