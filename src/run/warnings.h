// The warnings that predict damage. pelko-check tells them before a run and
// a run tells them after it, in the same words, as closing lines:
//
//   keyword "received:" of .\PELKO.DAT drops no header line of the 2,994
//     messages a run works on; "Received:", in another letter case, begins
//     2,844 of their lines: keywords are compared with their letter case
//   keyword "D" of .\PELKO.DAT drops the Date: lines, which a reader needs
//   no header record lies on board 7 (INTERNET_BOARD_NUM): only NEWS-to-ALL
//     messages are chosen
//   .\MSG.BBS (/srv/tbbs/MSG.BBS) was not there: a run creates it empty; is
//     MSGTXT_PATH right?
//   .\MSG.BBS (/srv/tbbs/MSG.BBS) can only be read: a run stops at its first
//     rewrite, before it changes anything
//   MSGHDR_PATH "C:\B├äSE" names no directory: its bytes read as UTF-8
//     "C:\BÄSE", but PELKO reads .\PELKO.CFG in code page 437; saved in code
//     page 437 the name is the bytes 43 3A 5C 42 8E 53 45
//
// DOS names are shown as the glyphs of their code page 437 bytes.
#pragma once

#include <string>
#include <string_view>

#include "run/run_state.h"

namespace pelko {

// A DOS name (or any text of the system's) as the UTF-8 glyphs of its code
// page 437 bytes, control bytes as "?".
std::string shown_dos_name(std::string_view name);

// Keywords that drop lines of a field a reader needs.
// REQUIRES: the strip list was loaded.
void warn_of_reader_fields(RunState& run);

// After the pass: keywords that dropped nothing, and an Internet board with
// no header record on it.
void warn_after_pass(RunState& run);

// A file of the base that was not there when the run began (a run creates
// it empty); `key` is the setting that names its directory.
std::string missing_base_file_warning(const std::string& name, const std::string& host_path, std::string_view key);

// MSG.BBS, when it could be opened for reading only.
std::string read_only_base_warning(const File& text_file);

// How a directory setting's bytes beyond ASCII read: as UTF-8 when they are
// UTF-8 (PELKO looks the name up in that reading too), else as
// Windows-1252 (an editor's "ANSI"); and the same letters as code page 437
// bytes and as UTF-8 bytes, for the lines that say how to save the file.
struct NameReadings {
  bool beyond_ascii = false;
  bool utf8 = false;     // the bytes are UTF-8 (else they are read as Windows-1252)
  std::string as_cp437;  // the letters in code page 437 ("" when it has not all of them)
  std::string as_utf8;   // the letters in UTF-8
};
NameReadings name_readings(std::string_view dir_written);

// For a directory setting that names no directory in either reading PELKO
// looks for (its code page 437 bytes, their UTF-8 reading): why, when its
// bytes beyond ASCII look like another encoding; "" otherwise. Whether the
// file saved in code page 437 or as UTF-8 would name a directory that is
// there (`as_cp437_found`, `as_utf8_found`) says which way out the line tells.
std::string encoding_warning(std::string_view key, std::string_view dir_written, std::string_view config_name,
                             const NameReadings& readings, bool as_cp437_found, bool as_utf8_found);

}  // namespace pelko
