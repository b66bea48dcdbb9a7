/*
 * Turns a command line into one run of either program and its exit code. The command line is first
 * searched for options; a refused option, a help request or a version request is answered at once,
 * before the run is set up. Otherwise a single RunState is filled from the input and handed to one
 * of four runs: squeeze, undo, check or check of an undo. A run finishes by returning its exit
 * code or by throwing RunEnd, and on both ways the closing lines are written before the final
 * screen is copied out.
 */
#include "programs/driver.h"

#include <string>

#include "check/check_pass.h"
#include "check/check_run.h"
#include "display/program_name.h"
#include "pelko/squeeze_run.h"
#include "platform/host_commands.h"
#include "platform/terminal.h"
#include "platform/text_rules.h"
#include "run/console_output.h"
#include "run/error_stop.h"
#include "run/run_end.h"
#include "run/run_state.h"
#include "undo/undo_run.h"

namespace pelko {

// The text ends with a line feed, because it is written as it stands, both as the answer to a help
// request and after the message about an unknown option.
std::string usage_text(bool check_only) {
  if (check_only)
    return "Usage: pelko-check [--fields | --suggest | --write-keywords | --undo] [--format=tsv] CONFIG\n"
           "Tells what pelko would do with each chosen message of the TBBS message base that\n"
           "the configuration file CONFIG names, and writes nothing (but --write-keywords).\n"
           "\n"
           "  --fields        the header fields that take the most bytes, and the seven\n"
           "                  keywords that would save the most, instead of a line a message\n"
           "  --suggest       only those keywords, as a PELKO.DAT, on standard output\n"
           "  --write-keywords  those keywords written into PELKO.DAT itself, the old list\n"
           "                  kept as PELKO.BAK (later ones as PELKO.B01 to PELKO.B99);\n"
           "                  nothing is written when there are none or a run would stop\n"
           "  --format=tsv    tab-separated values with a header row, for scripts (also\n"
           "                  --format tsv)\n"
           "  --undo          what pelko --undo would put back, and what it would leave\n"
           "  --health        every damaged record of the message base named (with\n"
           "                  --format=tsv: a row for each, and nothing else)\n"
           "  -h, --help      show this and end\n"
           "  --version       show the version and end\n"
           "\n"
           "See " +
           manual_of("pelko-check") + ".\n";
  return "Usage: pelko [--undo] CONFIG\n"
         "Squeezes the headers of the Internet messages of the TBBS message base that the\n"
         "configuration file CONFIG names, in place, and appends its record to PELKO.LOG.\n"
         "CONFIG sets MSGHDR_PATH, MSGTXT_PATH, KEYWORD_PATH, LOGFILE_PATH and\n"
         "INTERNET_BOARD_NUM, and may set UNDO_KEEP_RUNS (the undo archive keeps the last\n"
         "so many runs).\n"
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
  // The length 2 is needed: without it the view would end at the NUL and only CR would be looked
  // for.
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
  // Case is kept, so only lower-case options match; "--HELP" is taken as a configuration name.
  const std::string asked = configuration_name(input.command_line, /*keep_case=*/true);
  bool undo = false;
  // The seventh character must be a blank or absent, so "--undo my.cfg" leaves " my.cfg" as the
  // command line, while "--undone.cfg" stays a name.
  if (!input.check_only && asked.rfind("--undo", 0) == 0 && (asked.size() == 6 || asked[6] == ' ')) {
    undo = true;
    command_line = asked.substr(6);
  }
  if (input.check_only) {
    std::string unknown;
    if (!take_check_options(input.command_line, &run.check.options, &command_line, &unknown)) {
      // The option is echoed from the command line, so its control bytes are replaced first.
      write_standard_error(streams, program + ": " + printable_subject(unknown) + " is not an option of " + program +
                                        "\n" + usage_text(true));
      return kExitStop;
    }
  }
  if (input.check_only ? run.check.options.help : asked == "--help") {
    // Redirected output may still be held in pending_out on return; the caller must flush it
    // before the process ends.
    write_standard_output(streams, usage_text(input.check_only));
    return kExitNormal;
  }
  if (input.check_only ? run.check.options.version : asked == "--version") {
    write_standard_output(streams, program + " " + std::string(kVersion) + "\n");
    return kExitNormal;
  }
  run.file_system = make_file_system_view(input.root_dir, input.work_dir);
  run.streams = &streams;
  run.fixed_clock = input.clock;
  run.report.program = input.check_only ? "pelko-check" : "pelko";
  run.commit.journal_off = input.journal_off;
  run.archive.off = input.archive_off;
  // Zero keeps the limit that RunState starts with.
  if (input.group_limit != 0) run.commit.limit = input.group_limit;
  run.config_name = configuration_name(command_line);
  run.config_name_written = configuration_name(command_line, /*keep_case=*/true);
  try {
    const int exit_code = input.check_only ? (run.check.options.undo ? check_undo_run(run) : check_run(run))
                          : undo           ? undo_run(run)
                                           : squeeze_run(run);
    write_closing_lines(run);
    // The run's console dies with this function, so the caller gets a copy; the early returns
    // above leave *final_screen untouched.
    if (final_screen) *final_screen = run.screen.console;
    return exit_code;
  } catch (const RunEnd& end) {
    // Only pelko may wait for a key here; pelko-check ends without one.
    end_early(run, end, /*key_wait=*/!input.check_only);
    write_closing_lines(run);
    if (final_screen) *final_screen = run.screen.console;
    return exit_code_of(end);
  }
}

}  // namespace pelko
