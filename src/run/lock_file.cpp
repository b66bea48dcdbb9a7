#include "run/lock_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/terminal.h"
#include "run/console_output.h"
#include "run/stop_places.h"

namespace pelko {
namespace {

constexpr std::string_view kLockFileName = "PELKO.LCK";
// A taker of a stale lock file moves it to a name of its own first. Another
// taker reading it at that instant bars the move on Windows (an open file is
// not renamed there): the take is tried again, a bounded number of times.
constexpr int kTakeAttempts = 16;
// Takes of the lock file before a run gives up: on Windows a removed file's
// name stays taken while another run still has it open, for as long as a
// loaded host takes to close it, so a taker waits, a little longer each
// round (a few tenths of a second in all).
constexpr int kTakeRounds = 64;
constexpr long kLongestBackOffMicroseconds = 4000;
// How long a lock file that is not as expected is looked at again, a few
// milliseconds apart: one that still names nobody then is one whose making
// a power cut broke off; a run's own that another taker moved aside for a
// moment is back by then.
constexpr int kLaterLooks = 20;
constexpr std::chrono::milliseconds kLookGap{5};

struct LockOwner {
  std::string host;
  int pid = 0;
  std::string start;  // "" in a lock file of an older version, or where the system does not say
};

// The lock files that runs in this process hold, by host path. One process
// makes one run, but tests make many, some at once: a lock file naming this
// process is a run's at work here only while it is in this set.
struct HeldHere {
  std::mutex mutex;
  std::set<std::string> paths;
};

HeldHere& held_here() {
  static HeldHere held;
  return held;
}

bool held_in_this_process(const std::string& host_path) {
  HeldHere& held = held_here();
  const std::lock_guard<std::mutex> guard(held.mutex);
  return held.paths.contains(host_path);
}

void note_held(const std::string& host_path, bool held_now) {
  HeldHere& held = held_here();
  const std::lock_guard<std::mutex> guard(held.mutex);
  if (held_now)
    held.paths.insert(host_path);
  else
    held.paths.erase(host_path);
}

// Where a lock file lies, and what it keeps runs apart over: PELKO.LCK
// beside the real file `beside` (MSG.BBS, or PELKO.LOG), named by its
// directory as the configuration gives it.
struct LockPlace {
  const File& beside;
  std::string dir_written;
  std::string_view guarded;  // "the base", "the log"
};

LockPlace base_place(const RunState& run) { return {run.base.text_file, run.config.text_dir_written, "the base"}; }
LockPlace log_place(const RunState& run) { return {run.log.file, run.config.log_dir_written, "the log"}; }

LockOwner this_run() { return {this_host_name(), this_process_id(), process_start(this_process_id())}; }

std::string owner_line(const LockOwner& owner) {
  return "PELKO " + owner.host + " " + std::to_string(owner.pid) + (owner.start.empty() ? "" : " " + owner.start) +
         "\r\n";
}

// The first bytes of the file `name` beside the lock's file into *bytes
// ("" when it is not there, or no plain file of its own), read through
// *file. Returns what the open and the read came to.
Status read_lock_bytes(const LockPlace& at, const std::string& name, File* file, std::string* bytes) {
  bytes->clear();
  OwnFileProblem problem = OwnFileProblem::kNone;
  Status opened = open_own_file_beside(at.beside, name, OwnFileMode::kExistingForReading, file, &problem);
  if (!opened.ok() || !file->is_open()) return problem == OwnFileProblem::kNone ? opened : Status{};
  char buffer[512];
  std::size_t got = 0;
  Status read = read_at(*file, 0, buffer, sizeof buffer, &got);
  Status closed = close_file(*file);
  if (read.ok()) bytes->assign(buffer, got);
  return !read.ok() ? read : closed;
}

// The same, "" when it cannot be read.
std::string lock_bytes(const LockPlace& at, const std::string& name) {
  File file;
  std::string bytes;
  return read_lock_bytes(at, name, &file, &bytes).ok() ? bytes : std::string();
}

// Whether the bytes are a lock file's line not yet (or never) wholly on the
// disk: nothing, NULs where a power cut left the file longer than what
// reached it, or the line's beginning.
bool is_unfinished(const std::string& bytes) {
  if (bytes.find('\n') != std::string::npos) return false;
  if (bytes.find_first_not_of('\0') == std::string::npos) return true;
  const std::string_view start = "PELKO ";
  return bytes.size() < start.size() ? start.starts_with(bytes) : bytes.starts_with(start);
}

// Who the bytes name; false when they name nobody this program wrote.
bool read_owner(const std::string& bytes, LockOwner* owner) {
  std::istringstream line(bytes);
  std::string word;
  if (!(line >> word >> owner->host >> owner->pid) || word != "PELKO") return false;
  line >> owner->start;
  return true;
}

std::string lock_label(const LockPlace& at, const File& lock) {
  return cp437_text(at.dir_written + std::string(kLockFileName)) + " (" + lock.host_path + ")";
}

[[noreturn]] void refuse(RunState& run, const LockPlace& at, const File& lock, const std::string& why) {
  run.refused_to_start = true;
  run.held_by_lock_file = true;
  add_closing_line(run.report, lock_label(at, lock) + " " + why +
                                   " (runs of PELKO are kept apart by this file, and by locks where the file system has"
                                   " them)");
  error_stop(kPermissionDenied, place::kTakeLockFile);
}

// Whether the process the lock file names is still at work. A process of
// this id that started at another time is a later one: the id was reused.
bool owner_runs(const LockOwner& owner, const File& lock) {
  if (owner.pid == this_process_id()) return held_in_this_process(lock.host_path);
  if (!process_is_running(owner.pid)) return false;
  const std::string start = owner.start.empty() ? std::string() : process_start(owner.pid);
  return start.empty() || start == owner.start;
}

// The lock file that is there, as `bytes`: left by a run that is gone (its
// owner returned), or the run is refused.
LockOwner judge_holder(RunState& run, const LockPlace& at, const File& lock, const std::string& bytes) {
  LockOwner owner;
  if (!read_owner(bytes, &owner))
    refuse(run, at, lock, "names no run of PELKO: when no run is going on, remove it and run again");
  const std::string guarded(at.guarded);
  if (owner.host != this_host_name())
    refuse(run, at, lock,
           "says that a run of PELKO on the host " + owner.host + " (process " + std::to_string(owner.pid) +
               ") holds " + guarded + ": when no run is going on there, remove it and run again");
  if (owner_runs(owner, lock))
    refuse(run, at, lock,
           "says that another run of PELKO (process " + std::to_string(owner.pid) + ") holds " + guarded);
  return owner;
}

// How long a taker whose move failed waits before it looks again: longer
// with each attempt, and not the same for two takers.
std::chrono::microseconds take_back_off(int attempt) {
  const std::size_t own = std::hash<std::thread::id>{}(std::this_thread::get_id());
  return std::chrono::microseconds(std::min(100L * (attempt + 1), kLongestBackOffMicroseconds) +
                                   static_cast<long>((own >> 4) % 1000));
}

// Opens the lock file beside the real file, whatever name reached it.
Status open_lock(const LockPlace& at, OwnFileMode mode, File* lock, OwnFileProblem* problem) {
  return open_own_file_beside(at.beside, kLockFileName, mode, lock, problem);
}

// A stale lock file (its bytes `stale`) moved out of the way as one step:
// moved to a name of this run's own, then read again there. Another taker
// that moved it first leaves nothing to move, or a fresh lock file of its
// own, which goes back where it was. Returns false when the lock file was
// not the stale one.
bool move_stale_away(const LockPlace& at, const File& lock, const std::string& stale) {
  // Of this process and this take: runs in one process (tests) take apart.
  static std::atomic<unsigned> takes = 0;
  const std::string own = "." + std::to_string(this_process_id()) + "-" + std::to_string(++takes);
  const std::string aside_name = std::string(kLockFileName) + own;
  const std::string aside = lock.host_path + own;
  if (!rename_host_file(lock.host_path, aside).ok()) return false;  // gone already
  // Another taker that opened it by its old name a moment before may still
  // hold it open (on Windows that bars a read or a removal): tried again.
  std::string moved;
  for (int attempt = 0; attempt < kTakeAttempts && (moved = lock_bytes(at, aside_name)).empty(); ++attempt)
    std::this_thread::yield();
  if (moved == stale) {
    Status removed;
    for (int attempt = 0; attempt < kTakeAttempts && !(removed = remove_host_file(aside)).ok(); ++attempt)
      std::this_thread::yield();
    if (!removed.ok()) error_stop(removed.error, place::kTakeLockFile, "removing " + aside + ": " + removed.words);
    return true;
  }
  // Another run's own, made a moment ago: it goes back, and is judged as
  // that run's on the next look.
  (void)rename_host_file(aside, lock.host_path);
  return false;
}

// Whether what stands under the lock file's name is no plain file (a
// directory of that name, a link): never this program's, so never taken
// over (moved aside) but left as it is.
bool is_no_plain_file(const LockPlace& at) {
  File there;
  OwnFileProblem problem = OwnFileProblem::kNone;
  (void)open_lock(at, OwnFileMode::kExistingForReading, &there, &problem);
  if (there.is_open()) (void)close_file(there);
  return problem != OwnFileProblem::kNone && problem != OwnFileProblem::kTaken;
}

// Takes the lock file at `at` into `lock`, or stops the run.
void take(RunState& run, const LockPlace& at, File& lock) {
  // Where the locks hold, a run takes the lock file all the same: a run
  // whose locks do not hold (another host on the same share, or a share
  // whose locks fail) sees only the lock file.
  const LockOwner me = this_run();
  int unfinished_looks = 0;
  for (int attempt = 0; attempt < kTakeRounds + kLaterLooks; ++attempt) {
    OwnFileProblem problem = OwnFileProblem::kNone;
    const Status created = open_lock(at, OwnFileMode::kCreate, &lock, &problem);
    if (problem == OwnFileProblem::kNone) {
      stop_on_status(created, place::kTakeLockFile, "creating", lock);
      const std::string line = owner_line(me);
      note_held(lock.host_path, true);  // from its creation: another run here must not take it for a stale one
      stop_on_status(write_at(lock, 0, line.data(), line.size()), place::kTakeLockFile, "writing to", lock);
      stop_on_status(sync_file(lock), place::kTakeLockFile, "flushing", lock);
      // Written late (this run held up between making and writing it), it
      // may have been taken for one a power cut broke off: it is the run's
      // only when the name still gives its line.
      // (A taker of a stale one that read it before this run made its own
      // may move it aside for a moment, and put it back.)
      std::string now;
      for (int look = 0; look < kLaterLooks && now != line; ++look) {
        if (look > 0) std::this_thread::sleep_for(kLookGap);
        File again;
        stop_on_status(read_lock_bytes(at, std::string(kLockFileName), &again, &now), place::kTakeLockFile, "reading",
                       again);
        if (!now.empty() && now != line) break;  // another run's
      }
      if (now != line) {
        (void)close_file(lock);
        note_held(lock.host_path, false);
        refuse(run, at, lock, "was taken over by another run while this one made it");
      }
      stop_on_status(sync_directory_of(lock), place::kTakeLockFile, "creating", lock);
      return;
    }
    if (problem != OwnFileProblem::kTaken || is_no_plain_file(at))
      refuse(run, at, lock, "is not a plain file of this program's: remove it");
    const std::string bytes = lock_bytes(at, std::string(kLockFileName));
    if (is_unfinished(bytes) && ++unfinished_looks < kLaterLooks) {
      // Made a moment ago and not yet written, or gone: look again.
      std::this_thread::sleep_for(kLookGap);
      continue;
    }
    const bool broken_off = is_unfinished(bytes);
    const LockOwner gone = broken_off ? LockOwner{} : judge_holder(run, at, lock, bytes);
    if (!move_stale_away(at, lock, bytes)) {
      // Two takers that read it at once bar each other's move on Windows:
      // they wait apart, each for a time of its own.
      std::this_thread::sleep_for(take_back_off(attempt));
      continue;
    }
    // A lock file of this very process that no run here holds is one an
    // earlier run in it left (tests make many runs in one process): no word.
    if (broken_off)
      add_note(run.report, lock_label(at, lock) +
                               " names no run: its making was broken off (the power lost as a run began): taken over");
    else if (gone.pid != me.pid)
      add_note(run.report, lock_label(at, lock) + " was left by a run that is gone (process " +
                               std::to_string(gone.pid) + "): taken over");
  }
  refuse(run, at, lock, "was taken again by another run while this one took it over");
}

void drop(File& lock, bool checked) {
  if (!lock.is_open()) return;
  const Status closed = close_file(lock);
  // (Not flushed: one that comes back after a power cut names a run that is
  // gone, and is taken over.)
  (void)remove_host_file(lock.host_path);
  note_held(lock.host_path, false);
  if (checked) stop_on_status(closed, place::kDropLockFile, "closing", lock);
}

}  // namespace

void take_log_lock_file(RunState& run) {
  // (Where the configuration puts the log beside MSG.BBS, the one lock file
  // guards both, and what it holds is told as the base.)
  LockPlace at = log_place(run);
  if (run.config.log_dir_written == run.config.text_dir_written) at.guarded = "the base";
  take(run, at, run.log.lock_file);
}

void take_lock_file(RunState& run) {
  const LockPlace at = base_place(run);
  // The log's, where the log lies beside MSG.BBS, guards the base as well.
  if (run.log.lock_file.is_open() && run.log.lock_file.host_path == own_file_path_beside(at.beside, kLockFileName))
    return;
  take(run, at, run.base.lock_file);
}

void look_at_lock_file(RunState& run) {
  if (!run.base.text_file.is_open()) return;  // no MSG.BBS: nothing holds it
  const LockPlace at = base_place(run);
  File lock;
  OwnFileProblem problem = OwnFileProblem::kNone;
  const Status opened = open_lock(at, OwnFileMode::kExistingForReading, &lock, &problem);
  if (problem == OwnFileProblem::kNone) {
    stop_on_status(opened, place::kTakeLockFile, "opening", lock);
    if (!lock.is_open()) return;  // no run holds the base
    (void)close_file(lock);
  } else if (problem != OwnFileProblem::kTaken) {
    refuse(run, at, lock, "is not a plain file of this program's: remove it");
  }
  const std::string bytes = lock_bytes(at, std::string(kLockFileName));
  if (!bytes.empty()) (void)judge_holder(run, at, lock, bytes);  // a run that is gone holds nothing
}

void drop_lock_file(RunState& run, bool checked) {
  drop(run.base.lock_file, checked);
  drop(run.log.lock_file, checked);
}

}  // namespace pelko
