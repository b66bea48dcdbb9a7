// pelko-check's own steps, around the pass that pelko makes: the
// configuration as it was read, a line for each chosen message (or, with
// --fields, the header fields of the messages a run would work on), the
// boards, and the totals. pelko-check writes nothing but standard output and
// standard error, and with --write-keywords PELKO.DAT and its backup.
#pragma once

#include <string_view>

#include "run/run_state.h"

namespace pelko {

// Takes pelko-check's options from the blank-separated words of
// `command_line`, wherever they stand: "--fields", "--suggest",
// "--format=tsv" or "--format tsv" (and "text"), "-h" or "--help",
// "--version"; after "--" every word is a name. The other words, joined by
// one blank, are the configuration's name, in *rest. Returns false, with
// *unknown set, for an option it does not know.
bool take_check_options(std::string_view command_line, CheckOptions* plan, std::string* rest, std::string* unknown);

// Each setting of the configuration, the DOS name of its file, the host path
// that name resolves to, and whether the file is there.
// REQUIRES: the configuration was read.
void show_configuration(RunState& run);

// The keywords as loaded, and what the start-up found worth a warning.
// REQUIRES: the strip list was loaded.
void show_keywords(RunState& run);

// Before the pass: with --format=tsv, the header row of the message lines.
void begin_message_lines(RunState& run);

// Counts a header record (not passed over) on its board; `chosen`: the
// selection rule chose it.
void count_record(RunState& run, bool chosen);

// What a run would do with the chosen message: a line, or (--fields) its
// header block counted into the table.
void check_message(RunState& run);

// With --fields (and neither --suggest nor --format=tsv): after the pass,
// what a run with the keywords it suggests would remove, reckoned over the
// header blocks of the texts the pass worked on.
void suggestion_pass(RunState& run);

// The boards, the field table and its suggestion, what the pass found to
// warn of, and the total line; with --suggest nothing (see below).
void finish_check(RunState& run);

// With --suggest or --write-keywords, once the check has come to
// `exit_code` and closed its files, when a run would go through (0 or 2):
// the suggested PELKO.DAT on standard output, or written into PELKO.DAT,
// the old list kept under a backup name of its own (PELKO.BAK, then
// PELKO.B01 to PELKO.B99); otherwise nothing is written, and a closing line
// says so. Returns the check's exit status: once a new list is written, the
// warnings of the old one's keywords no longer count.
int write_suggested_keywords(RunState& run, int exit_code);

// With --undo, after its pass: `account`, what an undo would do, and the
// messages it would leave alone, told on standard output too.
void show_undo_account(RunState& run, const std::string& account);

// pelko-check's exit code at its normal end: the code a run would end with
// when it can tell that a run would stop, kExitWarnings when there is a
// warning, 0 when a run would go through with nothing to warn of.
int check_exit_code(const RunState& run);

}  // namespace pelko
