#include "run/config.h"

#include <string_view>

#include "display/console_output.h"
#include "platform/text_lines.h"
#include "run/number_reading.h"
#include "run/stop_places.h"
#include "run/text_rules.h"

namespace pelko {
namespace {

constexpr std::string_view kHeaderKey = "MSGHDR_PATH";
constexpr std::string_view kTextKey = "MSGTXT_PATH";
constexpr std::string_view kStripKey = "KEYWORD_PATH";
constexpr std::string_view kLogKey = "LOGFILE_PATH";
constexpr std::string_view kBoardKey = "INTERNET_BOARD_NUM";

// The value of `key` when the line begins with it and goes on behind it.
bool value_of(const std::string& line, std::string_view key, std::string* value) {
  if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0) return false;
  *value = line.substr(key.size());
  return true;
}

void normalise_directory(std::string& dir) {
  if (dir.empty() || dir.back() != '\\') dir += '\\';
}

}  // namespace

void apply_configuration_line(std::string line, Configuration* config, int* number_error) {
  trim_blanks(line);
  if (line.empty() || line.front() == ';') return;
  to_upper_case(line);
  std::string value;
  if (value_of(line, kHeaderKey, &config->header_dir) || value_of(line, kTextKey, &config->text_dir) ||
      value_of(line, kStripKey, &config->strip_dir) || value_of(line, kLogKey, &config->log_dir))
    return;
  if (value_of(line, kBoardKey, &value)) {
    NumberReading number = read_number(value);
    if (number.error != 0) {
      *number_error = number.error;
      return;
    }
    config->internet_board = number.value;
  }
}

void read_configuration(RunState& run) {
  File file;
  stop_on_error(open_for_reading(run.files, run.config_name, &file), place::kOpenConfiguration);
  TextLineReader reader = make_text_line_reader(file);
  std::string line;
  bool has_line = false;
  for (;;) {
    stop_on_error(read_text_line(reader, &line, &has_line), place::kReadConfiguration);
    if (!has_line) break;
    int number_error = 0;
    apply_configuration_line(line, &run.config, &number_error);
    stop_on_error(number_error, place::kBoardNumber);
  }
  stop_on_error(close_file(file), place::kCloseConfiguration);

  Configuration& c = run.config;
  for (std::string* dir : {&c.text_dir, &c.header_dir, &c.strip_dir, &c.log_dir}) trim_leading_blanks(*dir);
  if (c.internet_board < 1 || c.internet_board > 63) {
    write_console_line(run, "Internet_Board_Num should have a range of 1 to 63");
    stop(place::kBoardRange);
  }
  for (std::string* dir : {&c.text_dir, &c.header_dir, &c.strip_dir, &c.log_dir})
    normalise_directory(*dir);
}

}  // namespace pelko
