#include "run/driver.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "display/picture.h"
#include "display/program_name.h"
#include "display/status_screen.h"
#include "platform/error_numbers.h"
#include "platform/host_commands.h"
#include "platform/read_ahead.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "platform/text_rules.h"
#include "run/check_pass.h"
#include "run/config.h"
#include "run/console_output.h"
#include "run/error_stop.h"
#include "run/file_holds.h"
#include "run/group_commit.h"
#include "run/lock_file.h"
#include "run/message_text.h"
#include "run/run_archive.h"
#include "run/run_journal.h"
#include "run/run_log.h"
#include "run/run_state.h"
#include "run/screen_updates.h"
#include "run/stop_places.h"
#include "run/strip_list_file.h"
#include "run/undo_pass.h"
#include "run/warnings.h"
#include "squeeze/header_squeeze.h"
#include "squeeze/strip_list.h"
#include "squeeze/text_rewrite.h"

namespace pelko {
namespace {

constexpr std::size_t kShortestConfigurationName = 3;

// What pelko-check says of a hold a run would be refused.
constexpr std::string_view kRunWouldStop = "pelko will stop before it writes anything";

// What a driver does with the message base: rewrites it (a missing file
// created, both held exclusively), or only looks at it (nothing created,
// both held shared, so that no run rewrites them meanwhile).
enum class BaseUse { kRewrite, kLook };

// Opens a file of the message base; a failure still leaves the banner in
// the log, as every stop after the log's opening does, but for a file that
// another program holds (a board that opened it without sharing): then
// nothing is written. A look creates nothing: a file that is not there is
// left unopened (the pass then finds no record, or empty texts), and
// MSG.BBS is opened for update where it is, to learn whether a run could
// write it (nothing is written through it).
void open_base_file(RunState& run, const std::string& name, File* file, const StopPlace& where, std::string_view key,
                    BaseUse use) {
  const bool look = use == BaseUse::kLook;
  if (look) {
    const ResolvedName resolved = resolve_dos_name(run.file_system, name);
    if (resolved.error == 0 && !resolved.exists) {
      file->name = name;
      file->host_path = resolved.host_path;
      add_closing_line(run, missing_base_file_warning(name, resolved.host_path, key));
      return;
    }
  }
  const bool for_update = !look || file == &run.base.text_file;
  const int error = (for_update ? open_for_update : open_for_reading)(run.file_system, name, file);
  if (error == kPermissionDenied) run.refused_to_start = true;
  stop_on_file_error(error, where, "opening", *file);
  if (look && file->created) {
    // Not there after all (it went between the look and the open): what
    // pelko-check made goes again.
    (void)close_file(*file);
    (void)remove_file(run.file_system, name);
    add_closing_line(run, missing_base_file_warning(name, file->host_path, key));
  }
}

// A file of the base that is a device, a pipe or a socket (a link to
// /dev/zero) would be read for ever: the run stops before it reads it.
void refuse_unless_plain(RunState& run, const File& file, const FileIdentity& identity, const StopPlace& where) {
  if (identity.plain) return;
  run.refused_to_start = true;
  add_closing_line(run, cp437_text(file.name) + " (" + file.host_path +
                            ") is not a plain file (a device, a pipe or a socket): no message base is read from it;"
                            " nothing was done");
  error_stop(kPathFileAccessError, where);
}

// MSG.BBS is held for the whole run: exclusively to rewrite it, shared to
// look at it, so that nothing reads a base while a run rewrites it.
void hold_text_file(RunState& run, HoldMode mode) {
  if (!run.base.text_file.is_open()) return;  // a look, and MSG.BBS is not there
  stop_on_file_error(file_identity(run.base.text_file, &run.base.identity), place::kOpenTextFile, "opening",
                     run.base.text_file);
  refuse_unless_plain(run, run.base.text_file, run.base.identity, place::kOpenTextFile);
  // The log reached by a name that leads to MSG.BBS would be written into the
  // message base (and its hold would bar the base's).
  if ((run.log.file.is_open() || run.log.looked_at) && run.base.identity == run.log.identity) {
    run.refused_to_start = true;
    add_closing_line(run, cp437_text(run.log.file.name) + " (" + run.log.file.host_path + ") and " +
                              cp437_text(run.base.text_file.name) + " (" + run.base.text_file.host_path +
                              ") are one file: the log would be written into the message base; nothing was done");
    error_stop(kPathFileAccessError, place::kOpenTextFile);
  }
  // A look holds it shared; a run would hold it alone.
  if (mode == HoldMode::kShared && probe_hold(run.base.text_file, HoldMode::kExclusive) == kPermissionDenied)
    add_stop_line(run, refused_hold(run.base.text_file, kRunWouldStop), kPermissionDenied);
  hold_or_stop(run, run.base.text_file, mode, place::kOpenTextFile);
  run.base.path = full_host_path(run.base.text_file);
  // A run that reached the base by another name would look for the journal
  // beside that name.
  if (run.base.identity.names > 1)
    add_closing_line(run, cp437_text(run.base.text_file.name) + " (" + run.base.text_file.host_path + ") has " +
                              std::to_string(run.base.identity.names) +
                              " names (hard links): a run through another of them would not find the journal that a"
                              " stopped run leaves beside this one; keep one name, or symbolic links to it");
}

// MSGHDR.BBS is held shared while the pass reads it, by a run and by a
// look alike: a board that holds it exclusively (adding a message) stops the
// run, rather than have a half-written record read.
void hold_header_file(RunState& run) {
  File& file = run.base.header_file;
  if (!file.is_open()) return;  // a look, and MSGHDR.BBS is not there
  FileIdentity identity;
  stop_on_file_error(file_identity(file, &identity), place::kOpenHeaderFile, "opening", file);
  refuse_unless_plain(run, file, identity, place::kOpenHeaderFile);
  hold_or_stop(run, file, HoldMode::kShared, place::kOpenHeaderFile);
}

// Tells of a file of the base that was not there and has just been created.
void tell_if_created(RunState& run, const File& file, std::string_view key) {
  if (file.created) add_closing_line(run, missing_base_file_warning(file.name, file.host_path, key));
}

std::string strip_list_label(const RunState& run) {
  return cp437_text(run.strip_list.name) + " (" + run.strip_list.host_path + ")";
}

// PELKO.DAT as it was loaded: what is told of it at the end.
void tell_of_strip_list(RunState& run) {
  const StripList& list = run.strip_list;
  if (list.byte_order_mark)
    add_note(run, strip_list_label(run) + " begins with a UTF-8 byte-order mark (EF BB BF), which was read past");
  if (list.count == 0 && !list.utf16)
    add_closing_line(run, strip_list_label(run) +
                              " holds no keyword: a run drops only the folded continuation lines, and marks each"
                              " message it squeezes so that no later run, with keywords, takes it again");
  if (list.keywords_past_the_last > 0)
    add_closing_line(run, strip_list_label(run) + " holds " + std::to_string(list.keywords_past_the_last) +
                              " keywords past the seventh, which are not used");
}

// A keyword with a LF in it (the file has LF line ends), or a list in
// UTF-16 (keywords of NULs dropped, whose first begins with the mark's
// bytes), would mark messages squeezed that keep their keyword lines: pelko
// stops before the pass, and pelko-check says it will, with the same command
// that converts the file.
struct UnreadableKeywords {
  std::string why;      // "" when the keywords can be read
  std::string must;     // what the file must be
  std::string command;  // what converts it
};

UnreadableKeywords unreadable_keywords(const RunState& run) {
  if (run.strip_list.utf16)
    return {"is in UTF-16 (as PowerShell's \">\" writes it)", "must be in code page 437",
            text_conversion_command(run.strip_list.host_path)};
  if (has_lf_keyword(run.strip_list))
    return {"has LF line ends", "must have CR LF", line_end_conversion_command(run.strip_list.host_path)};
  return {};
}

void stop_on_unreadable_keywords(RunState& run) {
  const UnreadableKeywords u = unreadable_keywords(run);
  if (u.why.empty()) return;
  write_console_line(run, "PELKO.DAT " + u.why + " and " + u.must + "; convert it with: " + u.command);
  stop(place::kStripListLineEnds,
       strip_list_label(run) + " " + u.why + ", so its keywords could never match a header line: nothing was squeezed");
}

void tell_of_unreadable_keywords(RunState& run) {
  const UnreadableKeywords u = unreadable_keywords(run);
  if (u.why.empty()) return;
  add_stop_line(run,
                strip_list_label(run) + " " + u.why +
                    ", so its keywords could never match a header line: pelko will stop before the pass; convert it"
                    " with: " +
                    u.command,
                kExitStop);
}

// The usage stop when the configuration's name is too short to be one.
void stop_without_a_name(RunState& run, std::string_view usage_line) {
  if (run.config_name.size() >= kShortestConfigurationName) return;
  write_console_line(run, std::string(usage_line));
  write_console_line(run, "       Where xxx = the name of the config file");
  stop(place::kUsage);
}

// The two files of the message base, opened and held (and told of when
// they were not there), with the lock file where the file system has no
// locks: taken to rewrite the base, looked at to look.
void open_base(RunState& run, BaseUse use) {
  open_base_file(run, run.config.header_dir_written + "MSGHDR.BBS", &run.base.header_file, place::kOpenHeaderFile,
                 "MSGHDR_PATH", use);
  const std::string text_name = run.config.text_dir_written + "MSG.BBS";
  open_base_file(run, text_name, &run.base.text_file, place::kOpenTextFile, "MSGTXT_PATH", use);
  const bool look = use == BaseUse::kLook;
  hold_header_file(run);
  hold_text_file(run, look ? HoldMode::kShared : HoldMode::kExclusive);
  (look ? look_at_lock_file : take_lock_file)(run);
  tell_if_created(run, run.base.header_file, "MSGHDR_PATH");
  tell_if_created(run, run.base.text_file, "MSGTXT_PATH");
}

// PELKO.DAT, and what is told of it.
void load_keywords(RunState& run) {
  load_strip_list(run.file_system, run.config.strip_dir_written, &run.strip_list);
  tell_of_strip_list(run);
}

// What every driver that rewrites the base does first, up to its banner:
// the screen, the configuration, the log and the base held, a stopped run's
// group put back, the undo archive opened.
void start_up_rewrite(RunState& run, std::string_view usage_line) {
  stop_without_a_name(run, usage_line);
  draw_status_screen(run);
  read_configuration(run);
  run.screen.console.colour = kCyan;  // everything the run writes from here on is cyan
  open_log(run);
  open_base(run, BaseUse::kRewrite);
  // Where the next line goes is read once the lock file is taken: a run
  // whose locks do not hold may have written the log up to then.
  find_log_position(run);
  // A record that a killed run left is put right before the banner, so that
  // a part of its log entry at the log's end can still be cut off.
  recover_from_journal(run);
  open_archive(run, /*look=*/false);
}

void start_up_run(RunState& run) {
  start_up_rewrite(run, "Usage: PELKO xxx");
  carry_on_stopped_run(run);
  write_banner(run);
  load_keywords(run);
  stop_on_unreadable_keywords(run);
  warn_of_reader_fields(run);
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
  stop_on_file_error(open_for_reading(run.file_system, name, &log), place::kOpenLog, "opening", log);
  stop_on_file_error(file_identity(log, &run.log.identity), place::kOpenLog, "opening", log);
  run.log.looked_at = true;
  if (probe_hold(log, HoldMode::kExclusive) == kPermissionDenied)
    add_stop_line(run, refused_hold(log, kRunWouldStop), kPermissionDenied);
  stop_on_file_error(close_file(log), place::kCloseLog, "closing", log);
}

void start_up_check(RunState& run) {
  stop_without_a_name(run, "Usage: pelko-check xxx");
  read_configuration(run);
  show_configuration(run);
  run.screen.console.colour = kCyan;
  look_at_log(run);
  open_base(run, BaseUse::kLook);
  if (run.base.text_file.is_open()) look_at_journal(run);
  open_archive(run, /*look=*/true);
  if (!run.check.undo) {
    run.check.archive_account = archive_account(run);
    // An undo reads no keywords.
    load_keywords(run);
    tell_of_unreadable_keywords(run);
    warn_of_reader_fields(run);
  }
  show_keywords(run);
  begin_message_lines(run);
}

// The undo's start: as a run's, and the archive's last run planned. An
// archive with no run to undo stops the undo (53) before anything is
// written.
void start_up_undo(RunState& run) {
  start_up_rewrite(run, "Usage: PELKO --undo xxx");
  if (!plan_undo(run)) {
    run.refused_to_start = true;  // nothing is written, and what was created goes again
    add_closing_line(run, cp437_text(archive_name(run)) + " (" + run.archive.file.host_path +
                              ") holds no run to undo: nothing was changed (every run appends to it, and an undo cuts"
                              " off the run it put back)");
    error_stop(kFileNotFound, place::kOpenArchive);
  }
  run.undo_banner = true;
  run.banner_note = " (of the run on " + run.undo.run.date_text + " at " + run.undo.run.time_text + ")";
  write_banner(run);
}

// Steps through one message that the selection rule chose.
void squeeze_message(RunState& run) {
  make_display_forms(run);
  show_message(run);
  if (run.base.left_alone.contains(run.message.header.text_offset)) {
    refresh_screen(run, /*force=*/false);
    return;
  }

  measure_text(run);
  // A text that overlaps one of the gathered group must see it rewritten.
  if (overlaps_group(run, run.message.header.text_offset, run.message.old_size)) {
    commit_group(run);
    measure_text(run);
  }
  if (run.message.old_size <= kLongestText) {
    strip_header(run);
    if (run.message.dropped && compose_rewrite(run)) {
      take_text_tally(&run.keyword_tally);  // what its keywords dropped, now that it is rewritten
      run.message.log_entry = message_entry(run.message.header.number, run.message.subject_form, run.message.old_size,
                                            run.message.new_size);
      plan_rewrite(run);
    }
  }
  refresh_screen(run, /*force=*/false);
}

// A stop signal ends the run here, between two messages.
void stop_if_signalled(RunState& run) {
  const int signal_number = stop_signal();
  if (signal_number == 0) return;
  commit_group(run);  // the messages gathered so far are done first, as they would have been one by one
  if (run.screen.console.column != 1) line_end(run.screen.console);  // a row of its own, not behind the last field
  write_console_line(run, "Stopped by signal " + std::to_string(signal_number));
  stop_for_signal(signal_number, place::kStopSignal);
}

// The pass over MSGHDR.BBS that every mode makes: the next record, from
// record 1 to the last complete one, that is not passed over, decoded into
// run.message.header. Returns false after the last (at once when pelko-check finds
// no MSGHDR.BBS). A stop signal ends the run between two records.
bool next_record(RunState& run) {
  while (run.base.header_file.is_open()) {
    stop_if_signalled(run);
    ++run.message.record_number;
    bool complete = false;
    stop_on_file_error(read_header_record(run.base.header_file, run.base.header_reader, run.message.record_number,
                                          &run.message.record, &complete),
                       place::kReadHeaderRecord, "reading", run.base.header_file);
    if (!complete) return false;
    if (is_passed_over(run.message.record)) continue;
    if (!decode_header(run.message.record, &run.message.header))
      error_stop(kIllegalFunctionCall, place::kDecodeHeader,
                 "header record " + std::to_string(run.message.record_number) +
                     " does not hold the three NUL-ended texts From, To and Subject");
    return true;
  }
  return false;
}

// Through a pass the texts mostly come in file order: while the pass works
// through the window, a helper reads the part behind it.
void start_reading_ahead(RunState& run) {
  run.message.text_window.read_ahead = &run.message.read_ahead;
  start_read_ahead(run.message.read_ahead);
}

// Before MSG.BBS is closed.
void stop_reading_ahead(RunState& run) {
  forget_read_ahead(run.message.text_window);
  stop_read_ahead(run.message.read_ahead);
}

// pelko's pass: every chosen message planned into groups, each group
// committed as it fills, the last one at the end.
void squeeze_pass(RunState& run) {
  start_reading_ahead(run);
  while (next_record(run)) {
    if (run.message.header.board == run.config.internet_board) ++run.totals.board_records;
    if (is_chosen(run.message.header, run.config.internet_board)) squeeze_message(run);
  }
  commit_group(run);
  finish_flushes(run);
}

// The undo's pass: every record whose text the undone run squeezed, put
// back (or judged, with `look`), chosen or not (the board number may have
// been the mistake).
void undo_pass(RunState& run, bool look) {
  start_reading_ahead(run);
  while (next_record(run)) undo_current_message(run, look);
  name_messages_not_reached(run, look);
  if (look) return;
  commit_group(run);
  finish_flushes(run);
}

// pelko-check's pass: every record counted, every chosen message judged.
void check_pass(RunState& run) {
  start_reading_ahead(run);
  while (next_record(run)) {
    const bool chosen = is_chosen(run.message.header, run.config.internet_board);
    count_record(run, chosen);
    if (run.message.header.board == run.config.internet_board) ++run.totals.board_records;
    if (!chosen) continue;
    if (!run.check.fields) make_display_forms(run);  // --fields shows no message by itself
    check_message(run);
  }
}

// The normal end: what was written reaches the disk, and a failure to get it
// there is reported like any other. The journal goes: every message is whole.
void close_files_checked(RunState& run) {
  stop_reading_ahead(run);
  stop_disk_helper(run.commit.disk_helper);
  stop_on_file_error(sync_file(run.base.text_file), place::kSyncText, "flushing", run.base.text_file);
  stop_on_file_error(sync_file(run.log.file), place::kSyncLog, "flushing", run.log.file);
  end_journal(run);
  remove_left_journal(run);
  drop_lock_file(run, /*checked=*/true);
  if (run.archive.file.is_open())
    stop_on_file_error(close_file(run.archive.file), place::kCloseArchive, "closing", run.archive.file);
  stop_on_file_error(close_file(run.base.text_file), place::kCloseText, "closing", run.base.text_file);
  stop_on_file_error(close_file(run.log.file), place::kCloseLog, "closing", run.log.file);
  stop_on_file_error(close_file(run.base.header_file), place::kCloseHeaderFile, "closing", run.base.header_file);
}

// Removes the files of the base and the log that this run created and
// that are still empty. One that the file system did not hold (a share
// without locks), or that a run holding the lock file may share, stays:
// another run may have opened it since, to write it.
void remove_created_files(RunState& run) {
  if (run.held_by_lock_file) return;
  for (File* file : {&run.log.file, &run.base.header_file, &run.base.text_file}) {
    std::uint64_t size = 1;
    if (!file->created || file->unheld || (file->is_open() && (file_size(*file, &size) != 0 || size != 0))) continue;
    if (remove_file(run.file_system, file->name) == 0) file->created = false;
  }
}

// An early end: every file is flushed and closed as far as it goes. The
// journal stays only when a message may be half written. The holds go with
// the closes.
void close_all_files(RunState& run) {
  stop_reading_ahead(run);
  // A run that was refused leaves no file behind: what it created (empty)
  // goes, while it is still held, so that no other run can have taken it.
  if (run.refused_to_start) remove_created_files(run);
  for (File* file : {&run.base.text_file, &run.log.file}) {
    if (file->is_open()) (void)sync_file(*file);
  }
  end_journal_quietly(run);
  // (Kept while the archive's last run has no end: it tells of the stop.)
  if (archive_runs_ended(run)) remove_left_journal_at_stop(run);
  drop_lock_file(run, /*checked=*/false);
  close_archive(run);
  for (File* file :
       {&run.log.file, &run.base.header_file, &run.base.text_file, &run.commit.journal_file, &run.base.left_journal})
    (void)close_file(*file);
  // A host that lets no open file be removed: now that it is closed (an
  // open by another run would bar the removal there as well).
  if (run.refused_to_start) remove_created_files(run);
}

// The summary: its text ("Processed N Messages", an undo's "Put back N
// Messages") on the bottom row, and in the log with the bytes (`bytes`:
// "removed", or "added").
void summarise(RunState& run, const std::string& summary, std::string_view bytes) {
  show_summary(run, summary);
  write_summary(run, summary, bytes);
}

// What the screen's bottom row shows, and the bytes, as one line for a run
// whose screen was not seen whole (redirected, TERM=dumb, or a terminal
// smaller than 80 x 25).
void write_summary_line(RunState& run, const std::string& summary, std::string_view bytes) {
  const TerminalSettings& t = run.streams->terminal;
  const bool seen_whole = run.screen.terminal.drawn_once && t.rows >= kScreenRows && t.columns >= kScreenColumns;
  if (seen_whole) return;
  write_standard_output(
      *run.streams, summary + ", " + grouped_number(run.totals.bytes_removed) + " bytes " + std::string(bytes) + "\n");
}

// A directory of the configuration that names none: where its bytes beyond
// ASCII look like another encoding, a line says so.
void tell_of_encodings(RunState& run) {
  const Configuration& c = run.config;
  const std::pair<std::string_view, const std::string*> dirs[] = {{"MSGHDR_PATH", &c.header_dir_written},
                                                                  {"MSGTXT_PATH", &c.text_dir_written},
                                                                  {"KEYWORD_PATH", &c.strip_dir_written},
                                                                  {"LOGFILE_PATH", &c.log_dir_written}};
  // Settings with the same directory share one line.
  std::vector<std::pair<std::string, std::string>> keys_of_dir;
  for (const auto& setting : dirs) {
    const std::string& dir = *setting.second;
    if (resolve_dos_name(run.file_system, dir + "PELKO.DAT").error != kPathNotFound) continue;
    auto same = std::find_if(keys_of_dir.begin(), keys_of_dir.end(), [&](const auto& kd) { return kd.second == dir; });
    if (same == keys_of_dir.end())
      keys_of_dir.emplace_back(std::string(setting.first), dir);
    else
      same->first += ", " + std::string(setting.first);
  }
  for (const auto& [keys, dir] : keys_of_dir)
    if (const std::string why = encoding_warning(keys, dir, run.config_name_written); !why.empty())
      add_closing_line(run, why);
}

// An error stop's end; `key_wait`: a sysop at a terminal reads the report
// before the screen goes (pelko-check, whose report is its purpose, never
// waits).
void end_early(RunState& run, const RunEnd& end, bool key_wait) {
  if (!run.refused_to_start) (void)write_pending_banner(run);
  commit_group_before_stop(run);
  end_archive_run_at_stop(run);
  if (!end.detail.empty()) add_closing_line(run, end.detail);
  if (end.error_number == kPathNotFound) tell_of_encodings(run);
  write_report_text(run, format_report(end));
  close_all_files(run);
  // A stop signal is the user's own wish to stop.
  if (key_wait && run.streams->stdin_is_terminal && run.streams->stdout_is_terminal && end.signal_number == 0) {
    write_report_text(run, "\r\nHit any key to return to system");
    wait_for_key(*run.streams);
    write_report_text(run, "\r\n");
  }
  finish_screen(run);
}

// pelko, from its start to its normal end: the exit code.
int squeeze_run(RunState& run) {
  start_up_run(run);
  squeeze_pass(run);
  warn_after_pass(run);
  const std::string summary = "Processed " + std::to_string(run.totals.squeezed) + " Messages";
  summarise(run, summary, "removed");
  end_archive_run(run);
  keep_last_runs(run);
  close_files_checked(run);
  finish_screen(run);
  write_summary_line(run, summary, "removed");
  return run.base.left_alone.empty() ? kExitNormal : kExitLeftAlone;
}

// pelko --undo: the archive's last run put back, then cut off the archive.
int undo_run(RunState& run) {
  start_up_undo(run);
  undo_pass(run, /*look=*/false);
  const std::string summary = "Put back " + std::to_string(run.totals.squeezed) + " Messages";
  summarise(run, summary, "added");
  // Only once every message put back, and the log that tells of it, are on
  // the disk: an undo that stops before is made again, whole.
  stop_on_file_error(sync_file(run.base.text_file), place::kSyncText, "flushing", run.base.text_file);
  stop_on_file_error(sync_file(run.log.file), place::kSyncLog, "flushing", run.log.file);
  cut_undone_run(run);
  add_closing_line(run, undo_account(run, /*look=*/false));
  close_files_checked(run);
  finish_screen(run);
  write_summary_line(run, summary, "added");
  return run.base.left_alone.empty() && run.undo.left_alone == 0 ? kExitNormal : kExitLeftAlone;
}

// pelko-check --undo: what an undo would put back, nothing written.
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
  undo_pass(run, /*look=*/true);
  show_undo_account(run, undo_account(run, /*look=*/true));
  close_files_checked(run);
  finish_screen(run);
  return run.undo.left_alone == 0 ? kExitNormal : kExitWarnings;
}

// pelko-check, the same: its pass, and again with the keywords it suggests.
int check_run(RunState& run) {
  start_up_check(run);
  check_pass(run);
  warn_after_pass(run);
  suggestion_pass(run);
  finish_check(run);
  close_files_checked(run);
  finish_screen(run);
  return check_exit_code(run);
}

}  // namespace

std::string usage_text(bool check_only) {
  if (check_only)
    return "Usage: pelko-check [--fields | --suggest | --write-keywords | --undo] [--format=tsv] CONFIG\n"
           "Tells what pelko would do with each chosen message of the TBBS message base that\n"
           "the configuration file CONFIG names, and writes nothing (but --write-keywords).\n"
           "\n"
           "  --fields        the header fields that take the most bytes, and the seven\n"
           "                  keywords that would save the most, instead of a line a message\n"
           "  --suggest       only those keywords, as a PELKO.DAT, on standard output\n"
           "  --write-keywords  those keywords written into PELKO.DAT itself (the old one\n"
           "                  kept as PELKO.BAK); nothing is written when there are none\n"
           "  --format=tsv    tab-separated values with a header row, for scripts\n"
           "  --undo          what pelko --undo would put back, and what it would leave\n"
           "  --help          show this and end\n"
           "  --version       show the version and end\n"
           "\n"
           "See " +
           manual_of("pelko-check") + ".\n";
  return "Usage: pelko CONFIG\n"
         "Squeezes the headers of the Internet messages of the TBBS message base that the\n"
         "configuration file CONFIG names, in place, and appends its record to PELKO.LOG.\n"
         "CONFIG sets MSGHDR_PATH, MSGTXT_PATH, KEYWORD_PATH, LOGFILE_PATH and\n"
         "INTERNET_BOARD_NUM.\n"
         "\n"
         "  --undo     put back what the last run squeezed (from PELKO.UND beside\n"
         "             MSG.BBS); again, the run before\n"
         "  --help     show this and end\n"
         "  --version  show the version and end\n"
         "\n"
         "See " +
         manual_of("pelko") + "; try pelko-check CONFIG first.\n";
}

std::string configuration_name(std::string_view command_line, bool keep_case) {
  std::size_t start = command_line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::string_view text = command_line.substr(start);
  text = text.substr(0, text.find_first_of(std::string_view("\r\0", 2)));
  std::string name(text);
  if (!keep_case) to_upper_case(name);
  trim_trailing_blanks(name);
  return name;
}

int run_program(const RunInput& input, StandardStreams& streams, Console* final_screen) {
  const std::string program = input.check_only ? "pelko-check" : "pelko";
  RunState run;
  // pelko's whole command line is the configuration's name, --help,
  // --version and a leading --undo aside; pelko-check takes its options
  // anywhere in it.
  std::string command_line(input.command_line);
  const std::string asked = configuration_name(input.command_line, /*keep_case=*/true);
  bool undo = false;
  if (!input.check_only && asked.rfind("--undo", 0) == 0 && (asked.size() == 6 || asked[6] == ' ')) {
    undo = true;
    command_line = asked.substr(6);
  }
  if (input.check_only) {
    std::string unknown;
    if (!take_check_options(input.command_line, &run.check, &command_line, &unknown)) {
      write_standard_error(streams, program + ": " + printable_subject(unknown) + " is not an option of " + program +
                                        "\n" + usage_text(true));
      return kExitStop;
    }
  }
  if (input.check_only ? run.check.help : asked == "--help") {
    write_standard_output(streams, usage_text(input.check_only));
    return kExitNormal;
  }
  if (input.check_only ? run.check.version : asked == "--version") {
    write_standard_output(streams, program + " " + std::string(kVersion) + "\n");
    return kExitNormal;
  }
  run.file_system = make_file_system_view(input.root_dir, input.work_dir);
  run.streams = &streams;
  run.fixed_clock = input.clock;
  run.program = input.check_only ? "pelko-check" : "pelko";
  run.journal_off = input.journal_off;
  run.archive.off = input.archive_off;
  if (input.group_limit != 0) run.commit.limit = input.group_limit;
  run.config_name = configuration_name(command_line);
  run.config_name_written = configuration_name(command_line, /*keep_case=*/true);
  try {
    const int exit_code = input.check_only ? (run.check.undo ? check_undo_run(run) : check_run(run))
                          : undo           ? undo_run(run)
                                           : squeeze_run(run);
    write_closing_lines(run);
    if (final_screen) *final_screen = run.screen.console;
    return exit_code;
  } catch (const RunEnd& end) {
    end_early(run, end, /*key_wait=*/!input.check_only);
    write_closing_lines(run);
    if (final_screen) *final_screen = run.screen.console;
    return exit_code_of(end);
  }
}

}  // namespace pelko
