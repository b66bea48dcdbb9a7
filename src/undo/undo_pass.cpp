#include "undo/undo_pass.h"

#include "display/picture.h"
#include "display/shown_text.h"
#include "platform/terminal.h"
#include "run/console_output.h"
#include "run/group_commit.h"
#include "run/message_text.h"
#include "run/run_archive.h"
#include "run/run_log.h"
#include "run/screen_updates.h"
#include "run/stop_places.h"
#include "squeeze/text_starts.h"

namespace pelko {
namespace {

std::string run_words(const RunState& run) {
  return "the run on " + run.undo.run.date_text + " at " + run.undo.run.time_text;
}

// Counts a message the undo leaves as it is, with a line: `what` and why.
void leave_text_alone(RunState& run, const std::string& what_and_why, bool look) {
  ++run.undo.left_alone;
  add_closing_line(run.report,
                   what_and_why + ": " + (look ? "an undo will leave it as it is" : "it was left as it is"));
}

void leave_changed_text_alone(RunState& run, const std::string& what, bool look) {
  leave_text_alone(
      run, what + " is no longer what " + run_words(run) + " wrote (the board edited, purged or moved it since)", look);
}

}  // namespace

void undo_current_message(RunState& run, bool look) {
  UndoPlan::Message* planned = undo_message_at(run, run.message.header.text_offset);
  if (planned == nullptr || planned->seen) return;
  planned->seen = true;
  const ArchivedMessage archived = archived_message(run, *planned);
  make_display_forms(run.message);
  if (!look) show_message(run.screen.console, run.message);
  // A text that overlaps one of the gathered group must see it put back.
  if (!look && overlaps_group(run.commit, archived.text_offset, archived.extent_size)) commit_group(run);
  std::string now(archived.extent_size, '\0');
  std::size_t got = 0;
  stop_on_status(read_at(run.base.text_file, archived.text_offset, now.data(), now.size(), &got),
                 place::kReadTextToSqueeze, "reading", run.base.text_file);
  now.resize(got);
  const std::string what = message_label(run.message.header.number) + " (the text at offset " +
                           std::to_string(archived.text_offset) + " of " + cp437_text(run.base.text_file.name) + ")";
  std::string old;
  const ArchivedState state = archived_state(archived, now);
  if (state == ArchivedState::kOld) {
    ++run.undo.already_old;
    return;
  }
  if (state == ArchivedState::kChanged || !old_text_of(archived, now, &old)) {
    leave_changed_text_alone(run, what, look);
    return;
  }
  // Another record's text that begins in the extent now (a record pointed
  // into it since, or at it): putting the old text back would overwrite it.
  if (const ClaimJudgement claim =
          judge_claim(run.base.text_starts, archived.text_offset, archived.extent_size, /*ends_in_nul=*/true);
      claim.claim == TextClaim::kShared || claim.claim == TextClaim::kAnotherBeginsInside) {
    leave_text_alone(
        run,
        what +
            (claim.claim == TextClaim::kShared
                 ? " is named by another header record as well"
                 : " holds the beginning of another record's text, at offset " + std::to_string(claim.other)) +
            ", which putting back its old text would overwrite",
        look);
    return;
  }
  // The text as the run left it: its kept lines, up to the NULs behind them.
  const std::size_t nul = now.find('\0');
  const std::uint64_t squeezed = nul == std::string::npos ? now.size() : nul;
  if (look) {
    ++run.totals.squeezed;
    run.totals.bytes_removed += static_cast<std::int64_t>(now.size() - squeezed);
    return;
  }
  run.message.old_size = squeezed;
  show_old_size(run.screen.console, run.message.old_size);
  run.message.new_size = squeezed;
  run.message.log_entry = put_back_entry(run.message.header.number, run.message.subject_form, squeezed, now.size());
  plan_put_back(run, now, old);
}

void name_messages_not_reached(RunState& run, bool look) {
  for (const UndoPlan::Message& m : run.undo.messages) {
    if (m.seen) continue;
    leave_changed_text_alone(run,
                             "the text at offset " + std::to_string(m.text_offset) + " of " +
                                 cp437_text(run.base.text_file.name) + ", which no header record points at any more,",
                             look);
  }
}

std::string undo_account(const RunState& run, bool look) {
  std::string line = cp437_text(archive_name(run)) + ": " + (look ? "an undo would put back " : "put back ") +
                     figure(run.totals.squeezed) + " message(s) of " + run_words(run) + ", " +
                     grouped_number(run.totals.bytes_removed) + " bytes " + (look ? "to add" : "added");
  // Counts of zero are left out, so an undo that met no exceptions ends after the byte figure.
  if (run.undo.already_old > 0) line += "; " + figure(run.undo.already_old) + " had their old text already";
  if (run.undo.left_alone > 0)
    line += "; " + figure(run.undo.left_alone) + (look ? " would be left as they are" : " left as they are");
  return line;
}

}  // namespace pelko
