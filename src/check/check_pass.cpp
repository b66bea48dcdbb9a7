#include "check/check_pass.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <tuple>
#include <utility>
#include <vector>

#include "check/check_report.h"
#include "display/picture.h"
#include "display/shown_text.h"
#include "platform/dos_name.h"
#include "platform/error_numbers.h"
#include "platform/file_access.h"
#include "platform/streams.h"
#include "platform/terminal.h"
#include "platform/text_rules.h"

#include "run/console_output.h"
#include "run/error_stop.h"
#include "run/exit_codes.h"
#include "run/message_text.h"
#include "run/stop_places.h"
#include "run/text_claims.h"
#include "run/warnings.h"
#include "squeeze/header_squeeze.h"
#include "squeeze/text_rewrite.h"

namespace pelko {
namespace {

constexpr std::size_t kFieldRowsShown = 20;
constexpr std::string_view kClosingPrefix = "pelko-check: ";

bool utf8(const RunState& run) { return run.streams->terminal.utf8; }

// Block glyphs need a terminal that shows UTF-8; a file gets "#".
bool blocks(const RunState& run) { return run.streams->stdout_is_terminal && run.streams->terminal.utf8; }

void out(RunState& run, std::string_view text) { write_standard_output(*run.streams, text); }

// What a run would do with the current message, as pelko decides it.
struct Judgement {
  CheckAction action = CheckAction::kTooLong;
  std::uint64_t new_size = 0;
  bool worked_on = false;  // a run would look at its header lines: not too long, not squeezed before
};

// The current text measured: too long to squeeze until judged further.
Judgement measured(RunState& run) {
  Judgement j;
  if (auto put_back = run.check.put_back_texts.find(run.message.header.text_offset);
      put_back != run.check.put_back_texts.end()) {
    const std::string& text = put_back->second;
    const std::size_t nul = text.find('\0');
    run.message.old_size = nul == std::string::npos ? text.size() : nul + 1;
  } else {
    measure_text(run.base.text_file, run.message, run.screen.console);
  }
  j.new_size = run.message.old_size;
  run.message.dropped_lines = 0;
  return j;
}

// The current text as a run will find it: put back first when a journal
// left behind holds it half done, else as the file holds it.
void current_text(RunState& run) {
  if (auto put_back = run.check.put_back_texts.find(run.message.header.text_offset);
      put_back != run.check.put_back_texts.end())
    run.message.text = std::string_view(put_back->second).substr(0, kLongestText + 1);
  else
    read_current_text(run.base.text_file, run.message);
}

// What a run does with the measured text: the squeeze of the whole text.
void judge_whole_text(RunState& run, Judgement* j) {
  current_text(run);
  if (run.check.reckoning.second_pass) {
    squeeze_current_text(run.message, run.check.reckoning.suggested, /*tally=*/nullptr);
  } else {
    squeeze_current_text(run.message, run.strip_list, &run.keyword_tally);
    count_board_text(run.message, run.config.internet_board, run.totals);
  }
  j->worked_on = !run.message.already_squeezed;
  if (run.message.already_squeezed) {
    j->action = CheckAction::kAlreadySqueezed;
  } else if (!run.message.dropped) {
    j->action = CheckAction::kNothingToDrop;
  } else if (!kept_lines_fit(run.message.line_table, run.message.old_size)) {
    j->action = CheckAction::kDoesNotFit;
  } else {
    j->action = CheckAction::kSqueeze;
    j->new_size = kept_size(run.message.line_table);
  }
}

// With no MSG.BBS a run creates it empty: every text is empty then.
bool no_text_file(RunState& run, Judgement* j) {
  if (run.base.text_file.is_open()) return false;
  run.message.old_size = 0;
  run.message.dropped_lines = 0;
  j->action = CheckAction::kNothingToDrop;
  j->new_size = 0;
  return true;
}

// A message that a journal left behind names as neither old nor rewritten:
// a run leaves it as it is.
bool left_alone(const RunState& run, Judgement* j) {
  if (!run.base.left_alone.contains(run.message.header.text_offset)) return false;
  j->action = CheckAction::kLeftAlone;
  return true;
}

// A text whose extent is not its own is never rewritten, whatever the
// keywords: it is no part of what they would remove, and one that the
// keywords in use would squeeze is told of as a run tells of it.
void judge_claim_of_text(RunState& run, const ClaimJudgement& behind, Judgement* j) {
  const ClaimJudgement claim = claim_of_text(run.base.text_starts, run.message, behind);
  if (claim.claim == TextClaim::kOwn) return;
  j->worked_on = false;
  if (j->action != CheckAction::kSqueeze) return;
  j->action = CheckAction::kNotItsOwn;
  j->new_size = run.message.old_size;
  if (!run.check.reckoning.second_pass) tell_of_text_left_alone(run, claim, "a run leaves it alone");
}

Judgement judge(RunState& run) {
  Judgement j;
  if (no_text_file(run, &j)) return j;
  const bool put_back = run.check.put_back_texts.contains(run.message.header.text_offset);
  if (!put_back) look_behind_text(run.base.text_file, run.message);
  j = measured(run);
  if (left_alone(run, &j)) return j;
  if (run.message.old_size <= kLongestText) {
    const ClaimJudgement behind =
        put_back ? ClaimJudgement{} : claim_behind_text(run.base.text_file, run.base.text_starts, run.message);
    judge_whole_text(run, &j);
    judge_claim_of_text(run, behind, &j);
  }
  return j;
}

// Whether a pass with the keywords that --fields suggests follows the first.
bool suggestion_pass_follows(const RunState& run) {
  return run.check.options.fields && !run.check.options.tsv && !run.check.options.suggest;
}

// Where the header block of the text the first pass worked on ends, as the
// pass with the suggested keywords needs it. `lines`: the text's lines.
HeaderBlockPlace header_block_place(RunState& run, int lines) {
  std::string_view text = run.message.text;
  HeaderBlockPlace place;
  place.text_offset = static_cast<std::uint32_t>(run.message.header.text_offset);
  place.old_size = static_cast<std::uint16_t>(run.message.old_size) & 0x7FFF;
  place.nul_ended = !text.empty() && text.back() == '\0';
  if (place.nul_ended) text.remove_suffix(1);
  const std::size_t empty_line = text.substr(0, 1) == "\r" ? 0 : text.find("\r\r");
  // A shorter list of keywords may keep more lines than the table holds.
  if (lines + 2 >= kLineSlots) {
    run.check.reckoning.texts_of_many_lines.emplace(place.text_offset,
                                                    std::pair{run.message.header.number, run.message.record_number});
  } else if (empty_line != std::string_view::npos) {
    place.block_end = static_cast<std::uint16_t>(empty_line == 0 ? 1 : empty_line + 2);
  }
  return place;
}

// Whether two lists hold the same keywords, in any order: a line is dropped
// by both or by neither.
bool same_keywords(const StripList& a, const StripList& b) {
  const auto set_of = [](const StripList& list) {
    std::vector<std::string> keywords(list.keywords.begin(), list.keywords.begin() + list.count);
    std::sort(keywords.begin(), keywords.end());
    keywords.erase(std::unique(keywords.begin(), keywords.end()), keywords.end());
    return keywords;
  };
  return set_of(a) == set_of(b);
}

// What a run with `strip` does with the text at `place`, of which `text`
// views the header block and its empty line, or (block_end 0) the whole
// text, which judge_whole_text() reckons alike. False, with nothing
// reckoned, when the kept lines of a whole text do not fit the line table.
bool reckon_text(RunState& run, const HeaderBlockPlace& place, std::string_view text, const StripList& strip,
                 Judgement* j) {
  const Squeezed squeezed = squeeze_text(text, strip, &run.message.line_table);
  if (squeezed.result == SqueezeResult::kTableFull) return false;
  if (squeezed.result == SqueezeResult::kAlreadySqueezed || !squeezed.dropped) return true;
  const std::uint64_t rest = place.block_end == 0 ? 0 : place.old_size - place.nul_ended - place.block_end;
  const std::uint64_t kept = kept_size(run.message.line_table) + rest;
  if (kept < place.old_size) {
    j->action = CheckAction::kSqueeze;
    j->new_size = kept;
  }
  return true;
}

// The header block at `place` and its empty line, read again (as a journal
// left behind puts it back, where it does).
std::string_view header_block_read_again(RunState& run, const HeaderBlockPlace& place) {
  if (auto put_back = run.check.put_back_texts.find(place.text_offset); put_back != run.check.put_back_texts.end())
    return std::string_view(put_back->second).substr(0, place.block_end);
  std::string_view block;
  stop_on_status(read_bytes(run.base.text_file, run.message.text_window, place.text_offset, place.block_end, &block),
                 place::kReadTextToSqueeze, "reading");
  return block;
}

// The pass with the suggested keywords needs only the header blocks: after
// a text's first empty line a run keeps every line as it stands, whatever
// the keywords, so the squeeze is made of the header block and its empty
// line (whose split ends with one more empty line, which stands for the
// last line's CR), and the rest of the text counts byte for byte. A text
// with no empty line is squeezed whole, as a run squeezes it, and so is a
// text with lines near the line table's size. Only the texts the first
// pass worked on can be squeezed, and only a squeeze counts in this pass.
Judgement judge_by_header_block(RunState& run, const HeaderBlockPlace& place) {
  Judgement j;
  run.message.header.text_offset = place.text_offset;
  run.message.old_size = place.old_size;
  j.new_size = run.message.old_size;
  if (place.block_end == 0) {
    if (auto many = run.check.reckoning.texts_of_many_lines.find(place.text_offset);
        many != run.check.reckoning.texts_of_many_lines.end())
      std::tie(run.message.header.number, run.message.record_number) = many->second;
    judge_whole_text(run, &j);
    return j;
  }
  (void)reckon_text(run, place, header_block_read_again(run, place), run.check.reckoning.suggested, &j);
  return j;
}

// While the first pass of --fields goes on, the keywords it would suggest
// so far are taken as the suggestion's from some header block on, and what
// a run with them removes is reckoned from the texts the pass holds; should
// the suggestion at the end be the same, the pass with it need only read
// the header blocks before that one. The keywords are looked at again at
// header blocks 1, 2, 4 and so on, then every so many, and the reckoning
// begins afresh when they change.
constexpr std::size_t kSpeculationSpan = 1024;

bool look_at_keywords(std::size_t at) {
  return at < kSpeculationSpan ? (at & (at - 1)) == 0 : at % kSpeculationSpan == 0;
}

// `marked_bytes`: what count_fields() found the marked rows' lines to take
// in the current text's header block.
void speculate(RunState& run, std::uint64_t marked_bytes) {
  FieldsReckoning& c = run.check.reckoning;
  const std::size_t at = c.header_blocks.size() - 1;  // the current text's
  if (look_at_keywords(at)) {
    StripList now = most_costly_fields(c.fields_seen);
    if (!c.speculating || !same_keywords(now, c.speculated)) {
      c.speculated = std::move(now);
      c.speculating = c.speculated.count > 0;
      mark_rows(c.speculated, &c.fields_seen);
      // The current text was counted with the rows marked before.
      c.speculated_from = at + 1;
      c.speculated_squeezed = 0;
      c.speculated_removed = 0;
      return;
    }
  }
  if (!c.speculating) return;
  const HeaderBlockPlace& place = c.header_blocks[at];
  Judgement j;
  j.new_size = place.old_size;
  if (place.block_end == 0) {
    if (!reckon_text(run, place, run.message.text, c.speculated, &j)) {
      c.speculating = false;  // the pass with the suggestion stops there, should it be made
      return;
    }
  } else if (marked_bytes > 0) {
    // The squeeze of a header block keeps every line not dropped with its
    // CR and the empty line, and adds the marker line; the rest of the text
    // stays.
    const std::uint64_t kept = place.old_size - place.nul_ended + kHeaderBlockSqueezeAdds - marked_bytes;
    if (kept < place.old_size) {
      j.action = CheckAction::kSqueeze;
      j.new_size = kept;
    }
  }
  if (j.action != CheckAction::kSqueeze) return;
  ++c.speculated_squeezed;
  c.speculated_removed += static_cast<std::int64_t>(place.old_size - j.new_size);
}

// "Warnings:", or "Warnings: none" (with "; notes:" when there are notes).
std::string warnings_heading(const RunState& run) {
  return run.report.warnings > 0            ? "Warnings:\n"
         : run.report.closing_lines.empty() ? "Warnings: none\n"
                                            : "Warnings: none; notes:\n";
}

// The closing lines from the `from`th on, as the warning lines of the output.
std::string warning_lines(const RunState& run, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < run.report.closing_lines.size(); ++i) {
    const std::string& line = run.report.closing_lines[i];
    text += "  " +
            shown_line(line.rfind(kClosingPrefix, 0) == 0 ? line.substr(kClosingPrefix.size()) : line, utf8(run)) +
            "\n";
  }
  return text;
}

// A MSG.BBS that can only be read stops a run at its first rewrite, with
// the error of that write.
void look_at_write_access(RunState& run) {
  if (!run.base.text_file.is_open() || run.base.text_file.can_write || run.totals.squeezed == 0) return;
  add_closing_line(run.report, read_only_base_warning(run.base.text_file));
  if (run.check.run_would_end == 0) run.check.run_would_end = write_at(run.base.text_file, 0, "", 0).error;
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Creates the own file `name` in the keyword directory and writes `bytes`
// into it, with the access of `model` where there is one, flushed. A stale
// file of that name is removed first when `stale` allows, else the name
// being taken stops the check.
enum class StaleFile { kRemoved, kKept };
void write_new_file(const RunState& run, const std::string& name, const std::string& bytes, File* model,
                    StaleFile stale, File* file) {
  OwnFileProblem problem = OwnFileProblem::kNone;
  Status created = open_own_file(run.file_system, name, OwnFileMode::kCreate, file, &problem);
  if (problem == OwnFileProblem::kTaken && stale == StaleFile::kRemoved) {
    stop_on_status(remove_file(run.file_system, name), place::kWriteKeywords, "removing", *file);
    created = open_own_file(run.file_system, name, OwnFileMode::kCreate, file, &problem);
  }
  stop_on_status(created, place::kWriteKeywords, "creating", *file);
  stop_on_status(write_at(*file, 0, bytes.data(), bytes.size()), place::kWriteKeywords, "writing to", *file);
  if (model != nullptr) stop_on_status(take_access_of(*file, *model), place::kWriteKeywords, "writing to", *file);
  stop_on_status(sync_file(*file), place::kWriteKeywords, "flushing", *file);
  stop_on_status(close_file(*file), place::kWriteKeywords, "closing", *file);
}

// The bytes of the open file.
Status read_all(File& file, std::string* bytes) {
  std::uint64_t size = 0;
  if (Status sized = file_size(file, &size); !sized.ok()) return sized;
  bytes->resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (Status read = read_at(file, 0, bytes->data(), bytes->size(), &got); !read.ok()) return read;
  bytes->resize(got);
  return {};
}

// --write-keywords keeps every list it replaces: the first in PELKO.BAK,
// each later one in PELKO.B01 to PELKO.B99, numbered in the order they were
// kept.
constexpr int kBackupNames = 100;

std::string backup_name(int i) {
  if (i == 0) return "PELKO.BAK";
  std::string name = "PELKO.B00";
  name[7] = static_cast<char>('0' + i / 10);
  name[8] = static_cast<char>('0' + i % 10);
  return name;
}

// Whether the file `name` can be read and holds `bytes`.
bool holds_bytes(const RunState& run, const std::string& name, const std::string& bytes) {
  File file;
  std::string there;
  return open_for_reading(run.file_system, name, &file).ok() && file.is_open() && read_all(file, &there).ok() &&
         there == bytes;
}

// Where the old PELKO.DAT is kept.
struct BackupPlace {
  std::string name;           // its DOS name, with the keyword directory
  std::string host_path;      // with kept_already
  bool kept_already = false;  // the newest backup holds the same bytes: no copy is made
};

// Where the old PELKO.DAT, `old`, is kept: under the backup name after the
// last one that is taken (a name is looked up as a run looks up a DOS name,
// and one taken by anything counts, a directory or two spellings), so that
// the newest list has the highest number; or, when that newest backup
// holds the same bytes already, there, and no copy is made (a check asked
// every night keeps one copy, not a name a night). With PELKO.B99 taken by
// another list the check stops, with nothing written.
BackupPlace backup_place(const RunState& run, const std::string& old) {
  const std::string dir = run.config.strip_dir_written;
  int next = 0;
  ResolvedName newest;
  for (int i = 0; i < kBackupNames; ++i) {
    ResolvedName resolved = resolve_dos_name(run.file_system, dir + backup_name(i));
    if (!resolved.exists && resolved.error == 0) continue;
    next = i + 1;
    newest = std::move(resolved);
  }
  if (next > 0 && newest.exists && holds_bytes(run, dir + backup_name(next - 1), old))
    return {dir + backup_name(next - 1), newest.host_path, true};
  if (next == kBackupNames)
    stop(place::kWriteKeywords, cp437_text(dir + backup_name(0)) + " and " + cp437_text(dir + backup_name(1)) + " to " +
                                    cp437_text(dir + backup_name(kBackupNames - 1)) +
                                    " hold the keyword lists kept before, the newest last: nothing was written; "
                                    "move them elsewhere, or remove those no longer needed from " +
                                    cp437_text(dir + backup_name(kBackupNames - 1)) + " down, and ask again");
  return {dir + backup_name(next), {}, false};
}

// --write-keywords: the list goes to PELKO.NEW, flushed; the old PELKO.DAT
// is copied under a backup name of its own, flushed, unless the newest
// backup holds it already; both new files take the old one's access; then
// PELKO.NEW is renamed over PELKO.DAT as one step. A stop at any point
// leaves PELKO.DAT whole, old or new, and no backup is ever written over.
void write_keyword_file(RunState& run, const std::string& dat, int count) {
  const std::string dir = run.config.strip_dir_written;
  File old_file, fresh, backup;
  const std::string old_name = dir + "PELKO.DAT";
  const Status opened = open_for_reading(run.file_system, old_name, &old_file);
  const bool had_one = opened.error != kFileNotFound;
  if (had_one) stop_on_status(opened, place::kWriteKeywords, "opening", old_file);
  std::string old;
  BackupPlace kept;
  if (had_one) {
    stop_on_status(read_all(old_file, &old), place::kWriteKeywords, "reading", old_file);
    kept = backup_place(run, old);
  }
  write_new_file(run, dir + "PELKO.NEW", dat, had_one ? &old_file : nullptr, StaleFile::kRemoved, &fresh);
  if (had_one && !kept.kept_already) {
    write_new_file(run, kept.name, old, &old_file, StaleFile::kKept, &backup);
    kept.host_path = backup.host_path;
  }
  stop_on_status(close_file(old_file), place::kWriteKeywords, "closing", old_file);
  const std::string target = run.strip_list.host_path;
  if (const Status renamed = replace_host_file(fresh.host_path, target); !renamed.ok())
    error_stop(renamed.error, place::kWriteKeywords,
               "renaming " + fresh.host_path + " to " + target + ": " + renamed.words);
  stop_on_status(sync_directory_of(fresh), place::kWriteKeywords, "renaming", fresh);
  std::string text = "Wrote " + std::to_string(count) + (count == 1 ? " keyword to " : " keywords to ") +
                     shown_text(run.strip_list.name, utf8(run)) + " (" + shown_line(target, utf8(run)) + ")";
  if (had_one)
    text += "; the old one is kept as " + shown_text(kept.name, utf8(run)) + " (" +
            shown_line(kept.host_path, utf8(run)) + ")" + (kept.kept_already ? ", which held it already\n" : "\n");
  else
    text += "\n";
  text += dat;
  std::erase(text, '\r');
  out(run, text);
}

// The suggested keywords as a PELKO.DAT, with CR LF line ends.
std::string keyword_file_of(const StripList& list) {
  std::string dat;
  for (int i = 0; i < list.count; ++i) dat += list.keywords[static_cast<std::size_t>(i)] + "\r\n";
  return dat;
}

// Below this many messages a suggestion is no guide.
constexpr std::uint64_t kFewMessages = 100;

}  // namespace

bool take_check_options(std::string_view command_line, CheckOptions* plan, std::string* rest, std::string* unknown) {
  std::vector<std::string_view> names;
  bool options_end = false;  // "--": every word after it is part of the name
  std::string_view line = command_line;
  for (;;) {
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    if (line.empty()) break;
    const std::string_view word = line.substr(0, line.find(' '));
    line.remove_prefix(word.size());
    if (options_end || word.size() < 2 || word.front() != '-') {
      names.push_back(word);
      continue;
    }
    std::string_view format;
    if (word == "--") {
      options_end = true;
    } else if (word == "--fields") {
      plan->fields = true;
    } else if (word == "--undo") {
      plan->undo = true;
    } else if (word == "--health") {
      plan->health = true;
    } else if (word == "--suggest") {
      plan->suggest = plan->fields = true;
    } else if (word == "--write-keywords") {
      plan->write_keywords = plan->suggest = plan->fields = true;
    } else if (word == "-h" || word == "--help") {
      plan->help = true;
    } else if (word == "--version") {
      plan->version = true;
    } else if (word.substr(0, 9) == "--format=") {
      format = word.substr(9);
    } else if (word == "--format") {
      line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
      format = line.substr(0, line.find(' '));
      line.remove_prefix(format.size());
    } else {
      *unknown = std::string(word);
      return false;
    }
    if (word.substr(0, 8) == "--format") {
      if (format != "tsv" && format != "text") {
        *unknown = format.empty() ? std::string(word) : std::string(word) + " " + std::string(format);
        return false;
      }
      plan->tsv = format == "tsv";
    }
  }
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) joined += (i == 0 ? "" : " ") + std::string(names[i]);
  *rest = joined;
  return true;
}

void show_configuration(RunState& run) {
  if (run.check.options.tsv || run.check.options.suggest) return;
  const Configuration& c = run.config;
  std::string text = "Configuration " + shown_text(run.config_name_written, utf8(run)) + " (" +
                     shown_line(c.host_path, utf8(run)) + "):\n";
  struct Setting {
    const char* key;
    const std::string& dir;
    const char* file;
    const char* when_missing;
  };
  const Setting settings[] = {
      {"MSGHDR_PATH", c.header_dir_written, "MSGHDR.BBS", "not there: a run would create it empty"},
      {"MSGTXT_PATH", c.text_dir_written, "MSG.BBS", "not there: a run would create it empty"},
      {"KEYWORD_PATH", c.strip_dir_written, "PELKO.DAT", "not there: a run stops (File not found)"},
      {"LOGFILE_PATH", c.log_dir_written, "PELKO.LOG", "not there: a run creates it"},
  };
  for (const Setting& s : settings) {
    const std::string name = s.dir + s.file;
    const ResolvedName resolved = resolve_dos_name(run.file_system, name);
    const std::string state = resolved.error != 0 ? "cannot be opened: " + resolved.why
                              : resolved.exists   ? std::string("there")
                                                  : std::string(s.when_missing);
    text += "  " + padded(s.key, 19) + shown_text(name, utf8(run)) + " -> " +
            shown_line(resolved.host_path, utf8(run)) + ": " + shown_line(state, utf8(run)) + "\n";
  }
  text += "  " + padded("INTERNET_BOARD_NUM", 19) + std::to_string(c.internet_board) + "\n";
  text += "  " + padded("UNDO_KEEP_RUNS", 19) +
          (c.undo_keep_runs > 0 ? std::to_string(c.undo_keep_runs) + ": the undo archive keeps the last " +
                                      std::to_string(c.undo_keep_runs) + " run(s)"
                                : std::string("not set: the undo archive keeps every run")) +
          "\n";
  out(run, text);
}

void show_keywords(RunState& run) {
  if (run.check.options.tsv || run.check.options.suggest) {
    run.check.warnings_shown = run.report.closing_lines.size();
    return;
  }
  const StripList& list = run.strip_list;
  std::string text;
  if (!run.check.options.undo)
    text = "Keywords of " + shown_text(list.name, utf8(run)) + ": " + std::to_string(list.count) + " (at most " +
           std::to_string(kMaxKeywords) + ")\n";
  for (int i = 0; i < list.count; ++i) {
    const std::string& keyword = list.keywords[static_cast<std::size_t>(i)];
    text += "  " + right_aligned(static_cast<std::uint64_t>(i + 1), 1) + "  \"" + shown_keyword(keyword) + "\"  " +
            std::to_string(keyword.size()) + " bytes\n";
  }
  // An undo's look tells what its start-up found here (its account and the
  // messages it would leave follow); a check tells every warning once, after
  // its pass.
  if (run.check.options.undo) {
    text += warnings_heading(run) + warning_lines(run, 0);
    run.check.warnings_shown = run.report.closing_lines.size();
  }
  if (!run.check.archive_account.empty())
    text += "Undo archive: " + shown_line(run.check.archive_account, utf8(run)) + "\n";
  if (!run.check.journal_account.empty())
    text += "What the next run does first with the group that a stopped run left in its journal:\n" +
            run.check.journal_account;
  out(run, text);
}

void begin_message_lines(RunState& run) {
  if (run.check.options.tsv && !run.check.options.fields && !run.check.options.health) out(run, kCheckTsvHead);
}

void count_record(RunState& run, bool chosen) {
  CheckPlan::Board& board = run.check.boards[static_cast<std::size_t>(run.message.header.board) & 0xFF];
  ++board.records;
  board.chosen += chosen;
}

void check_message(RunState& run) {
  const Judgement j = judge(run);
  const bool squeeze = j.action == CheckAction::kSqueeze;
  ++run.totals.chosen;
  if (squeeze) {
    if (!run.check.reckoning.second_pass) take_text_tally(&run.keyword_tally);
    ++run.totals.squeezed;
    run.totals.bytes_removed += static_cast<std::int64_t>(run.message.old_size - j.new_size);
  }
  if (run.check.options.fields) {
    if (!j.worked_on) return;
    FieldsReckoning& r = run.check.reckoning;
    if (!suggestion_pass_follows(run)) {
      (void)count_fields(run.message.text, run.strip_list, &r.fields_seen);
      return;
    }
    const int lines = run.message.line_table.kept_lines + run.message.dropped_lines;
    const HeaderBlockPlace place = header_block_place(run, lines);
    // A header block whose lines are all the pass with the suggestion needs
    // is kept in the postings of its fields.
    const std::uint64_t marked_bytes = count_fields(run.message.text, run.strip_list, &r.fields_seen,
                                                    place.block_end != 0 ? r.header_blocks.size() : kNotPosted);
    r.header_blocks.push_back(place);
    speculate(run, marked_bytes);
    return;
  }
  if (run.check.options.health && run.check.options.tsv) return;  // the damaged records' rows only
  out(run, run.check.options.tsv
               ? check_tsv_line(run.message.header.number, run.message.header.board, j.action, run.message.old_size,
                                j.new_size, run.message.dropped_lines, run.message.header.subject, utf8(run))
               : check_line(run.message.header.number, run.message.header.board, j.action, run.message.old_size,
                            j.new_size, run.message.dropped_lines, run.message.subject_form, utf8(run)));
}

namespace {

// The bytes the suggested keywords drop in the header block at `place`,
// read again (with the folded continuations): what the squeeze keeps of it
// tells them.
std::uint64_t dropped_bytes_read_again(RunState& run, const HeaderBlockPlace& place) {
  const Squeezed squeezed =
      squeeze_text(header_block_read_again(run, place), run.check.reckoning.suggested, &run.message.line_table);
  if (!squeezed.dropped) return 0;
  const std::uint64_t kept = kept_size(run.message.line_table) + (place.old_size - place.nul_ended - place.block_end);
  return place.old_size - place.nul_ended + kHeaderBlockSqueezeAdds - kept;
}

// What a run with the suggested keywords removes, reckoned from the
// postings of the fields: a header block with a line the keywords drop (or
// a folded continuation) is squeezed when those lines take more than what
// the squeeze adds, and removes their bytes less that. Only a block where such a
// line is that short, and the texts not posted, are read again.
bool reckon_from_postings(RunState& run) {
  FieldsReckoning& r = run.check.reckoning;
  const PostedDrops drops = posted_drops(r.fields_seen, r.suggested, r.header_blocks.size());
  if (!drops.known) return false;
  r.suggested_squeezed = 0;
  r.suggested_removed = static_cast<std::int64_t>(drops.bytes);
  for (std::size_t i = 0; i < r.header_blocks.size(); ++i) {
    const HeaderBlockPlace place = r.header_blocks[i];
    if (place.block_end == 0) {
      const Judgement j = judge_by_header_block(run, place);
      if (j.action != CheckAction::kSqueeze) continue;
      ++r.suggested_squeezed;
      r.suggested_removed += static_cast<std::int64_t>(run.message.old_size - j.new_size);
      continue;
    }
    if (!holds_block(drops.blocks, i)) continue;
    const std::int64_t adds = static_cast<std::int64_t>(kHeaderBlockSqueezeAdds) - place.nul_ended;
    if (holds_block(drops.short_blocks, i)) {
      const auto dropped = static_cast<std::int64_t>(dropped_bytes_read_again(run, place));
      if (dropped <= adds) {
        r.suggested_removed -= dropped;  // the block stays as it is
        continue;
      }
    }
    ++r.suggested_squeezed;
    r.suggested_removed -= adds;
  }
  return true;
}

}  // namespace

void suggestion_pass(RunState& run) {
  if (!suggestion_pass_follows(run)) return;
  FieldsReckoning& r = run.check.reckoning;
  r.suggested = most_costly_fields(r.fields_seen);
  if (r.suggested.count == 0) return;  // nothing to suggest, nothing to reckon
  // The keywords in use, perhaps in another order: a run with them removes
  // what the first pass reckoned.
  if (same_keywords(r.suggested, run.strip_list)) {
    run.check.reckoning.suggested_squeezed = run.totals.squeezed;
    run.check.reckoning.suggested_removed = run.totals.bytes_removed;
    return;
  }
  run.check.reckoning.second_pass = true;
  if (reckon_from_postings(run)) return;
  // The reckoning made in the first pass holds from where it began.
  std::size_t end = run.check.reckoning.header_blocks.size();
  if (run.check.reckoning.speculating && same_keywords(r.suggested, run.check.reckoning.speculated)) {
    end = run.check.reckoning.speculated_from;
    run.check.reckoning.suggested_squeezed = run.check.reckoning.speculated_squeezed;
    run.check.reckoning.suggested_removed = run.check.reckoning.speculated_removed;
  }
  for (std::size_t i = 0; i < end; ++i) {
    const Judgement j = judge_by_header_block(run, run.check.reckoning.header_blocks[i]);
    if (j.action != CheckAction::kSqueeze) continue;
    ++run.check.reckoning.suggested_squeezed;
    run.check.reckoning.suggested_removed += static_cast<std::int64_t>(run.message.old_size - j.new_size);
  }
}

void show_undo_account(RunState& run, const std::string& account) {
  if (!run.check.options.tsv)
    out(run, "Undo: " + shown_line(account, utf8(run)) + "\n" + warning_lines(run, run.check.warnings_shown));
  add_closing_line(run.report, account);
}

int check_exit_code(const RunState& run) {
  if (run.check.run_would_end != 0) return run.check.run_would_end;
  return run.report.warnings == 0 ? kExitNormal : kExitWarnings;
}

int write_suggested_keywords(RunState& run, int exit_code) {
  if (!run.check.options.suggest) return exit_code;
  const StripList suggested = most_costly_fields(run.check.reckoning.fields_seen);
  if (suggested.count == 0) return exit_code;  // told by finish_check
  // A check whose run would stop suggests nothing: its list would be read
  // from keywords no run can use (a PELKO.DAT with LF line ends, in UTF-16).
  if (exit_code != kExitNormal && exit_code != kExitWarnings) {
    add_closing_line(run.report, "a run would stop (exit " + std::to_string(exit_code) + "), and so " +
                                     (run.check.options.write_keywords
                                          ? cp437_text(run.config.strip_dir_written) + "PELKO.DAT was not written"
                                          : std::string("no list was written to standard output")) +
                                     "; put right what is told above and ask again");
    return exit_code;
  }
  if (!run.check.options.write_keywords) {
    out(run, keyword_file_of(suggested));
    return exit_code;
  }
  write_keyword_file(run, keyword_file_of(suggested), suggested.count);
  // What was said of the old list's keywords holds no more: the new one is
  // of the fields the messages carry, none a reader needs.
  forget_keyword_lines(run.report);
  return check_exit_code(run);
}

void finish_check(RunState& run) {
  look_at_write_access(run);
  const CheckPlan& plan = run.check;
  if (plan.options.suggest) {
    // Only the file, ready to be redirected into PELKO.DAT (or written there),
    // once the check has ended; with no keyword to suggest nothing is
    // written, so that no PELKO.DAT is ever emptied.
    const StripList suggested = most_costly_fields(plan.reckoning.fields_seen);
    if (suggested.count == 0) {
      add_closing_line(run.report, "no field name to suggest as a keyword: nothing was written");
      return;
    }
    return;  // written once the check's exit status is known: write_suggested_keywords
  }
  if (plan.options.tsv) {
    if (plan.options.fields) out(run, field_table_tsv(plan.reckoning.fields_seen, utf8(run)));
    return;
  }
  std::string text = "Boards: header records, and those the selection rule chooses\n";
  for (std::size_t b = 0; b < plan.boards.size(); ++b) {
    const CheckPlan::Board& board = plan.boards[b];
    const bool internet = static_cast<int>(b) == run.config.internet_board;
    if (board.records == 0 && !internet) continue;
    text += "  Board " + right_aligned(b, 3) + " " + right_aligned(board.records, 10) + " records " +
            right_aligned(board.chosen, 10) + " chosen" +
            (internet           ? "  (INTERNET_BOARD_NUM)"
             : board.chosen > 0 ? "  (NEWS to ALL)"
                                : "") +
            "\n";
  }
  if (plan.options.fields) {
    const FieldTable& table = plan.reckoning.fields_seen;
    text += "Header fields of the " + figure(table.messages) +
            " messages a run would work on (chosen, not squeezed before, not too long): " + figure(table.header_bytes) +
            " bytes in their header blocks\n";
    text += field_table_text(table, kFieldRowsShown, utf8(run), blocks(run));
    text += "A run with " + shown_text(run.config.strip_dir_written, utf8(run)) + "PELKO.DAT as it is would remove " +
            grouped_number(run.totals.bytes_removed) + " bytes from " + figure(run.totals.squeezed) + " messages.\n";
    const StripList& suggested = plan.reckoning.suggested;
    if (suggested.count == 0) {
      text += "No field name to suggest as a keyword.\n";
    } else {
      text += "The " + std::to_string(suggested.count) +
              " field names whose lines take the most bytes, as a PELKO.DAT (save it with CR LF line ends, or"
              " write it with --write-keywords):\n";
      for (int i = 0; i < suggested.count; ++i) text += suggested.keywords[static_cast<std::size_t>(i)] + "\n";
      text += "A run with that PELKO.DAT would remove " + grouped_number(plan.reckoning.suggested_removed) +
              " bytes from " + figure(plan.reckoning.suggested_squeezed) + " messages.\n";
      text += "The suggestion rests on the header blocks of " + figure(table.messages) +
              (table.messages == 1 ? " message" : " messages") +
              (table.messages < kFewMessages ? ": too few to be a guide; ask again when more have come in.\n" : ".\n");
    }
  }
  text += warnings_heading(run) + warning_lines(run, 0);
  text += check_total_line(run.totals.chosen, run.totals.squeezed, run.totals.bytes_removed);
  // A check whose run would stop ends with why, not with a plan.
  if (const int code = check_exit_code(run); code != kExitNormal && code != kExitWarnings)
    text += "A run would stop (exit " + std::to_string(code) + ")" +
            (plan.run_would_end_why.empty() ? std::string(".") : ": " + shown_line(plan.run_would_end_why, utf8(run))) +
            "\n";
  out(run, text);
}

}  // namespace pelko
