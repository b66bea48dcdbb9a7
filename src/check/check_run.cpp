#include "check/check_run.h"

#include <string>

#include "check/check_health.h"
#include "check/check_pass.h"
#include "display/status_screen.h"
#include "platform/dos_name.h"
#include "platform/error_numbers.h"
#include "platform/terminal.h"
#include "run/config.h"
#include "run/console_output.h"
#include "run/error_stop.h"
#include "run/exit_codes.h"
#include "run/file_holds.h"
#include "run/record_pass.h"
#include "run/run_archive.h"
#include "run/run_end.h"
#include "run/run_journal.h"
#include "run/screen_updates.h"
#include "run/start_up.h"
#include "run/stop_places.h"
#include "run/text_claims.h"
#include "run/warnings.h"
#include "undo/undo_pass.h"
#include "undo/undo_run.h"

namespace pelko {
namespace {

// pelko-check: what the next run does with each message of the group, and
// the texts it puts back, for the pass to judge as they will be.
void tell_what_a_run_does(RunState& run, GroupRecovery& recovery) {
  std::string& account = run.check.journal_account;
  for (MessageFate& fate : recovery.messages) {
    account += "  " + entry_label(fate.entry) + " at offset " + std::to_string(fate.text_offset) + ": ";
    switch (fate.kind) {
      case MessageFate::Kind::kOld: account += "whole and old: nothing to put back\n"; break;
      case MessageFate::Kind::kPutBack:
        account += "half done or squeezed: put back as it was, then judged again below\n";
        run.check.put_back_texts[fate.text_offset] = std::move(fate.old_text);
        break;
      case MessageFate::Kind::kNeither:
        account += "neither its old nor its new text: left alone, not squeezed\n";
        break;
    }
  }
}

// pelko-check: the log that a run would append to, opened as the run opens
// it but for reading (a directory, or a name no file can have, stops the
// check as it stops the run), and its identity kept, so that a log that is
// MSG.BBS by another name stops it too. A log that is not there a run creates.
void look_at_log(RunState& run) {
  const std::string name = run.config.log_dir_written + "PELKO.LOG";
  const ResolvedName resolved = resolve_dos_name(run.file_system, name);
  if (resolved.error == 0 && !resolved.exists) return;
  File& log = run.log.file;
  stop_on_status(open_for_reading(run.file_system, name, &log), place::kOpenLog, "opening", log);
  stop_on_status(file_identity(log, &run.log.identity), place::kOpenLog, "opening", log);
  run.log.looked_at = true;
  if (probe_hold(log, HoldMode::kExclusive).error == kPermissionDenied)
    add_stop_line(run, refused_hold(log, kRunWouldStop), kPermissionDenied);
  stop_on_status(close_file(log), place::kCloseLog, "closing", log);
}

// The health of the base, before the plan: the section (and every damaged
// record, with --health), or with --health --format=tsv their rows alone.
void show_health(RunState& run) {
  const CheckOptions& o = run.check.options;
  if (o.suggest || o.undo || (o.tsv && !o.health)) return;
  BaseHealth health;
  look_at_health(run, &health);
  tell_of_health(run, health);
  write_standard_output(*run.streams, o.tsv ? health_tsv(health) : health_section(run, health, o.health));
}

void start_up_check(RunState& run) {
  run.screen.lines_to_error = run.check.options.suggest || run.check.options.tsv;  // rows alone on standard output
  stop_without_a_name(run, "Usage: pelko-check xxx");
  read_configuration(run);
  show_configuration(run);
  run.screen.console.colour = kCyan;
  look_at_log(run);
  open_base(run, BaseUse::kLook);
  if (run.base.text_file.is_open()) {
    GroupRecovery recovery = look_at_journal(run);
    tell_what_a_run_does(run, recovery);
  }
  open_archive(run, /*look=*/true);
  if (!run.check.options.undo) {
    run.check.archive_account = archive_account(run);
    // An undo reads no keywords.
    load_keywords(run);
    tell_of_unreadable_keywords(run);
    warn_of_reader_fields(run);
  }
  show_health(run);
  show_keywords(run);
  begin_message_lines(run);
}

// pelko-check's pass: every record counted, every chosen message judged.
void check_records(RunState& run) {
  look_at_text_starts(run);
  start_reading_ahead(run.message);
  while (next_record(run)) {
    const bool chosen = is_chosen(run.message.header, run.config.internet_board);
    count_record(run, chosen);
    if (run.message.header.board == run.config.internet_board) ++run.totals.board_records;
    if (!chosen) continue;
    if (!run.check.options.fields) make_display_forms(run.message);  // --fields shows no message by itself
    check_message(run);
  }
}

}  // namespace

int check_run(RunState& run) {
  start_up_check(run);
  check_records(run);
  warn_after_pass(run);
  suggestion_pass(run);
  finish_check(run);
  close_files_checked(run);
  // What a run would come to is known before --write-keywords writes: a
  // check whose run would stop writes nothing.
  const int exit_code = write_suggested_keywords(run, check_exit_code(run));
  finish_screen(run);
  return exit_code;
}

int check_undo_run(RunState& run) {
  start_up_check(run);
  // An archive the undo would refuse was told, with the undo's code.
  if (run.check.run_would_end != 0) {
    close_files_checked(run);
    return run.check.run_would_end;
  }
  // The undo stops then, with nothing written: so does its look, with its code.
  if (!plan_undo(run)) {
    show_undo_account(run, cp437_text(archive_name(run)) + " holds no run to undo: pelko --undo would stop (" +
                               std::string(error_text(kFileNotFound)) + ") and change nothing");
    close_files_checked(run);
    return kFileNotFound;
  }
  undo_records(run, /*look=*/true);
  show_undo_account(run, undo_account(run, /*look=*/true));
  close_files_checked(run);
  finish_screen(run);
  return run.undo.left_alone == 0 ? kExitNormal : kExitWarnings;
}

}  // namespace pelko
