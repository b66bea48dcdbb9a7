#include "run/start_up.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "display/status_screen.h"
#include "platform/error_numbers.h"
#include "platform/host_commands.h"
#include "platform/terminal.h"
#include "run/config.h"
#include "run/console_output.h"
#include "run/error_stop.h"
#include "run/exit_codes.h"
#include "run/file_holds.h"
#include "run/lock_file.h"
#include "run/run_archive.h"
#include "run/run_journal.h"
#include "run/run_log.h"
#include "run/screen_updates.h"
#include "run/stop_places.h"
#include "run/strip_list_file.h"
#include "run/warnings.h"
#include "squeeze/strip_list.h"

namespace pelko {
namespace {

constexpr std::size_t kShortestConfigurationName = 3;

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
      add_closing_line(run.report, missing_base_file_warning(name, resolved.host_path, key));
      return;
    }
  }
  const bool for_update = !look || file == &run.base.text_file;
  const Status opened = (for_update ? open_for_update : open_for_reading)(run.file_system, name, file);
  if (opened.error == kPermissionDenied) run.refused_to_start = true;
  stop_on_status(opened, where, "opening");
  if (look && file->created) {
    // Not there after all (it went between the look and the open): what
    // pelko-check made goes again.
    (void)close_file(*file);
    (void)remove_file(run.file_system, name);
    add_closing_line(run.report, missing_base_file_warning(name, file->host_path, key));
  }
}

// A file of the base that is a device, a pipe or a socket (a link to
// /dev/zero) would be read for ever: the run stops before it reads it.
void refuse_unless_plain(RunState& run, const File& file, const FileIdentity& identity, const StopPlace& where) {
  if (identity.plain) return;
  run.refused_to_start = true;
  add_closing_line(run.report,
                   cp437_text(file.name) + " (" + file.host_path +
                       ") is not a plain file (a device, a pipe or a socket): no message base is read from it;"
                       " nothing was done");
  error_stop(kPathFileAccessError, where);
}

// The log reached by a name that leads to a file of the base would be
// written into it (and its hold would bar the base's): the run is refused
// before either is held.
void refuse_if_the_log(RunState& run, const File& file, const FileIdentity& identity, const StopPlace& where) {
  if (!(run.log.file.is_open() || run.log.looked_at) || identity != run.log.identity) return;
  run.refused_to_start = true;
  add_closing_line(run.report, cp437_text(run.log.file.name) + " (" + run.log.file.host_path + ") and " +
                                   cp437_text(file.name) + " (" + file.host_path +
                                   ") are one file: the log would be written into the message base; nothing was done");
  error_stop(kPathFileAccessError, where);
}

// MSG.BBS is held for the whole run: exclusively to rewrite it, shared to
// look at it, so that nothing reads a base while a run rewrites it.
void hold_text_file(RunState& run, HoldMode mode) {
  if (!run.base.text_file.is_open()) return;  // a look, and MSG.BBS is not there
  stop_on_status(file_identity(run.base.text_file, &run.base.identity), place::kOpenTextFile, "opening",
                 run.base.text_file);
  refuse_unless_plain(run, run.base.text_file, run.base.identity, place::kOpenTextFile);
  refuse_if_the_log(run, run.base.text_file, run.base.identity, place::kOpenTextFile);
  // A look holds it shared; a run would hold it alone.
  const bool held_by_another =
      mode == HoldMode::kShared && probe_hold(run.base.text_file, HoldMode::kExclusive).error == kPermissionDenied;
  if (held_by_another) add_stop_line(run, refused_hold(run.base.text_file, kRunWouldStop), kPermissionDenied);
  hold_or_stop(run, run.base.text_file, mode, place::kOpenTextFile, held_by_another);
  run.base.path = full_host_path(run.base.text_file);
  // A run that reached the base by another name would look for the journal
  // beside that name.
  if (run.base.identity.names > 1)
    add_closing_line(run.report,
                     cp437_text(run.base.text_file.name) + " (" + run.base.text_file.host_path + ") has " +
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
  stop_on_status(file_identity(file, &identity), place::kOpenHeaderFile, "opening", file);
  refuse_unless_plain(run, file, identity, place::kOpenHeaderFile);
  refuse_if_the_log(run, file, identity, place::kOpenHeaderFile);
  hold_or_stop(run, file, HoldMode::kShared, place::kOpenHeaderFile);
}

// Tells of a file of the base that was not there and has just been created.
void tell_if_created(RunState& run, const File& file, std::string_view key) {
  if (file.created) add_closing_line(run.report, missing_base_file_warning(file.name, file.host_path, key));
}

std::string strip_list_label(const RunState& run) {
  return cp437_text(run.strip_list.name) + " (" + run.strip_list.host_path + ")";
}

// PELKO.DAT as it was loaded: what is told of it at the end.
void tell_of_strip_list(RunState& run) {
  const StripList& list = run.strip_list;
  if (list.byte_order_mark)
    add_note(run.report,
             strip_list_label(run) + " begins with a UTF-8 byte-order mark (EF BB BF), which was read past");
  if (list.count == 0 && !list.utf16)
    add_keyword_warning(run.report,
                        strip_list_label(run) +
                            " holds no keyword: a run drops only the folded continuation lines, and marks each"
                            " message it squeezes so that no later run, with keywords, takes it again");
  if (list.keywords_past_the_last > 0)
    add_keyword_warning(run.report, strip_list_label(run) + " holds " + std::to_string(list.keywords_past_the_last) +
                                        (list.keywords_past_the_last == 1 ? " keyword" : " keywords") +
                                        " past the seventh, which are not used");
}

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

}  // namespace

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

void stop_without_a_name(RunState& run, std::string_view usage_line) {
  if (run.config_name.size() >= kShortestConfigurationName) return;
  write_console_line(run, std::string(usage_line));
  write_console_line(run, "       Where xxx = the name of the config file");
  stop(place::kUsage);
}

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

void load_keywords(RunState& run) {
  // Explorer's "New text document", saved as PELKO.DAT, is PELKO.DAT.txt:
  // the stop for a missing PELKO.DAT says so.
  const std::string dat = run.config.strip_dir_written + "PELKO.DAT";
  if (const ResolvedName wanted = resolve_dos_name(run.file_system, dat);
      wanted.error == 0 && !wanted.exists && host_file_exists(wanted.host_path + ".txt"))
    add_closing_line(run.report, cp437_text(dat) + " is not there, but " + wanted.host_path +
                                     ".txt is: a text file saved as PELKO.DAT (Windows hides its .txt); rename it"
                                     " PELKO.DAT");
  load_strip_list(run.file_system, run.config.strip_dir_written, &run.strip_list);
  tell_of_strip_list(run);
}

void start_up_rewrite(RunState& run, std::string_view usage_line) {
  stop_without_a_name(run, usage_line);
  draw_status_screen(run);
  read_configuration(run);
  run.screen.console.colour = kCyan;  // everything the run writes from here on is cyan
  open_log(run);
  open_base(run, BaseUse::kRewrite);
  // A record that a killed run left is put right before the banner, so that
  // a part of its log entry at the log's end can still be cut off.
  recover_from_journal(run);
  open_archive(run, /*look=*/false);
  // Only now is the log known to be none of the base's files: its torn end
  // may be cut.
  run.log.apart_from_base = run.log.file.is_open();
}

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
  // Whether the file saved in another encoding would name a directory that
  // is there: the line then says so.
  const auto names_a_directory = [&](const std::string& d) {
    return !d.empty() && resolve_dos_name(run.file_system, d + "PELKO.DAT").error != kPathNotFound;
  };
  for (const auto& [keys, dir] : keys_of_dir) {
    const NameReadings readings = name_readings(dir);
    if (const std::string why =
            encoding_warning(keys, dir, run.config_name_written, readings, names_a_directory(readings.as_cp437),
                             names_a_directory(readings.as_utf8));
        !why.empty())
      add_closing_line(run.report, why);
  }
}

}  // namespace pelko
