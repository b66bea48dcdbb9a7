// The run log PELKO.LOG: a banner when the run starts, two lines for every
// rewritten message, three lines at the end. It is only ever appended to;
// every line ends with CR LF and no Ctrl-Z is written.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "run/run_state.h"

namespace pelko {

// Opens log_dir + "PELKO.LOG" for appending and holds it for the whole run,
// by the file system's locks and by its lock file. A log held by another
// run ends this one (70) before anything is written, with a closing line
// that says so. Then it reads where writing begins: at the first Ctrl-Z of
// the file's last 128 bytes, or else at its end.
void open_log(RunState& run);

// "PELKO v1.10 run on " date_text " at " time_text. It waits until the
// message base is open and held (run.log.banner_pending), so that a run that
// finds the base in use by another writes nothing at all. A torn end that a
// power cut left is cut off first, once the log is known to be no file of
// the base.
void write_banner(RunState& run);

// The same, returning what the write came to, for an early end that still
// owes the log its banner: where the log has not yet been told apart from
// the base, the banner goes behind whatever the log ends in.
[[nodiscard]] Status write_pending_banner(RunState& run);

// Writes log entries in one write: `entries`, each of them ending at its
// place in `ends` (a group's, rewritten while its journal holds them, or the
// one of a message rewritten without a journal). Returns what the write
// came to; when it failed, a part of an entry that reached the
// end of the file is cut off again, the whole entries before it stay (the
// journal puts their group back, and cuts them off, at the next run), and
// *log_whole tells whether the log is now without any part of an entry
// that did not reach it whole.
[[nodiscard]] Status write_log_entries(RunLog& log, std::string_view entries, std::span<const std::size_t> ends,
                                       bool* log_whole);

// The summary text, the line of the bytes (`byte_count` of them, and
// `bytes`: "removed", or an undo's "added") and an empty line.
void write_summary(RunLog& log, const std::string& summary, std::int64_t byte_count, std::string_view bytes);

// "Msg: 00123", as a message's entry begins.
std::string message_label(std::int32_t number);

// The two lines of an undo's entry for a message it put back, in the style
// of a run's: "Msg: 00012  Subj: ..." and "     Squeezed: #####  Put Back: #####".
std::string put_back_entry(std::int32_t number, const std::string& subject_form, std::uint64_t squeezed_size,
                           std::uint64_t put_back_size);

// The two lines of a message entry, CR LF included. Subject bytes below 0x20
// and 0x7F are written as "?", so a Subject cannot forge log lines or drive
// the terminal of whoever reads the log.
std::string message_entry(std::int32_t number, const std::string& subject_form, std::uint64_t old_size,
                          std::uint64_t new_size);

}  // namespace pelko
