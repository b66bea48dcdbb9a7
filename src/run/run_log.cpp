#include "run/run_log.h"

#include <algorithm>
#include <cstring>

#include "display/picture.h"
#include "display/program_name.h"
#include "platform/terminal.h"
#include "platform/text_rules.h"
#include "run/console_output.h"
#include "run/file_holds.h"
#include "run/lock_file.h"
#include "run/stop_places.h"
#include "squeeze/rewrite_journal.h"

namespace pelko {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kCtrlZ = 0x1A;
constexpr std::uint64_t kCtrlZScan = 128;  // how far back from the end a Ctrl-Z is looked for

void append(RunLog& log, const std::string& lines, const StopPlace& where) {
  stop_on_status(write_at(log.file, log.position, lines.data(), lines.size()), where, "writing to", log.file);
  log.position += lines.size();
}

std::string pictured(std::string_view picture, std::initializer_list<std::int64_t> values) {
  std::string text;
  (void)format_picture(picture, values, &text);  // the log's pictures all have fields
  return text;
}

// The banners a run and an undo write, as shapes in which "~" stands for a
// character of a date or a time.
const std::string& run_banner_shape() {
  static const std::string shape = std::string(kProgramTitle) + " run on ~~~~~~~~~~~ at ~~~~~~~~";
  return shape;
}
const std::string& undo_banner_shape() {
  static const std::string shape =
      std::string(kProgramTitle) + " undo on ~~~~~~~~~~~ at ~~~~~~~~ (of the run on ~~~~~~~~~~~ at ~~~~~~~~)";
  return shape;
}

bool fits_shape_char(char c, char shape) {
  if (shape != '~') return c == shape;
  return c == ' ' || c == ':' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether `part` stands at `at` of `shape`, as far as it reaches.
bool fits_shape(std::string_view part, std::string_view shape, std::size_t at) {
  if (at + part.size() > shape.size()) return false;
  for (std::size_t i = 0; i < part.size(); ++i)
    if (!fits_shape_char(part[i], shape[at + i])) return false;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `line` begins `head`, a count, then `tail` ("Processed 12 Messages").
bool begins_counted_line(std::string_view line, std::string_view head, std::string_view tail) {
  if (line.size() <= head.size()) return head.starts_with(line);
  if (!line.starts_with(head)) return false;
  line.remove_prefix(head.size());
  const std::size_t digits =
      static_cast<std::size_t>(std::find_if_not(line.begin(), line.end(), is_digit) - line.begin());
  return digits == line.size() || (digits > 0 && tail.starts_with(line.substr(digits)));
}

// Whether `line` begins the line of the bytes, the picture
// "##,###,### bytes removed" (or "added") filled: blanks, then digits with
// their commas where the picture has them.
bool begins_bytes_line(std::string_view line) {
  constexpr std::string_view kField = "##,###,###";
  bool digits = false;
  for (std::size_t i = 0; i < std::min(line.size(), kField.size()); ++i) {
    const char c = line[i];
    if (!digits && c == ' ') continue;
    if (kField[i] == ',' ? c != ',' || !digits : !is_digit(c)) return false;
    digits = true;
  }
  if (line.size() <= kField.size()) return true;
  if (!digits) return false;
  const std::string_view rest = line.substr(kField.size());
  return std::string_view(" bytes removed").starts_with(rest) || std::string_view(" bytes added").starts_with(rest);
}

// Whether `line` is the beginning of a banner or a summary line, the lines
// a run writes outside a group's journal, as far as a torn write left it:
// "PELKO v1.10 run on  5-Mar-1998 at  9:0", "Processed 12 Mess",
// "Put back 3", "    7,885 bytes rem". The line of the bytes only right
// behind its summary line (`previous`). A line of the sysop's own that
// begins as one of them but goes on otherwise is none of them.
bool is_part_of_a_run_line(std::string_view line, std::string_view previous) {
  if (line.ends_with('\r')) line.remove_suffix(1);  // its CR reached the disk, its LF did not
  if (fits_shape(line, run_banner_shape(), 0) || fits_shape(line, undo_banner_shape(), 0)) return true;
  if (begins_counted_line(line, "Processed ", " Messages") || begins_counted_line(line, "Put back ", " Messages"))
    return true;
  const bool after_summary = begins_counted_line(previous, "Processed ", " Messages") ||
                             begins_counted_line(previous, "Put back ", " Messages");
  return after_summary && begins_bytes_line(line);
}

// Whether `line`, which followed NULs that a power cut left, is the end of
// a line a run writes outside a group's journal: what reached the disk of
// the same write behind the sectors that did not.
bool is_end_of_a_run_line(std::string_view line) {
  if (line.empty()) return true;
  for (const std::string* shape : {&run_banner_shape(), &undo_banner_shape()})
    if (line.size() <= shape->size() && fits_shape(line, *shape, shape->size() - line.size())) return true;
  for (std::string_view end : {" Messages", " bytes removed", " bytes added"}) {
    if (end.ends_with(line)) return true;
    if (!line.ends_with(end)) continue;
    const std::string_view front = line.substr(0, line.size() - end.size());
    const std::size_t count = front.find_last_not_of("0123456789,");
    if (count == std::string_view::npos) return true;
    const std::string_view head = front.substr(0, count + 1);
    if (head.find_first_not_of(' ') == std::string_view::npos || std::string_view("Processed ").ends_with(head) ||
        std::string_view("Put back ").ends_with(head))
      return true;
  }
  return false;
}

// Whether the bytes of `tail` from `first_nul` on are what a power cut
// leaves of a run's last write: NULs up to the end of their sector (or of
// the file), and behind them nothing but the ends of lines a run writes. A
// NUL inside a line of text (a log in UTF-16), or a line of the sysop's own
// behind NULs, is no torn end. `at` is where `tail` lies in the log.
bool is_torn_after(std::string_view tail, std::size_t first_nul, std::uint64_t at) {
  const std::uint64_t sector_end = ((at + first_nul) / kSectorSize + 1) * kSectorSize;
  const std::size_t run_end = static_cast<std::size_t>(std::min<std::uint64_t>(sector_end - at, tail.size()));
  if (tail.find_first_not_of('\0', first_nul) < run_end) return false;
  std::string_view rest = tail.substr(run_end);
  while (!rest.empty()) {
    rest.remove_prefix(std::min(rest.find_first_not_of('\0'), rest.size()));
    const std::size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    if (const std::size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
    if (end == std::string_view::npos && line.size() == rest.size()) {
      // The last part, with no line end: any part of a run's line.
      constexpr std::size_t kLongestRunLine = 84;
      return line.size() <= kLongestRunLine && line.find_first_of("\r\n") == std::string_view::npos;
    }
    if (!is_end_of_a_run_line(line)) return false;
    rest.remove_prefix(line.size());
    if (rest.starts_with("\r\n")) rest.remove_prefix(2);
  }
  return true;
}

// Whether `line`, which begins at `at` in the log, is the beginning of a
// banner or summary line whose first sector kept what it held before (the
// bytes of a log cut back and written again): its part from the next
// sector on is that line's from the same place.
bool is_torn_run_line(std::string_view line, std::uint64_t at) {
  const std::uint64_t k = (at / kSectorSize + 1) * kSectorSize - at;
  if (k >= line.size()) return false;
  const std::string_view rest = line.substr(static_cast<std::size_t>(k));
  for (std::string_view start : {kProgramTitle, std::string_view("Processed "), std::string_view("Put back ")}) {
    if (k >= start.size()) continue;
    const std::size_t n = std::min(rest.size(), start.size() - static_cast<std::size_t>(k));
    if (rest.substr(0, n) == start.substr(static_cast<std::size_t>(k), n)) return true;
  }
  return false;
}

// What a repair of the log's end came to: its failure, and what was being
// done when it failed.
struct LogRepair {
  Status status;
  std::string_view doing;
};

// A log whose last line has no line end, where that line is the beginning
// of one a run writes: the file's size reached the disk from one write and
// its data from another (a power cut in a run's last lines, or in the cut
// of a torn end). The part of the line is cut off; anything else (a line
// of the sysop's own) is left as it is. `tail` holds the log's last bytes,
// up to its *size, which is the log's size after it.
LogRepair cut_torn_line(RunState& run, const std::string& tail, std::uint64_t* size) {
  if (tail.empty() || tail.back() == '\n') return {};
  const std::size_t last_line_end = tail.rfind('\n');
  const std::size_t line_start = last_line_end == std::string::npos ? 0 : last_line_end + 1;
  const std::string_view line = std::string_view(tail).substr(line_start);
  // The line before it, without its line end ("" at the start of what is looked at).
  std::string_view previous = std::string_view(tail).substr(0, line_start);
  if (previous.ends_with('\n')) previous.remove_suffix(1);
  if (previous.ends_with('\r')) previous.remove_suffix(1);
  previous = previous.substr(previous.rfind('\n') + 1);  // (npos + 1 is 0)
  const bool whole_line_seen = last_line_end != std::string::npos || tail.size() == *size;
  if (!whole_line_seen || (!is_part_of_a_run_line(line, previous) && !is_torn_run_line(line, *size - line.size())))
    return {};
  const std::uint64_t end = *size - line.size();
  if (Status cut = truncate_file(run.log.file, end); !cut.ok()) return {cut, "cutting"};
  *size = end;
  add_closing_line(run.report, cp437_text(run.log.file.name) + " (" + run.log.file.host_path +
                                   ") ended in a part of a line, where a power cut left a run's last write half on the"
                                   " disk: its " +
                                   std::to_string(line.size()) + " bytes were cut off");
  return {};
}

// NUL bytes near the log's end are what a power cut leaves where the file
// grew and some of its last sectors never reached the disk: no run writes
// them. Before the run's banner (a group's entries are put right before
// this) the torn end is cut off, from the line that holds the first NUL on,
// so that the log stays whole lines of text; a part of a line alone is
// ended instead. A message entry or a banner behind a NUL is never cut: a
// later write made it, so the NULs are no torn end of the last one (a run
// that stopped before it knew the log apart from the base wrote its banner
// behind them), and the log is left as it is. *size is the log's size,
// before and after.
LogRepair cut_torn_end(RunState& run, std::uint64_t* size) {
  constexpr std::uint64_t kLook = 8192;  // far more than a run writes between two flushes of the log
  const std::uint64_t from = *size > kLook ? *size - kLook : 0;
  std::string tail(static_cast<std::size_t>(*size - from), '\0');
  std::size_t got = 0;
  if (Status read = read_at(run.log.file, from, tail.data(), tail.size(), &got); !read.ok()) return {read, "reading"};
  if (got != tail.size()) return {};  // shorter than it was a moment ago: left as it is
  const std::size_t first_nul = tail.find('\0');
  if (first_nul == std::string::npos) return cut_torn_line(run, tail, size);
  if (tail.find("Msg: ", first_nul) != std::string::npos || tail.find(kProgramTitle, first_nul) != std::string::npos)
    return {};
  if (!is_torn_after(tail, first_nul, from)) return {};
  const std::size_t last_line_end = tail.rfind('\n', first_nul);
  const bool line_open = last_line_end == std::string::npos && from > 0;
  const std::uint64_t end =
      from + (last_line_end == std::string::npos ? (line_open ? first_nul : 0) : last_line_end + 1);
  const std::uint64_t nuls = static_cast<std::uint64_t>(std::count(tail.begin(), tail.end(), '\0'));
  if (Status cut = truncate_file(run.log.file, end); !cut.ok()) return {cut, "cutting"};
  std::string told = " the " + std::to_string(*size - end) + " bytes from the line that holds the first were cut off";
  const std::uint64_t old_size = *size;
  *size = end;
  if (line_open) {
    if (Status ended = write_at(run.log.file, end, kLineEnd.data(), kLineEnd.size()); !ended.ok())
      return {ended, "writing to"};
    *size += kLineEnd.size();
    told = " the " + std::to_string(old_size - end) + " bytes from the first were cut off, and the line ended";
  }
  add_closing_line(run.report, cp437_text(run.log.file.name) + " (" + run.log.file.host_path +
                                   ") ended in a part with " + std::to_string(nuls) +
                                   " NUL bytes, where a power cut left sectors that never reached the disk:" + told);
  return {};
}

// The torn end cut off before the banner, where the banner goes at the
// log's end and the log is known to be no file of the base (a log that
// leads to one of them is never cut).
LogRepair cut_torn_end_before_banner(RunState& run) {
  RunLog& log = run.log;
  if (!log.apart_from_base || !log.file.can_read) return {};
  std::uint64_t size = 0;
  if (Status sized = file_size(log.file, &size); !sized.ok()) return {sized, "reading"};
  if (log.position != size || size == 0) return {};
  const LogRepair repaired = cut_torn_end(run, &size);
  if (repaired.status.ok()) log.position = size;
  return repaired;
}

// "Msg: " and the number's last five digits, zeros in front.
constexpr std::size_t kMessageLabelSize = 10;

void append_message_label(std::int32_t number, std::string* out) {
  const std::string digits = std::to_string(number);
  *out += "Msg: ";
  if (digits.size() < 5) out->append(5 - digits.size(), '0');
  out->append(digits, digits.size() > 5 ? digits.size() - 5 : 0);
}

// A message's two entry lines: "Msg: 00123  Subj: ..." and its sizes in
// `sizes`, a picture of two fields.
// (Made in one string: a run makes one for each message it rewrites.)
std::string entry_lines(std::int32_t number, const std::string& subject_form, std::string_view sizes,
                        std::uint64_t first, std::uint64_t second) {
  std::string entry;
  constexpr std::string_view kSubject = "  Subj: ";
  entry.reserve(kMessageLabelSize + kSubject.size() + subject_form.size() + sizes.size() + 2 * kLineEnd.size());
  append_message_label(number, &entry);
  entry += kSubject;
  const std::size_t subject_at = entry.size();
  entry += subject_form;
  make_printable(entry, subject_at);
  entry += kLineEnd;
  entry += pictured(sizes, {static_cast<std::int64_t>(first), static_cast<std::int64_t>(second)});
  entry += kLineEnd;
  return entry;
}

// Where writing begins: at the first Ctrl-Z of the file's last 128 bytes,
// or else at its end.
void find_log_position(RunLog& log) {
  std::uint64_t size = 0;
  stop_on_status(file_size(log.file, &size), place::kReadLogTail, "reading", log.file);
  log.position = size;
  if (size == 0 || !log.file.can_read) return;
  const std::uint64_t from = size > kCtrlZScan ? size - kCtrlZScan : 0;
  char tail[kCtrlZScan];
  std::size_t got = 0;
  stop_on_status(read_at(log.file, from, tail, static_cast<std::size_t>(size - from), &got), place::kReadLogTail,
                 "reading", log.file);
  if (const void* z = std::memchr(tail, kCtrlZ, got))
    log.position = from + static_cast<std::uint64_t>(static_cast<const char*>(z) - tail);
}

}  // namespace

void open_log(RunState& run) {
  const std::string name = run.config.log_dir_written + "PELKO.LOG";
  stop_on_status(open_for_appending(run.file_system, name, &run.log.file), place::kOpenLog, "opening", run.log.file);
  hold_or_stop(run, run.log.file, HoldMode::kExclusive, place::kOpenLog);
  stop_on_status(file_identity(run.log.file, &run.log.identity), place::kOpenLog, "opening", run.log.file);
  // Its lock file lies beside this name: a run that reaches the log by
  // another would not see it.
  if (run.log.identity.names > 1)
    add_closing_line(run.report, cp437_text(run.log.file.name) + " (" + run.log.file.host_path + ") has " +
                                     std::to_string(run.log.identity.names) +
                                     " names (hard links): runs of bases that write it by another of them are not kept"
                                     " apart from this one; keep one name, or symbolic links to it");
  // A log this run created is in its directory for good before anything
  // that relies on it (a group's journal names its length) reaches the disk.
  if (run.log.file.created) stop_on_status(sync_directory_of(run.log.file), place::kOpenLog, "creating", run.log.file);
  // No other run writes it from here on: where this run's banner goes is
  // known before any line can be written, whatever stops the run.
  take_log_lock_file(run);
  find_log_position(run.log);
  run.log.banner_pending = true;
}

namespace {

// The banner line, at the log's position.
Status write_banner_line(RunState& run) {
  const std::string banner = std::string(kProgramTitle) + (run.undo_banner ? " undo on " : " run on ") + run.date_text +
                             " at " + run.time_text + run.banner_note + std::string(kLineEnd);
  if (Status written = write_at(run.log.file, run.log.position, banner.data(), banner.size()); !written.ok())
    return written;
  run.log.banner_at = run.log.position;
  run.log.banner_sum = check_sum(banner);
  run.log.position += banner.size();
  run.log.banner_pending = false;
  return {};
}

}  // namespace

Status write_pending_banner(RunState& run) {
  if (!run.log.banner_pending) return {};
  if (const LogRepair repaired = cut_torn_end_before_banner(run); !repaired.status.ok()) return repaired.status;
  return write_banner_line(run);
}

void write_banner(RunState& run) {
  // A group that a stopped run left is put back by now.
  const LogRepair repaired = cut_torn_end_before_banner(run);
  stop_on_status(repaired.status, place::kReadLogTail, repaired.doing, run.log.file);
  stop_on_status(write_banner_line(run), place::kWriteBanner, "writing to", run.log.file);
}

std::string message_label(std::int32_t number) {
  std::string label;
  append_message_label(number, &label);
  return label;
}

std::string message_entry(std::int32_t number, const std::string& subject_form, std::uint64_t old_size,
                          std::uint64_t new_size) {
  return entry_lines(number, subject_form, "     Old Size: #####  New Size: #####", old_size, new_size);
}

std::string put_back_entry(std::int32_t number, const std::string& subject_form, std::uint64_t squeezed_size,
                           std::uint64_t put_back_size) {
  return entry_lines(number, subject_form, "     Squeezed: #####  Put Back: #####", squeezed_size, put_back_size);
}

Status write_log_entries(RunLog& log, std::string_view entries, std::span<const std::size_t> ends, bool* log_whole) {
  std::size_t written = 0;
  Status failed = write_at(log.file, log.position, entries.data(), entries.size(), &written);
  *log_whole = true;
  if (failed.ok()) {
    log.position += entries.size();
    return {};
  }
  // The whole entries are those that end within what was written.
  const auto past = std::upper_bound(ends.begin(), ends.end(), written);
  const std::size_t whole = past == ends.begin() ? 0 : *(past - 1);
  std::uint64_t size = 0;
  if (written > whole)
    *log_whole = file_size(log.file, &size).ok() && size == log.position + written &&
                 truncate_file(log.file, log.position + whole).ok();
  log.position += whole;
  return failed;
}

void write_summary(RunLog& log, const std::string& summary, std::int64_t byte_count, std::string_view bytes) {
  std::string lines = summary;
  lines += kLineEnd;
  lines += pictured("##,###,### bytes " + std::string(bytes), {byte_count});
  lines += kLineEnd;
  lines += kLineEnd;
  append(log, lines, place::kWriteSummary);
}

}  // namespace pelko
