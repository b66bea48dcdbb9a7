// The run state: everything one run knows, owned by the driver and passed to
// the operations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_name.h"
#include "platform/file.h"
#include "platform/streams.h"
#include "platform/terminal.h"
#include "run/commit_state.h"
#include "squeeze/field_table.h"
#include "squeeze/header_record.h"
#include "squeeze/header_squeeze.h"
#include "squeeze/line_table.h"
#include "squeeze/rewrite_journal.h"
#include "squeeze/strip_list.h"
#include "squeeze/text_rewrite.h"
#include "squeeze/undo_archive.h"
#include "store/header_file.h"
#include "store/text_reader.h"

namespace pelko {

// The five settings of the configuration file.
struct Configuration {
  std::string header_dir;           // MSGHDR_PATH, upper case, ends with "\" once read
  std::string text_dir;             // MSGTXT_PATH
  std::string strip_dir;            // KEYWORD_PATH
  std::string log_dir;              // LOGFILE_PATH
  std::int16_t internet_board = 0;  // INTERNET_BOARD_NUM, 1..63 once read

  // The four directories as the file writes them, letter case kept: the
  // files are opened by these, so that a name part is looked up first as it
  // is written.
  std::string header_dir_written, text_dir_written, strip_dir_written, log_dir_written;

  // What the reading saw, for the lines that tell a sysop why a run stopped.
  std::string host_path;         // the configuration file's own
  std::string board_text;        // the value of the last INTERNET_BOARD_NUM line, blanks trimmed
  bool board_given = false;      // there was such a line
  bool lf_line_ends = false;     // a line holds a LF: the file was written with LF line ends
  int lines = 0;                 // the lines read (each ended by its CR, or by the file's end)
  int lines_with_lf = 0;         // of them, those that hold a LF
  int first_line_with_lf = 0;    // the first of those (counted from 1)
  bool byte_order_mark = false;  // the file begins with a UTF-8 byte-order mark (read past)
  bool utf16 = false;            // the file begins with a UTF-16 byte-order mark (read past)

  // UNDO_KEEP_RUNS, a line of this program's own: the undo archive keeps
  // the last so many runs (0: every run).
  std::uint32_t undo_keep_runs = 0;
  std::string undo_keep_runs_text;  // its value, when it is no number of runs (0 included)

  // Lines whose first word is no key but is close to one (a key misspelt,
  // such as UNDO_KEEP_RUN): the line as written, and the key it is close to.
  std::vector<std::pair<std::string, std::string_view>> near_keys;
};

// Where the first pass of pelko-check --fields found a header block: the
// text it worked on, its size (its NUL included), and the bytes of its
// header block and that block's empty line (0: the text is squeezed whole,
// having no empty line, or lines near the line table's size).
struct HeaderBlockPlace {
  std::uint32_t text_offset = 0;    // below kFirstBadTextOffset
  std::uint16_t old_size : 15 = 0;  // no more than kLongestText
  std::uint16_t nul_ended : 1 = 1;  // 0: the text runs to the end of the file
  std::uint16_t block_end = 0;
};

// What pelko-check was asked for.
struct CheckOptions {
  bool fields = false;          // --fields: the table of header fields instead of a line per message
  bool tsv = false;             // --format=tsv: tab-separated values with a header row, for scripts
  bool suggest = false;         // --suggest: only the suggested PELKO.DAT, with CR LF line ends
  bool write_keywords = false;  // --write-keywords: the suggested list written into PELKO.DAT itself
  bool undo = false;            // --undo: what pelko --undo would put back
  bool health = false;          // --health: every damaged record of the base named (with tsv: only those)
  bool help = false, version = false;
};

// pelko-check --fields' reckoning: the fields the texts hold, and what a
// run with the keywords it suggests would remove.
struct FieldsReckoning {
  FieldTable fields_seen;    // over the texts a run would work on
  bool second_pass = false;  // the pass again, with the suggested keywords
  // The header blocks of the messages the first pass worked on: the second
  // pass needs only these (kept only when a second pass follows).
  std::vector<HeaderBlockPlace> header_blocks;
  // The texts among them with lines near the line table's size, squeezed
  // whole again: by text offset, their message and header record numbers,
  // for the stop should their kept lines no longer fit.
  std::unordered_map<std::uint32_t, std::pair<std::int32_t, std::uint32_t>> texts_of_many_lines;
  // The first pass's reckoning with the keywords it would suggest so far,
  // from header block `speculated_from` on (while `speculating`).
  StripList speculated;
  bool speculating = false;
  std::size_t speculated_from = 0;
  std::uint64_t speculated_squeezed = 0;
  std::int64_t speculated_removed = 0;
  StripList suggested;  // the keywords it suggests, once the first pass is done
  std::uint64_t suggested_squeezed = 0;
  std::int64_t suggested_removed = 0;
};

// What pelko-check was asked for, and what it counts beyond the totals.
struct CheckPlan {
  CheckOptions options;
  int run_would_end = 0;          // the exit code a run would end with, when it can be told
  std::string run_would_end_why;  // the line that told it, where one did
  // A journal left behind: the texts a run would put back first, by text
  // offset (the pass judges them as they will be), and what a run does with
  // each message of its group.
  std::unordered_map<std::uint64_t, std::string> put_back_texts;
  std::string archive_account;  // the undo archive's size and runs: told, not a warning
  std::string journal_account;
  std::size_t warnings_shown = 0;  // the closing lines shown with the keywords, before the pass
  struct Board {
    std::uint64_t records = 0;  // header records (not passed over) that lie on it
    std::uint64_t chosen = 0;   // of them, what the selection rule chooses
  };
  std::array<Board, 256> boards{};
  FieldsReckoning reckoning;
};

// PELKO.LOG through the run.
struct RunLog {
  File file;
  FileIdentity identity;
  File lock_file;                // the run's own PELKO.LCK beside the log (none where it is the base's)
  std::uint64_t position = 0;    // where the next log line goes
  bool banner_pending = false;   // the log is open and held, its banner not yet written
  bool apart_from_base = false;  // the log is known to be no file of the base (its torn end may be cut)
  // Where the run's banner begins in the log, and its check sum (0: not
  // written): a group's journal tells them, so that its entries are found
  // after a recovery of another base that shares the log moved them.
  std::uint64_t banner_at = 0;
  std::uint64_t banner_sum = 0;
  bool looked_at = false;  // pelko-check: the log is there, and `identity` is its own (the file closed)
};

// What the pass counted.
struct RunTotals {
  std::uint64_t squeezed = 0;       // messages rewritten
  std::int64_t bytes_removed = 0;   // sum of old_size - new_size over them
  std::uint64_t chosen = 0;         // messages chosen (counted by pelko-check)
  std::uint64_t board_records = 0;  // records (not passed over) that lie on the Internet board
  // The texts on the Internet board that the pass squeezed whole (not
  // squeezed before, not too long), and of them those that begin with no
  // Internet header field.
  std::uint64_t board_texts = 0;
  std::uint64_t board_texts_without_field = 0;
};

// The message base through the run: its two files, what tells MSG.BBS
// from every other file, and what a stopped run's journal left for this one.
struct RunBase {
  File header_file;
  File text_file;
  FileIdentity identity;              // MSG.BBS: what the journal's records are bound to
  std::string path;                   // its full host path
  File lock_file;                     // the run's own PELKO.LCK, where the file system has no locks
  std::string journal_bytes;          // a journal left behind, as read
  bool journal_left = false;          // a stopped run left a journal, which this run put right
  File left_journal;                  // that journal, open until it is removed
  bool left_journal_emptied = false;  // its group put right, the file emptied
  // Text offsets of the messages that a stopped run's group left neither old
  // nor rewritten: the pass does not touch them, and the run ends with
  // kExitLeftAlone.
  std::unordered_set<std::uint64_t> left_alone;
  HeaderFileReader header_reader;
  // Where every record's text begins, from a first look before the pass,
  // and the chosen texts left alone because their extent is not their own.
  TextStarts text_starts;
  std::uint64_t left_for_damage = 0;
};

// Plain lines that tell what a report cannot: written once the run has
// ended, below the screen on a terminal, else to standard error.
struct RunReport {
  std::string_view program = "pelko";  // the program's name, which begins each line
  std::vector<std::string> closing_lines;
  std::size_t warnings = 0;  // of them, the warnings of harm (the rest are notes)
  // The lines that judge PELKO.DAT's keywords (by their place in
  // closing_lines, and whether each is a warning): a list written in its
  // place no longer earns them.
  std::vector<std::pair<std::size_t, bool>> keyword_lines;
};

// The status screen, and how it is shown on a terminal.
struct RunScreen {
  Console console;
  TerminalView terminal;
  // Without a terminal the report's lines go to standard error: standard
  // output is pelko-check --suggest's keyword list alone.
  bool lines_to_error = false;
};

// Where the pass stands: the record, and the message it chose.
struct CurrentMessage {
  std::uint32_t record_number = 0;
  HeaderRecord record{};
  MessageHeader header;
  std::string from_form;     // From in 30 columns
  std::string to_form;       // To in 30 columns
  std::string subject_form;  // Subject in 40 columns

  // Its text.
  TextWindow text_window;         // what was read of MSG.BBS last
  ReadAhead read_ahead;           // reads on behind text_window through the pass
  std::string_view text;          // the text as the squeeze read it, in text_window
  LineTable line_table;           // views into `text`
  bool dropped = false;           // a header line was dropped
  bool already_squeezed = false;  // the header block holds the marker line
  int dropped_lines = 0;
  bool follows_nul = true;     // the byte before its text is a NUL (or it begins the file)
  std::uint64_t old_size = 0;  // bytes of the text, its NUL included
  std::uint64_t new_size = 0;  // bytes written for the kept lines
  std::string extent;          // the rewritten extent, composed before it is written
  KeptRunBytes kept_runs;      // its kept lines as runs of `text`, once it is planned
  std::string log_entry;       // the message's two log lines, composed before the rewrite
};

// The undo archive through a run: appended with each group's commit.
struct RunArchive {
  File file;                     // PELKO.UND beside MSG.BBS, once opened or created
  ArchiveIndex index;            // its records, as the run found them
  bool run_written = false;      // this run's run record is in it (or it carries on a stopped run's)
  bool run_ended = false;        // this run's end record is in it
  ArchiveGroup group;            // the record of the group being gathered
  std::uint64_t group_from = 0;  // where the record of the group being committed begins
  // Where the file holds group.bytes from (kNoPlace: nowhere, its record to be
  // appended alone), and the journal helper's task that writes them.
  static constexpr std::uint64_t kNoPlace = ~0ull;
  std::uint64_t group_at = kNoPlace;
  std::uint64_t group_write = 0;
  // The file's bytes behind its last whole page, when they are known: those
  // of the file `tail_end` bytes long.
  std::string tail;
  std::uint64_t tail_end = kNoPlace;
  bool off = false;   // the benchmark's measure of the archive's cost: no archive at all
  bool torn = false;  // a stop left the run's part with no end, or a part of a record that did not go
};

// What an undo puts back: the archive's last run, each of its messages by
// text offset.
struct UndoPlan {
  struct Message {
    std::uint64_t text_offset = 0;
    std::uint32_t group = 0;     // the index of its group record in `groups`
    std::uint32_t in_group = 0;  // and its place there
    bool seen = false;           // the pass reached it
  };
  ArchiveRun run;                     // its banner, and whose base it is
  std::uint64_t run_at = 0;           // where its records begin: the archive is cut there once it is undone
  std::vector<ArchiveRecord> groups;  // its group records
  std::vector<Message> messages;      // sorted by text offset
  std::uint32_t loaded = 0xFFFFFFFF;  // the group whose body is in `body`
  std::string body;
  std::vector<ArchivedMessage> loaded_messages;
  std::uint64_t already_old = 0;  // messages whose text is its old one already
  std::uint64_t left_alone = 0;   // changed since the run wrote them
};

struct RunState {
  // What the run was started with.
  CheckPlan check;             // pelko-check's options and counts
  FileSystemView file_system;  // how DOS names map onto the host
  StandardStreams* streams = nullptr;
  std::optional<ClockReading> fixed_clock;  // tests fix the clock; otherwise read it
  std::string config_name;                  // upper case, as the system names it
  std::string config_name_written;          // the same, letter case kept: the file is opened by it
  bool undo_banner = false;                 // the banner says " undo on " for " run on "
  std::string banner_note;                  // what the log's banner says behind the date and time (an undo's run)

  RunScreen screen;

  Configuration config;
  std::string date_text;
  std::string time_text;

  RunLog log;
  RunBase base;
  // The base is in use by another run, or its journal is not its own:
  // nothing is written, and what the run created goes again.
  bool refused_to_start = false;
  // Another run holds the base by its lock file, whose locks may not hold:
  // it may have opened what this run created, so that stays.
  bool held_by_lock_file = false;

  StripList strip_list;
  KeywordTally keyword_tally;  // what each keyword dropped over the pass

  CurrentMessage message;
  RunArchive archive;
  UndoPlan undo;
  GroupCommit commit;  // the group of rewrites being gathered, its journal, and where its commit stands
  RunTotals totals;

  RunReport report;
};

}  // namespace pelko
