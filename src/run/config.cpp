#include "run/config.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/host_commands.h"
#include "platform/terminal.h"
#include "platform/text_lines.h"
#include "platform/text_rules.h"
#include "run/console_output.h"
#include "run/number_reading.h"
#include "run/stop_places.h"

namespace pelko {
namespace {

constexpr std::string_view kHeaderKey = "MSGHDR_PATH";
constexpr std::string_view kTextKey = "MSGTXT_PATH";
constexpr std::string_view kStripKey = "KEYWORD_PATH";
constexpr std::string_view kLogKey = "LOGFILE_PATH";
constexpr std::string_view kBoardKey = "INTERNET_BOARD_NUM";
// This program's own: a line the five keys do not begin, which the reading
// of the five ignores.
constexpr std::string_view kKeepRunsKey = "UNDO_KEEP_RUNS";

// The value of `key` when the line begins with it and goes on behind it.
bool value_of(const std::string& line, std::string_view key, std::string* value) {
  if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0) return false;
  *value = line.substr(key.size());
  return true;
}

// The same for a directory key, keeping the value also as `written`.
bool directory_of(const std::string& line, const std::string& written_line, std::string_view key, std::string* value,
                  std::string* written) {
  if (!value_of(line, key, value)) return false;
  *written = written_line.substr(key.size());
  return true;
}

// Why the lines run together: a file with LF line ends reads as one line;
// one among CR LF lines that an editor ended with a LF alone reads as one
// with the line behind it. The command ends each LF with a CR before it,
// and changes no line that has one.
std::string lf_line_ends_words(const Configuration& c, const File& file) {
  const std::string convert = "(convert it with " + line_end_conversion_command(file.host_path) + ")";
  if (c.lines_with_lf == 1 && c.lines > 1)
    return "line " + std::to_string(c.first_line_with_lf) +
           " is ended by a LF with no CR before it, so it reads as one line with the line behind it; every line"
           " must end with CR LF " +
           convert;
  return "the file has LF line ends, so it reads as one line; it must have CR LF " + convert;
}

std::string range_failure(const Configuration& c, const File& file) {
  const std::string in = " in " + cp437_text(file.name) + " (" + file.host_path + ")";
  if (!c.board_given) {
    std::string line = "INTERNET_BOARD_NUM is missing" + in;
    if (c.lf_line_ends) line += ": " + lf_line_ends_words(c, file);
    return line;
  }
  return "INTERNET_BOARD_NUM \"" + c.board_text + "\"" + in + " reads as " + std::to_string(c.internet_board) +
         ", which is not a board number";
}

void normalise_directory(std::string& dir) {
  if (dir.empty() || dir.back() != '\\') dir += '\\';
}

// The edits (a letter put in, left out or changed) that make `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The key that `word`, the first word of a line no key begins, was meant to
// be: one it is a few letters off, or the beginning of ("" when none). A
// line such as a remark in words is close to none.
std::string_view near_key(std::string_view word) {
  for (std::string_view key : {kHeaderKey, kTextKey, kStripKey, kLogKey, kBoardKey, kKeepRunsKey}) {
    if (word == key) return {};  // the key with no value behind it
    const bool beginning = word.size() >= 8 && key.substr(0, word.size()) == word;
    if (beginning || (word.size() >= 6 && edit_distance(word, key) <= 2)) return key;
  }
  return {};
}

}  // namespace

void apply_configuration_line(std::string line, Configuration* config, int* number_error) {
  // A LF that no CR ends a line before stays in the line, whatever the line
  // is (a file with LF line ends reads as one line, often a comment).
  ++config->lines;
  if (line.find('\n') != std::string::npos) {
    config->lf_line_ends = true;
    if (config->lines_with_lf++ == 0) config->first_line_with_lf = config->lines;
  }
  trim_blanks(line);
  if (line.empty() || line.front() == ';') return;
  const std::string written = line;
  to_upper_case(line);
  std::string value;
  Configuration& c = *config;
  if (directory_of(line, written, kHeaderKey, &c.header_dir, &c.header_dir_written) ||
      directory_of(line, written, kTextKey, &c.text_dir, &c.text_dir_written) ||
      directory_of(line, written, kStripKey, &c.strip_dir, &c.strip_dir_written) ||
      directory_of(line, written, kLogKey, &c.log_dir, &c.log_dir_written))
    return;
  if (value_of(line, kKeepRunsKey, &value)) {
    trim_blanks(value);
    const bool digits =
        !value.empty() && value.size() <= 6 && value.find_first_not_of("0123456789") == std::string::npos;
    config->undo_keep_runs = digits ? static_cast<std::uint32_t>(std::stoul(value)) : 0;
    config->undo_keep_runs_text = digits && config->undo_keep_runs > 0 ? std::string() : value;
    return;
  }
  if (value_of(line, kBoardKey, &value)) {
    config->board_given = true;
    config->board_text = value;
    trim_blanks(config->board_text);
    NumberReading number = read_number(value);
    if (number.error != 0) {
      *number_error = number.error;
      return;
    }
    config->internet_board = number.value;
    return;
  }
  if (const std::string_view key = near_key(std::string_view(line).substr(0, line.find_first_of(" \t"))); !key.empty())
    config->near_keys.emplace_back(written, key);
}

void read_configuration(RunState& run) {
  File file;
  stop_on_status(open_for_reading(run.file_system, run.config_name_written, &file), place::kOpenConfiguration,
                 "opening", file);
  TextLineReader reader = make_text_line_reader(file);
  std::string line;
  bool has_line = false;
  bool first_line = true;
  for (;;) {
    stop_on_status(read_text_line(reader, &line, &has_line), place::kReadConfiguration, "reading", file);
    if (!has_line) break;
    // A mark that an editor put in front can never begin a key: read past.
    if (first_line) {
      const ByteOrderMark mark = take_byte_order_mark(&line);
      run.config.byte_order_mark = mark == ByteOrderMark::kUtf8;
      run.config.utf16 = mark == ByteOrderMark::kUtf16;
    }
    first_line = false;
    int number_error = 0;
    apply_configuration_line(line, &run.config, &number_error);
    if (number_error != 0)
      error_stop(number_error, place::kBoardNumber,
                 "INTERNET_BOARD_NUM \"" + run.config.board_text + "\" in " + cp437_text(file.name) + " (" +
                     file.host_path + ") " +
                     (number_error == kOverflow ? "does not fit a 16-bit number" : "has a wrong type mark"));
  }
  run.config.utf16 |= looks_like_utf16(reader);
  stop_on_status(close_file(file), place::kCloseConfiguration, "closing", file);
  run.config.host_path = file.host_path;

  Configuration& c = run.config;
  for (std::string* dir : {&c.text_dir, &c.header_dir, &c.strip_dir, &c.log_dir, &c.text_dir_written,
                           &c.header_dir_written, &c.strip_dir_written, &c.log_dir_written})
    trim_leading_blanks(*dir);
  if (c.internet_board < 1 || c.internet_board > 63) {
    write_console_line(run, "Internet_Board_Num should have a range of 1 to 63");
    stop(place::kBoardRange, range_failure(c, file));
  }
  // Read as one line, the settings behind the first are lost: a run would
  // open its files in the root directory.
  if (c.lf_line_ends)
    stop(place::kConfigurationLineEnds,
         cp437_text(file.name) + " (" + file.host_path + "): " + lf_line_ends_words(c, file) + "; nothing was done");
  for (std::string* dir : {&c.text_dir, &c.header_dir, &c.strip_dir, &c.log_dir, &c.text_dir_written,
                           &c.header_dir_written, &c.strip_dir_written, &c.log_dir_written})
    normalise_directory(*dir);
  if (!c.undo_keep_runs_text.empty())
    add_closing_line(run.report, cp437_text(file.name) + " (" + file.host_path + "): UNDO_KEEP_RUNS \"" +
                                     printable_subject(c.undo_keep_runs_text) +
                                     "\" is no number of runs (1 or more): the undo archive keeps every run");
  for (const auto& [written, key] : c.near_keys)
    add_closing_line(run.report, cp437_text(file.name) + " (" + file.host_path + "): the line \"" +
                                     printable_subject(cp437_text(written)) + "\" is no setting PELKO knows, and was" +
                                     " left out: is " + std::string(key) + " meant?");
  if (c.byte_order_mark)
    add_note(run.report, cp437_text(file.name) + " (" + file.host_path +
                             ") begins with a UTF-8 byte-order mark (EF BB BF), which was read past");
  if (c.utf16)
    add_closing_line(run.report,
                     cp437_text(file.name) + " (" + file.host_path +
                         ") is in UTF-16: it was read with the NULs of its letters dropped, which keeps names"
                         " in ASCII only; save it in code page 437 (convert it with " +
                         text_conversion_command(file.host_path) + ")");
}

}  // namespace pelko
