/*
 * Judges whether a message's old text may be rewritten, and words the closing lines for texts that
 * are left alone. look_at_text_starts has to come first, as it fills and sorts
 * run.base.text_starts, which the later judgements search. For a message, look_behind_text sets
 * follows_nul, claim_behind_text uses that flag to tell whether the text before it needs
 * measuring, and claim_of_text joins that verdict with one on the message's own extent.
 * tell_of_text_left_alone turns a verdict into a line, reading the header file again to name the
 * other record.
 */
#include "run/text_claims.h"

#include "display/picture.h"
#include "display/shown_text.h"
#include "run/console_output.h"
#include "run/error_stop.h"
#include "run/stop_places.h"

namespace pelko {
namespace {

// Other records are named by a look through MSGHDR.BBS; past this many
// texts left alone, only as "another record" (the line still gives the
// offset of its text).
constexpr std::uint64_t kRecordsLookedUp = 20;

// "header record 40 (message 77)", the first record other than `self` whose
// text begins at `offset`; "another record" when none is found.
std::string record_at(File& header_file, std::uint64_t offset, std::uint32_t self) {
  HeaderFileReader reader;
  HeaderRecord record;
  bool complete = true;
  for (std::uint32_t number = 1; complete; ++number) {
    // A failed read only ends the search: the record is wanted for the wording of a line, so the
    // run goes on with "another record" and no error stop.
    if (!read_header_record(header_file, reader, number, &record, &complete).ok() || !complete) break;
    // The message's own record would match its own offset when two records share a text, so it is
    // passed over.
    if (number == self || is_all_nuls(record)) continue;
    if (text_offset_of(record.data()) != offset) continue;
    return "header record " + std::to_string(number) + " (message " + std::to_string(number_of(record.data())) + ")";
  }
  return "another record";
}

}  // namespace

void look_at_text_starts(RunState& run) {
  RunBase& base = run.base;
  if (!base.header_file.is_open()) return;
  std::uint64_t text_file_size = 0;
  // With no text file open the size stays 0, and the header records are read all the same.
  if (base.text_file.is_open())
    stop_on_status(file_size(base.text_file, &text_file_size), place::kMeasureText, "reading", base.text_file);
  PastTheEnd past;
  stop_on_status(read_text_starts(base.header_file, text_file_size, kRecordsNamed, &base.text_starts, &past),
                 place::kReadHeaderRecord, "reading", base.header_file);
  sort_text_starts(base.text_starts);
  if (past.count > 0) tell_of_offsets_past_the_end(run, past.first, past.count, text_file_size);
}

std::string named_records(const std::vector<std::uint32_t>& first, std::uint64_t count) {
  std::string text = figure(count) + (count == 1 ? " record (" : " records (");
  for (std::size_t i = 0; i < first.size(); ++i) {
    // " and " goes before the last number only when the list is complete. With 5 numbers of 7, i +
    // 1 reaches 5 and not 7, so commas stand throughout and the "and 2 more" below closes the
    // list.
    if (i > 0) text += i + 1 == count ? " and " : ", ";
    text += std::to_string(first[i]);
  }
  if (count > first.size()) text += " and " + figure(count - first.size()) + " more";
  return text + ")";
}

void tell_of_offsets_past_the_end(RunState& run, const std::vector<std::uint32_t>& first, std::uint64_t count,
                                  std::uint64_t text_file_size) {
  const std::string text_file = cp437_text(run.base.text_file.name);
  add_closing_line(run.report, named_records(first, count) + " of " + cp437_text(run.base.header_file.name) +
                                   (count == 1 ? " has a text offset" : " have text offsets") + " past the end of " +
                                   text_file + " (" + grouped_number(text_file_size) +
                                   " bytes), which was cut short or lost its end: their texts read as empty; if " +
                                   text_file + " is shorter than it was, restore it from a backup");
}

void look_behind_text(File& text_file, CurrentMessage& message) {
  const std::uint64_t offset = message.header.text_offset;
  // Stands for the offsets turned away next as well, so claim_behind_text measures nothing for
  // them. At offset 0 there is no byte before the text, and offset - 1 would wrap round to a huge
  // number.
  message.follows_nul = true;
  if (offset == 0 || offset >= kFirstBadTextOffset) return;
  std::string_view before;
  stop_on_status(read_bytes(text_file, message.text_window, offset - 1, 1, &before), place::kMeasureText, "reading");
  // A read that gives no byte counts as a NUL.
  message.follows_nul = before.empty() || before[0] == '\0';
}

ClaimJudgement claim_behind_text(File& text_file, const TextStarts& starts, CurrentMessage& message) {
  if (message.follows_nul) return {};
  const std::uint64_t offset = message.header.text_offset;
  const std::optional<std::uint64_t> before = start_before(starts, offset);
  if (!before) return {};
  std::uint64_t size = 0;
  stop_on_status(count_text(text_file, message.text_window, *before, &size), place::kMeasureText, "reading");
  // With a start at 100 and this text at 150, a size of 60 reaches 160 and so runs into it; a size
  // of 50 ends at 150 exactly and does not.
  if (*before + size > offset) return {TextClaim::kBeginsInsideAnother, *before};
  return {};
}

ClaimJudgement claim_of_text(TextStarts& starts, const CurrentMessage& message, const ClaimJudgement& behind) {
  // A verdict from behind stands as it is; the text's own extent is judged only when there was
  // none. That needs message.text read and old_size measured by now.
  if (behind.claim != TextClaim::kOwn) return behind;
  const bool ends_in_nul = !message.text.empty() && message.text.back() == '\0';
  return judge_claim(starts, message.header.text_offset, message.old_size, ends_in_nul);
}

void tell_of_text_left_alone(RunState& run, const ClaimJudgement& why, std::string_view outcome) {
  const CurrentMessage& m = run.message;
  ++run.base.left_for_damage;
  // The count is raised before it is compared, so the 20th text still gets its look through the
  // header file and the 21st does not. Each look starts again at record 1, which the limit keeps
  // from adding up on a badly damaged base.
  const std::string name = run.base.left_for_damage <= kRecordsLookedUp
                               ? record_at(run.base.header_file, why.other, m.record_number)
                               : std::string("another record");
  const std::string text_file = cp437_text(run.base.text_file.name);
  const std::string at = " at offset " + std::to_string(m.header.text_offset) + " of " + text_file;
  std::string line = "message " + std::to_string(m.header.number) + " (header record " +
                     std::to_string(m.record_number) + ") " + std::string(outcome) + ": ";
  switch (why.claim) {
    case TextClaim::kShared:
      line += "its text," + at + ", is named by " + name + " as well (the records are cross-linked)";
      break;
    case TextClaim::kAnotherBeginsInside:
      // `at` begins with a blank to follow "its text,"; after the bracket that blank is cut off.
      line += "the text of " + name + " begins at offset " + std::to_string(why.other) + ", inside its text (" +
              at.substr(1) + "), which a rewrite would overwrite (a NUL lost, or a record pointed into it)";
      break;
    case TextClaim::kBeginsInsideAnother:
      line += "its text," + at + ", begins inside the text of " + name + " at offset " + std::to_string(why.other) +
              ", which a rewrite would overwrite (a NUL lost, or a record pointed into it)";
      break;
    case TextClaim::kNoNul:
      line += "its text," + at +
              ", runs to the end of the file with no NUL, as a file cut short leaves it:"
              " restore " +
              text_file + " from a backup";
      break;
    case TextClaim::kOwn: return;
  }
  add_closing_line(run.report, line);
}

}  // namespace pelko
