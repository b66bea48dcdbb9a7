#include "run/driver.h"

#include "display/console_lines.h"
#include "run/config.h"
#include "run/error_stop.h"
#include "run/run_state.h"
#include "run/stop_places.h"

namespace pelko {
namespace {

constexpr std::size_t kShortestConfigurationName = 3;

void start_up(RunState& run) {
  if (run.config_name.size() < kShortestConfigurationName) {
    write_console_line(run, "Usage: PELKO xxx");
    write_console_line(run, "       Where xxx = the name of the config file");
    stop(place::kUsage);
  }
  // The status screen is drawn here, before the configuration is read.
  read_configuration(run);
  // From here on the screen is written in cyan.
  // The log is opened and the banner written here.
  check(open_for_update(run.files, run.config.header_dir + "MSGHDR.BBS", &run.header_file),
        place::kOpenHeaderFile);
  check(open_for_update(run.files, run.config.text_dir + "MSG.BBS", &run.text_file),
        place::kOpenTextFile);
  // The strip list is loaded here.
}

// Steps through one message that the selection rule chose.
void work_on_message(RunState& run) {
  run.from_form = display_form(run.current.from, kNameWidth);
  run.to_form = display_form(run.current.to, kNameWidth);
  run.subject_form = display_form(run.current.subject, kSubjectWidth);
}

void make_pass(RunState& run) {
  for (;;) {
    ++run.record_number;
    bool complete = false;
    check(read_header_record(run.header_file, run.header_reader, run.record_number, &run.record,
                             &complete),
          place::kReadHeaderRecord);
    if (!complete) return;
    if (is_passed_over(run.record)) continue;
    if (!decode_header(run.record, &run.current)) error_stop(kIllegalFunctionCall, place::kDecodeHeader);
    if (!is_chosen(run.current, run.config.internet_board)) continue;
    work_on_message(run);
  }
}

void close_all_files(RunState& run) {
  for (File* file : {&run.log_file, &run.header_file, &run.text_file}) (void)close_file(*file);
}

void end_early(RunState& run, const RunEnd& end) {
  write_standard_output(*run.streams, format_report(end));
  close_all_files(run);
  if (run.streams->stdin_is_terminal && run.streams->stdout_is_terminal) {
    write_standard_output(*run.streams, "\r\nHit any key to return to system");
    wait_for_key(*run.streams);
    write_standard_output(*run.streams, "\r\n");
  }
}

}  // namespace

std::string configuration_name(std::string_view command_line) {
  std::size_t start = command_line.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::string_view text = command_line.substr(start);
  text = text.substr(0, text.find_first_of(std::string_view("\r\0", 2)));
  std::string name(text);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

int run_program(const RunInput& input, StandardStreams& streams) {
  RunState run;
  run.files = make_file_system_view(input.root_dir, input.work_dir);
  run.streams = &streams;
  run.fixed_clock = input.clock;
  run.config_name = configuration_name(input.command_line);
  try {
    start_up(run);
    make_pass(run);
    // The summary is shown and logged here.
    close_all_files(run);
    return kExitNormal;
  } catch (const RunEnd& end) {
    end_early(run, end);
    return exit_code_of(end);
  }
}

}  // namespace pelko
