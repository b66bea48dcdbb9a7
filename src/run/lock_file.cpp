#include "run/lock_file.h"

#include <sstream>

#include "platform/terminal.h"
#include "run/console_output.h"
#include "run/stop_places.h"

namespace pelko {
namespace {

constexpr std::string_view kLockFileName = "PELKO.LCK";

std::string lock_file_name(const RunState& run) { return run.config.text_dir_written + std::string(kLockFileName); }

struct LockOwner {
  std::string host;
  int pid = 0;
};

// Who the lock file names; false when it names nobody this program wrote.
bool read_owner(RunState& run, LockOwner* owner) {
  File file;
  if (open_for_reading(run.file_system, lock_file_name(run), &file) != 0) return false;
  char bytes[512];
  std::size_t got = 0;
  const int error = read_at(file, 0, bytes, sizeof bytes, &got);
  (void)close_file(file);
  if (error != 0) return false;
  std::istringstream line(std::string(bytes, got));
  std::string word;
  return line >> word >> owner->host >> owner->pid && word == "PELKO";
}

[[noreturn]] void refuse(RunState& run, const File& lock, const std::string& why) {
  run.refused_to_start = true;
  add_closing_line(run, cp437_text(lock.name) + " (" + lock.host_path + ") " + why +
                            " (the file system of the base has no locks, so runs are kept apart by this file)");
  error_stop(kPermissionDenied, place::kTakeLockFile);
}

// The lock file that is there (`problem` says what it is): left by a run
// that is gone (its owner returned), or the run is refused.
LockOwner judge_holder(RunState& run, const File& lock, OwnFileProblem problem) {
  const std::string me = this_host_name();
  LockOwner owner;
  if (problem != OwnFileProblem::kTaken) refuse(run, lock, "is not a plain file of this program's: remove it");
  if (!read_owner(run, &owner))
    refuse(run, lock, "names no run of PELKO: when no run is going on, remove it and run again");
  if (owner.host != me)
    refuse(run, lock,
           "says that a run of PELKO on the host " + owner.host + " (process " + std::to_string(owner.pid) +
               ") holds the base: when no run is going on there, remove it and run again");
  if (process_is_running(owner.pid))
    refuse(run, lock, "says that another run of PELKO (process " + std::to_string(owner.pid) + ") holds the base");
  return owner;
}

bool base_is_unheld(const RunState& run) { return run.base.text_file.unheld || run.log.file.unheld; }

}  // namespace

void take_lock_file(RunState& run) {
  if (!base_is_unheld(run)) return;
  const std::string name = lock_file_name(run);
  for (int attempt = 0; attempt < 2; ++attempt) {
    File& lock = run.base.lock_file;
    OwnFileProblem problem = OwnFileProblem::kNone;
    const int error = open_own_file(run.file_system, name, OwnFileMode::kCreate, &lock, &problem);
    if (problem == OwnFileProblem::kNone) {
      stop_on_file_error(error, place::kTakeLockFile, "creating", lock);
      const std::string line = "PELKO " + this_host_name() + " " + std::to_string(this_process_id()) + "\r\n";
      stop_on_file_error(write_at(lock, 0, line.data(), line.size()), place::kTakeLockFile, "writing to", lock);
      stop_on_file_error(sync_file(lock), place::kTakeLockFile, "flushing", lock);
      stop_on_file_error(sync_directory_of(lock), place::kTakeLockFile, "creating", lock);
      return;
    }
    const LockOwner gone = judge_holder(run, lock, problem);
    // Left by a run that is gone: taken over.
    add_closing_line(run, cp437_text(lock.name) + " (" + lock.host_path + ") was left by a run that is gone (process " +
                              std::to_string(gone.pid) + "): taken over");
    stop_on_file_error(remove_file(run.file_system, name), place::kTakeLockFile, "removing", lock);
  }
  File lock;
  lock.name = name;
  refuse(run, lock, "was taken again by another run while this one took it over");
}

void look_at_lock_file(RunState& run) {
  if (!base_is_unheld(run)) return;
  File lock;
  OwnFileProblem problem = OwnFileProblem::kNone;
  const int error =
      open_own_file(run.file_system, lock_file_name(run), OwnFileMode::kExistingForReading, &lock, &problem);
  if (problem == OwnFileProblem::kNone) {
    stop_on_file_error(error, place::kTakeLockFile, "opening", lock);
    if (!lock.is_open()) return;  // no run holds the base
    problem = OwnFileProblem::kTaken;
    (void)close_file(lock);
  }
  (void)judge_holder(run, lock, problem);  // a run that is gone holds nothing
}

void drop_lock_file(RunState& run) {
  if (!run.base.lock_file.is_open()) return;
  (void)close_file(run.base.lock_file);
  (void)remove_file(run.file_system, run.base.lock_file.name);
  (void)sync_directory_of(run.base.lock_file);
}

}  // namespace pelko
