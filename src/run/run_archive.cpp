#include "run/run_archive.h"

#include <algorithm>
#include <numeric>

#include "display/shown_text.h"
#include "platform/disk_helper.h"
#include "platform/terminal.h"
#include "run/console_output.h"
#include "run/run_journal.h"
#include "run/stop_places.h"
#include "store/archive_store.h"

namespace pelko {
namespace {

// Where the archive's copy is made when its oldest runs go; renamed over it.
constexpr std::string_view kArchiveCopyName = "PELKO.UN$";

std::string archive_label(const RunState& run) {
  return cp437_text(archive_name(run)) + " (" + run.archive.file.host_path + ")";
}

[[noreturn]] void refuse_archive(RunState& run, const std::string& why) {
  add_closing_line(run.report, archive_label(run) + " " + why);
  run.refused_to_start = true;
  error_stop(kPathFileAccessError, place::kOpenArchive);
}

// The run records' places, oldest first.
std::vector<const ArchiveRecord*> run_records(const ArchiveIndex& index) {
  std::vector<const ArchiveRecord*> runs;
  for (const ArchiveRecord& record : index.records)
    if (record.kind == ArchiveRecordKind::kRun) runs.push_back(&record);
  return runs;
}

ArchiveRun read_run(RunState& run, const ArchiveRecord& record) {
  std::string body;
  stop_on_status(read_archive_body(run.archive.file, record, &body), place::kOpenArchive, "reading");
  ArchiveRun read;
  if (!decode_run_record(body, &read))
    refuse_archive(run, "holds a damaged record at byte " + std::to_string(record.at) +
                            ": it was left as it is; nothing was done");
  return read;
}

// A failed append's part of a record goes again, so that only a stop the
// run cannot see (a kill, a power cut) leaves a record cut short, and the
// journal with it; should it not go, the journal stays to tell of it.
void append(RunState& run, std::string_view bytes) {
  File& file = run.archive.file;
  if (const Status written = write_at(file, run.archive.index.size, bytes.data(), bytes.size()); !written.ok()) {
    if (!truncate_file(file, run.archive.index.size).ok() || !sync_file(file).ok()) run.archive.torn = true;
    stop_on_status(written, place::kWriteArchive, "writing to");
  }
  run.archive.index.size += bytes.size();
}

// What of the archive lies whole before byte `limit`, where it is damaged
// or cut short: its runs that ended there, for the stop's line (an undo
// puts them back again once the file is whole).
std::string runs_before(RunState& run, std::uint64_t limit) {
  int ended = 0;
  const ArchiveRecord *current = nullptr, *last = nullptr;
  for (const ArchiveRecord& record : run.archive.index.records) {
    if (record.at + record.size > limit) break;
    if (record.kind == ArchiveRecordKind::kRun) current = &record;
    if (record.kind == ArchiveRecordKind::kRunEnd && current != nullptr) {
      ++ended;
      last = current;
    }
  }
  if (last == nullptr) return "; no run before it is whole";
  const ArchiveRun newest = read_run(run, *last);
  return "; before it lie " + std::to_string(ended) + " whole run(s), the last the run on " + newest.date_text +
         " at " + newest.time_text + ", which pelko --undo puts back once the file is whole again";
}

// Whether the messages of the archive's last run (its records from `last`
// on) check out in this MSG.BBS, each its squeezed or its old text: then the
// archive is this base's, moved, copied or restored from a backup with it,
// though its run records name the file it was before. False when a message
// is neither, or the run holds none.
bool last_run_checks_out(RunState& run, const ArchiveRecord& last) {
  RunArchive& a = run.archive;
  std::string body, now;
  std::vector<ArchivedMessage> messages;
  std::uint64_t seen = 0;
  for (const ArchiveRecord& record : a.index.records) {
    if (record.at <= last.at || record.kind != ArchiveRecordKind::kGroup) continue;
    if (!read_archive_body(a.file, record, &body).ok() || !decode_group_record(body, &messages)) return false;
    for (const ArchivedMessage& m : messages) {
      now.assign(m.extent_size, '\0');
      std::size_t got = 0;
      stop_on_status(read_at(run.base.text_file, m.text_offset, now.data(), now.size(), &got), place::kOpenArchive,
                     "reading", run.base.text_file);
      now.resize(got);
      if (archived_state(m, now) == ArchivedState::kChanged) return false;
      ++seen;
    }
  }
  return seen > 0;
}

}  // namespace

std::string archive_name(const RunState& run) { return run.config.text_dir_written + std::string(kUndoArchiveName); }

void open_archive(RunState& run, bool look) {
  RunArchive& a = run.archive;
  if (a.off || !run.base.text_file.is_open()) return;
  OwnFileProblem problem = OwnFileProblem::kNone;
  const Status opened = open_own_file_beside(run.base.text_file, kUndoArchiveName,
                                             look ? OwnFileMode::kExistingForReading : OwnFileMode::kExistingForUpdate,
                                             &a.file, &problem);
  if (problem != OwnFileProblem::kNone) {
    if (look) {
      add_stop_line(run, archive_label(run) + " " + own_file_problem_words(problem) + ": pelko will refuse it",
                    kPathFileAccessError);
      return;
    }
    refuse_archive(run, own_file_problem_words(problem) +
                            ": it is not an undo archive of this program and was left as it is;"
                            " remove it and run again");
  }
  stop_on_status(opened, place::kOpenArchive, "opening", a.file);
  if (!a.file.is_open()) return;
  if (FileIdentity identity; (run.log.file.is_open() || run.log.looked_at) && file_identity(a.file, &identity).ok() &&
                             identity == run.log.identity)
    refuse_archive(run, "and " + cp437_text(run.log.file.name) + " (" + run.log.file.host_path +
                            ") are one file: the log would be written into the undo archive; nothing was done");
  open_past_cache(a.file);  // for the group records a run appends (archive_group)
  // A look reads every record (it tells how many messages each run holds).
  stop_on_status(index_archive(a.file, /*check_all=*/look, &a.index), place::kOpenArchive, "reading");
  const auto refuse_or_tell = [&](const std::string& why) {
    if (!look) refuse_archive(run, why + ": it was left as it is; nothing was done");
    add_stop_line(run, archive_label(run) + " " + why + ": pelko will refuse it", kPathFileAccessError);
    (void)close_file(a.file);
  };
  if (a.index.state == ArchiveIndex::State::kDamaged) {
    // A run reads only the heads, the run records and the last record: a
    // damaged group record before the last is found by an undo that reaches it.
    ArchiveIndex seen_by_a_run;
    stop_on_status(index_archive(a.file, /*check_all=*/false, &seen_by_a_run), place::kOpenArchive, "reading");
    if (!look || seen_by_a_run.state == ArchiveIndex::State::kDamaged)
      return refuse_or_tell("is damaged (" + a.index.why + ")" + runs_before(run, a.index.damaged_at));
    add_closing_line(run.report, archive_label(run) + " is damaged (" + a.index.why +
                                     "): a run goes on and appends to it, but pelko --undo stops when it reaches that"
                                     " record, so the run that holds it and those before it can no longer be put back");
    a.index = std::move(seen_by_a_run);
  }
  const std::vector<const ArchiveRecord*> runs = run_records(a.index);
  if (!a.index.records.empty() && a.index.records.front().kind != ArchiveRecordKind::kRun)
    return refuse_or_tell("is damaged (it does not begin with a run)");
  if (!runs.empty()) {
    const ArchiveRun last = read_run(run, *runs.back());
    if (!is_this_base(run, last.base, last.base_path)) {
      if (!last_run_checks_out(run, *runs.back()))
        return refuse_or_tell("belongs to the message base " + last.base_path +
                              ", not to this one (the messages of its last run are not here), and can undo only"
                              " that base's runs (move it away: this base loses nothing by it)");
      add_note(run.report, archive_label(run) + " was written for " + last.base_path +
                               ", but every message of its last run checks out here (a base moved, copied or restored"
                               " from a backup): it is taken as this base's");
    }
  }
  // A run that wrote here and did not end left a journal (a kill, a power
  // cut) or ended its part at its stop: an archive of this version's (it
  // holds an end) whose last run has neither was cut short at a record's end.
  const std::string no_stop = " though no run stopped while it wrote there";
  const std::string restore = "; put the whole file back from a backup, or remove it, which loses every undo";
  const auto& records = a.index.records;
  const bool holds_an_end = std::any_of(records.begin(), records.end(),
                                        [](const ArchiveRecord& r) { return r.kind == ArchiveRecordKind::kRunEnd; });
  if (holds_an_end && records.back().kind != ArchiveRecordKind::kRunEnd && !run.base.journal_left &&
      !run.commit.journal_off)
    return refuse_or_tell("is cut short at byte " + std::to_string(a.index.cut_at) + ": its last run has no end," +
                          no_stop + runs_before(run, a.index.cut_at) + restore);
  // A record cut short at the end is the part of an append only behind a
  // stop that left a journal (the journal file is made before a run's first
  // append); else the file was cut short: damage.
  if (a.index.state == ArchiveIndex::State::kCutEnd && !run.base.journal_left && !run.commit.journal_off)
    return refuse_or_tell("is cut short at byte " + std::to_string(a.index.cut_at) + " (" +
                          std::to_string(a.index.size - a.index.cut_at) + " bytes of a record)," + no_stop +
                          runs_before(run, a.index.cut_at) + restore);
  if (a.index.state == ArchiveIndex::State::kCutEnd) {
    const std::string cut = " ends in a part of a record that a stop cut short (" +
                            std::to_string(a.index.size - a.index.cut_at) + " bytes; its group never reached " +
                            cp437_text(run.base.text_file.name) + ")";
    if (look) {
      add_closing_line(run.report, archive_label(run) + cut + ": pelko will cut it off");
      return;
    }
    stop_on_status(truncate_file(a.file, a.index.cut_at), place::kOpenArchive, "cutting", a.file);
    stop_on_status(sync_file(a.file), place::kOpenArchive, "flushing", a.file);
    a.index.size = a.index.cut_at;
    a.index.state = ArchiveIndex::State::kWhole;
    add_closing_line(run.report, archive_label(run) + cut + ": it was cut off");
  }
}

namespace {

// Learns the file's bytes behind its last whole page once `bytes` are
// written at its end, from the page's start on where they reach back so far.
void learn_tail(RunArchive& a, std::string_view bytes) {
  const std::size_t part = static_cast<std::size_t>(a.index.size % kPageSize);
  a.tail_end = bytes.size() >= part ? a.index.size : RunArchive::kNoPlace;
  if (a.tail_end != RunArchive::kNoPlace) a.tail.assign(bytes.substr(bytes.size() - part));
}

}  // namespace

void add_to_archive(RunState& run) {
  RunArchive& a = run.archive;
  if (a.off) return;
  if (a.group.messages == 0) {
    // The record before may still be written from these bytes.
    wait_for_disk_task(run.commit.journal_helper, a.group_write);
    // Behind the file's last part page, so that the record goes out from
    // the start of a page, past the host's cache.
    const bool behind_tail = a.tail_end == a.index.size;
    a.group_at = behind_tail ? a.index.size - a.tail.size() : RunArchive::kNoPlace;
    begin_archive_group(behind_tail ? std::string_view(a.tail) : std::string_view(), &a.group);
  }
  const CurrentMessage& message = run.message;
  add_to_archive_group(message.header.text_offset, message.text, message.kept_runs, message.extent, &a.group);
}

void archive_group(RunState& run) {
  RunArchive& a = run.archive;
  a.group_from = a.index.size;
  if (a.off || a.group.messages == 0) return;
  finish_archive_group(&a.group);
  if (!a.file.is_open()) {
    OwnFileProblem problem = OwnFileProblem::kNone;
    const Status created =
        open_own_file_beside(run.base.text_file, kUndoArchiveName, OwnFileMode::kCreate, &a.file, &problem);
    if (problem != OwnFileProblem::kNone)
      refuse_archive(
          run, own_file_problem_words(problem) + ": it is not an undo archive of this program and was left as it is");
    stop_on_status(created, place::kWriteArchive, "creating", a.file);
    stop_on_status(sync_directory_of(a.file), place::kWriteArchive, "creating", a.file);
    a.index = ArchiveIndex{};
    open_past_cache(a.file);
  }
  // Written before the group's journal; flushed with MSG.BBS and the log at
  // the group's end, before the journal lets the group go: until then a
  // power cut puts the group back, so no message stays squeezed whose
  // record is not on the disk.
  if (!a.run_written) {
    // The run's own record goes to the disk first, so that what a power cut
    // tears of an append is only ever a group's record, at the file's end.
    std::string head;
    put_run_record({run.base.identity, run.base.path, run.date_text, run.time_text}, &head);
    append(run, head);
    stop_on_status(sync_file(a.file), place::kWriteArchive, "flushing", a.file);
    a.run_written = true;
  }
  const std::string_view record = archive_group_record(a.group);
  if (a.group_at != RunArchive::kNoPlace && a.group_at + a.group.from == a.index.size) {
    // Behind the file's last part page as it is: written with it by the
    // journal's helper, before the group's journal (a failure stops the run
    // before any of the group's rewrites, as a failed append does).
    ask_write_past_cache(run.commit.journal_helper, a.file, a.group_at, a.group.bytes.data(), a.group.bytes.size(),
                         kWriteArchive);
    a.group_write = last_disk_task(run.commit.journal_helper);
    a.index.size += record.size();
    learn_tail(a, a.group.bytes);
  } else {
    append(run, record);
    learn_tail(a, record);
  }
  a.group.messages = 0;  // its room stays for the next group
}

void archive_record_not_written(RunState& run) {
  RunArchive& a = run.archive;
  // What reached the file of it goes again, as for a failed append.
  a.index.size = a.group_from;
  a.tail_end = RunArchive::kNoPlace;
  if (!truncate_file(a.file, a.index.size).ok() || !sync_file(a.file).ok()) a.torn = true;
}

void carry_on_stopped_run(RunState& run) {
  RunArchive& a = run.archive;
  if (a.off || !a.file.is_open() || !run.base.journal_left || a.index.state != ArchiveIndex::State::kWhole ||
      a.index.records.empty() || a.index.records.back().kind == ArchiveRecordKind::kRunEnd)
    return;
  const std::vector<const ArchiveRecord*> runs = run_records(a.index);
  if (runs.empty()) return;
  const ArchiveRun stopped = read_run(run, *runs.back());
  a.run_written = true;
  add_note(run.report, archive_label(run) + ": the run on " + stopped.date_text + " at " + stopped.time_text +
                           ", which a stop ended, is carried on by this one: pelko --undo puts both back as one run");
}

namespace {

// Appends the run's end record and flushes it. Once the record is written
// the index holds it and the run is ended (a stop adds no second end),
// whether the flush then fails or not. Returns what failed.
Status write_run_end(RunArchive& a) {
  std::string end;
  put_run_end_record(&end);
  if (Status written = write_at(a.file, a.index.size, end.data(), end.size()); !written.ok()) return written;
  a.index.records.push_back({a.index.size, end.size(), ArchiveRecordKind::kRunEnd, 0});
  a.index.size += end.size();
  a.run_ended = true;
  return sync_file(a.file);
}

}  // namespace

void end_archive_run(RunState& run) {
  RunArchive& a = run.archive;
  if (a.off || !a.run_written || a.run_ended || !a.file.is_open()) return;
  const std::uint64_t from = a.index.size;
  const Status ended = write_run_end(a);
  if (!ended.ok() && !a.run_ended) {  // the write failed: what reached the file of it goes again
    if (!truncate_file(a.file, from).ok() || !sync_file(a.file).ok()) a.torn = true;
    stop_on_status(ended, place::kWriteArchive, "writing to");
  }
  stop_on_status(ended, place::kWriteArchive, "flushing");
}

void end_archive_run_at_stop(RunState& run) {
  RunArchive& a = run.archive;
  if (a.off || !a.run_written || a.run_ended || !a.file.is_open() || a.torn) return;
  const std::uint64_t from = a.index.size;
  if (write_run_end(a).ok()) return;
  // No end: what reached the file of it goes again (as far as it can), and
  // the journal stays to tell the next run that this one stopped.
  if (a.run_ended) a.index.records.pop_back();
  a.index.size = from;
  a.run_ended = false;
  if (truncate_file(a.file, from).ok()) (void)sync_file(a.file);
  a.torn = true;
}

bool archive_runs_ended(const RunState& run) {
  const RunArchive& a = run.archive;
  if (a.off || !a.file.is_open() || a.torn) return !a.torn;
  return a.index.records.empty() || a.index.records.back().kind == ArchiveRecordKind::kRunEnd;
}

void keep_last_runs(RunState& run) {
  RunArchive& a = run.archive;
  const std::uint32_t keep = run.config.undo_keep_runs;
  if (keep == 0 || !a.file.is_open()) return;
  // The runs as they are now, this run's own included.
  stop_on_status(index_archive(a.file, /*check_all=*/false, &a.index), place::kCutArchive, "reading");
  const std::vector<const ArchiveRecord*> runs = run_records(a.index);
  if (a.index.state != ArchiveIndex::State::kWhole || runs.size() <= keep) return;
  const std::uint64_t from = runs[runs.size() - keep]->at;
  // The runs kept are copied to a file of their own, flushed, and renamed
  // over the archive: a stop at any point leaves the archive whole, old or
  // new.
  File copy;
  OwnFileProblem problem = OwnFileProblem::kNone;
  Status created = open_own_file_beside(run.base.text_file, kArchiveCopyName, OwnFileMode::kCreate, &copy, &problem);
  if (problem == OwnFileProblem::kTaken) {  // a copy that a stop left: it goes
    stop_on_status(remove_host_file(copy.host_path), place::kCutArchive, "removing", copy);
    problem = OwnFileProblem::kNone;
    created = open_own_file_beside(run.base.text_file, kArchiveCopyName, OwnFileMode::kCreate, &copy, &problem);
  }
  if (problem != OwnFileProblem::kNone) return;  // something else has that name: the archive stays as it is
  stop_on_status(created, place::kCutArchive, "creating", copy);
  std::string chunk;
  for (std::uint64_t at = from; at < a.index.size;) {
    chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(a.index.size - at, 1u << 20)));
    std::size_t got = 0;
    stop_on_status(read_at(a.file, at, chunk.data(), chunk.size(), &got), place::kCutArchive, "reading", a.file);
    if (got != chunk.size()) error_stop(kDeviceIoError, place::kCutArchive, file_failure("reading", a.file));
    stop_on_status(write_at(copy, at - from, chunk.data(), chunk.size()), place::kCutArchive, "writing to", copy);
    at += got;
  }
  stop_on_status(sync_file(copy), place::kCutArchive, "flushing", copy);
  stop_on_status(close_file(copy), place::kCutArchive, "closing", copy);
  stop_on_status(close_file(a.file), place::kCutArchive, "closing", a.file);
  if (const Status renamed = rename_host_file(copy.host_path, a.file.host_path); !renamed.ok())
    error_stop(renamed.error, place::kCutArchive,
               "renaming " + copy.host_path + " to " + a.file.host_path + ": " + renamed.words);
  stop_on_status(sync_directory_of(a.file), place::kCutArchive, "renaming", a.file);
  add_closing_line(run.report, archive_label(run) + ": the " + std::to_string(runs.size() - keep) +
                                   " oldest run(s) went, as UNDO_KEEP_RUNS " + std::to_string(keep) + " says");
}

std::string archive_account(RunState& run) {
  RunArchive& a = run.archive;
  if (!a.file.is_open()) return {};
  const std::vector<const ArchiveRecord*> runs = run_records(a.index);
  std::string line = archive_label(run) + " holds " + figure(a.index.size) + " bytes: ";
  if (runs.empty()) return line + "no run to undo";
  line += std::to_string(runs.size()) + " run(s) that pelko --undo can put back, the last first:";
  for (std::size_t i = runs.size(); i-- > 0;) {
    const ArchiveRun r = read_run(run, *runs[i]);
    const std::uint64_t end = i + 1 == runs.size() ? a.index.size : runs[i + 1]->at;
    const std::uint64_t messages = std::accumulate(a.index.records.begin(), a.index.records.end(), std::uint64_t{0},
                                                   [&](std::uint64_t sum, const ArchiveRecord& r) {
                                                     return r.at > runs[i]->at && r.at < end ? sum + r.messages : sum;
                                                   });
    line += " the run on " + r.date_text + " at " + r.time_text + " (" + figure(messages) + " messages)" +
            (i > 0 ? ";" : "");
  }
  return line;
}

std::array<bool, kStripSlots> keywords_dropped_before(RunState& run, const std::array<bool, kStripSlots>& wanted) {
  constexpr std::size_t kGroupsLookedAt = 64;  // enough to meet a keyword of any use; a bound on the reads
  std::array<bool, kStripSlots> found{};
  RunArchive& a = run.archive;
  if (!a.file.is_open() || a.index.state != ArchiveIndex::State::kWhole) return found;
  std::string body;
  std::vector<ArchivedMessage> messages;
  std::size_t groups = 0;
  for (auto record = a.index.records.rbegin(); record != a.index.records.rend() && groups < kGroupsLookedAt; ++record) {
    if (record->kind != ArchiveRecordKind::kGroup) continue;
    ++groups;
    if (!read_archive_body(a.file, *record, &body).ok() || !decode_group_record(body, &messages)) continue;
    bool all_found = true;
    for (std::size_t k = 0; k < static_cast<std::size_t>(run.strip_list.count); ++k) {
      if (!wanted[k] || found[k]) continue;
      for (const ArchivedMessage& m : messages)
        if (dropped_line_begins_with(m, run.strip_list.keywords[k])) found[k] = true;
      all_found &= found[k];
    }
    if (all_found) break;
  }
  return found;
}

bool plan_undo(RunState& run) {
  RunArchive& a = run.archive;
  UndoPlan& plan = run.undo;
  if (!a.file.is_open()) return false;
  const std::vector<const ArchiveRecord*> runs = run_records(a.index);
  if (runs.empty()) return false;
  const ArchiveRecord& last = *runs.back();
  plan.run = read_run(run, last);
  plan.run_at = last.at;
  for (const ArchiveRecord& record : a.index.records) {
    if (record.at <= last.at) continue;
    if (record.kind == ArchiveRecordKind::kRunEnd && &record == &a.index.records.back()) continue;
    if (record.kind != ArchiveRecordKind::kGroup)
      refuse_archive(run, "is damaged (a run record inside a run): it was left as it is; nothing was done");
    std::string body;
    std::vector<ArchivedMessage> messages;
    if (!read_archive_body(a.file, record, &body).ok() || !decode_group_record(body, &messages))
      refuse_archive(run, "holds a damaged record at byte " + std::to_string(record.at) +
                              ": it was left as it is; nothing was done");
    const std::uint32_t group = static_cast<std::uint32_t>(plan.groups.size());
    plan.groups.push_back(record);
    for (std::uint32_t i = 0; i < messages.size(); ++i)
      plan.messages.push_back({messages[i].text_offset, group, i, false});
  }
  // A run carried on after a stop may hold a text twice: squeezed before the
  // stop, put back by the journal, and squeezed again. The last record is
  // the squeeze the text holds; the one before it is what the journal undid.
  std::sort(plan.messages.begin(), plan.messages.end(), [](const UndoPlan::Message& x, const UndoPlan::Message& y) {
    return x.text_offset != y.text_offset ? x.text_offset < y.text_offset
                                          : std::pair(x.group, x.in_group) > std::pair(y.group, y.in_group);
  });
  plan.messages.erase(std::unique(plan.messages.begin(), plan.messages.end(),
                                  [](const UndoPlan::Message& x, const UndoPlan::Message& y) {
                                    return x.text_offset == y.text_offset;
                                  }),
                      plan.messages.end());
  return true;
}

UndoPlan::Message* undo_message_at(RunState& run, std::uint64_t text_offset) {
  std::vector<UndoPlan::Message>& messages = run.undo.messages;
  auto it = std::lower_bound(messages.begin(), messages.end(), text_offset,
                             [](const UndoPlan::Message& m, std::uint64_t offset) { return m.text_offset < offset; });
  return it != messages.end() && it->text_offset == text_offset ? &*it : nullptr;
}

const ArchivedMessage& archived_message(RunState& run, const UndoPlan::Message& message) {
  UndoPlan& plan = run.undo;
  if (plan.loaded != message.group) {
    const ArchiveRecord& record = plan.groups[message.group];
    if (!read_archive_body(run.archive.file, record, &plan.body).ok() ||
        !decode_group_record(plan.body, &plan.loaded_messages))
      error_stop(kDeviceIoError, place::kOpenArchive,
                 file_failure("reading", run.archive.file) + ": the record at byte " + std::to_string(record.at) +
                     " changed while the undo went on");
    plan.loaded = message.group;
  }
  return plan.loaded_messages[message.in_group];
}

void cut_undone_run(RunState& run) {
  RunArchive& a = run.archive;
  stop_on_status(truncate_file(a.file, run.undo.run_at), place::kCutArchive, "cutting", a.file);
  stop_on_status(sync_file(a.file), place::kCutArchive, "flushing", a.file);
  if (run.undo.run_at > 0) return;
  // Nothing left: the archive goes.
  stop_on_status(close_file(a.file), place::kCutArchive, "closing", a.file);
  if (const Status removed = remove_host_file(a.file.host_path); !removed.ok())
    error_stop(removed.error, place::kCutArchive, "removing " + archive_label(run) + ": " + removed.words);
  stop_on_status(sync_directory_of(a.file), place::kCutArchive, "removing", a.file);
}

void close_archive(RunState& run) { (void)close_file(run.archive.file); }

}  // namespace pelko
