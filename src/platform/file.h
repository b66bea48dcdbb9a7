// Files: opening by DOS name, positioned reads and writes, closing.
//
// Every operation returns what it came to as a Status: on a refusal its
// error number (platform/error_numbers.h), the file, and the reason in the
// system's words; the callers turn that into an error stop.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_name.h"
#include "platform/status.h"

namespace pelko {

// Who holds a file that a hold was refused on.
enum class Holder {
  kNone,
  kPelko,         // another run of PELKO (or pelko-check): it holds the file as PELKO does
  kOtherProgram,  // a program that is not PELKO
  kUnknown,       // the system does not tell
};

// The system's own handle of an open file: a descriptor, or on Windows a
// HANDLE (kept as void*, so that no caller needs <windows.h>; a closed file
// holds INVALID_HANDLE_VALUE).
#ifdef _WIN32
using NativeHandle = void*;
inline NativeHandle const kNoHandle = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
#else
using NativeHandle = int;
inline constexpr NativeHandle kNoHandle = -1;
#endif

// An open file, never copied; a File that goes out of scope open is closed and
// any failure of that close is ignored (the early ends rely on this).
struct File {
  NativeHandle handle = kNoHandle;
  NativeHandle past_cache = kNoHandle;  // a second handle, for writes past the host's cache (open_past_cache)
  bool can_read = false;
  bool can_write = false;
  int write_refusal = 0;  // errno that refused write access, when can_write is false
  // Bytes written since the last flush. (The run's two disk helpers may
  // write and flush one file, each its own bytes of it.)
  std::atomic<std::uint64_t> unflushed = 0;
  std::string name;               // the DOS name it was opened by
  std::string host_path;          // the host path that name resolved to
  bool created = false;           // it was not there, and the open created it empty
  Holder holder = Holder::kNone;  // after a refused hold: who holds it
  int holder_pid = 0;             // and its process id, where the system gives one
  bool unheld = false;            // after a hold: the file system has no locks, so it is not held

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return handle != kNoHandle; }
};

// Opens an existing file for reading (the configuration file, PELKO.DAT).
[[nodiscard]] Status open_for_reading(const FileSystemView& view, std::string_view dos_name, File* file);

// Opens a file for reading and writing at any position (the header and text
// files), or for appending (the log, which is read back only for its Ctrl-Z
// mark). A missing file is created empty. When read and write access is
// refused the open falls back to writing only, then (not for appending) to
// reading only.
[[nodiscard]] Status open_for_update(const FileSystemView& view, std::string_view dos_name, File* file);
[[nodiscard]] Status open_for_appending(const FileSystemView& view, std::string_view dos_name, File* file);

// Reads up to `size` bytes at `position`; fewer only at the end of the file.
[[nodiscard]] Status read_at(File& file, std::uint64_t position, void* data, std::size_t size, std::size_t* got);

// Writes all `size` bytes at `position`. A write done only in part is 61.
// *written, when given, tells how many bytes reached the file, also on failure.
[[nodiscard]] Status write_at(File& file, std::uint64_t position, const void* data, std::size_t size,
                              std::size_t* written = nullptr);

// The program's own work files (the rewrite journal) are never reached
// through another name: a symbolic link, an entry that is not a plain file,
// or a file with more than one name is refused and left as it is.
enum class OwnFileMode {
  kExistingForUpdate,   // open it if it is there (*file stays closed if not)
  kExistingForReading,  // the same, reading only
  kCreate,              // create it; a name that is taken by anything is refused
};
enum class OwnFileProblem { kNone, kSymbolicLink, kNotAPlainFile, kMoreThanOneName, kTaken };

// Opens `dos_name` as an own work file. Returns success (with *file open,
// or not open when an existing file was asked for and there is none) or the
// refusal; a refused name is 75 with *problem saying why.
[[nodiscard]] Status open_own_file(const FileSystemView& view, std::string_view dos_name, OwnFileMode mode, File* file,
                                   OwnFileProblem* problem);

// Opens the own work file `name` in the directory where `base` really lies
// (behind any symbolic links), as open_own_file does: so that whatever name
// a run reached `base` by, it finds the same file beside it. `name` is also
// the name the file is told by.
[[nodiscard]] Status open_own_file_beside(const File& base, std::string_view name, OwnFileMode mode, File* file,
                                          OwnFileProblem* problem);

// The host path at which open_own_file_beside finds `name` beside `base`.
std::string own_file_path_beside(const File& base, std::string_view name);

// Whether anything is there under `host_path` (a name no DOS name reaches,
// such as "PELKO.DAT.txt").
bool host_file_exists(const std::string& host_path);

// Removes the file at `host_path`; one that is not there is no failure.
// Returns what failed, with the system's words.
[[nodiscard]] Status remove_host_file(const std::string& host_path);

// Renames the file at `from` to `to`, replacing the file there as one step.
// Returns what failed, with the system's words.
[[nodiscard]] Status rename_host_file(const std::string& from, const std::string& to);

// What tells one file from every other on the host, whatever its name.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t names = 1;  // the names (hard links) it has; no part of what tells it
  bool plain = true;        // a plain file on a disk, not a device, a pipe or a socket; no part of it either
};
inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

[[nodiscard]] Status file_identity(File& file, FileIdentity* identity);

// The file's full host path, links in its directories resolved; the path it
// was opened by when that cannot be had.
std::string full_host_path(const File& file);

// Holds the whole file against other runs until it is closed: shared holds
// go together, an exclusive one goes with no other. Succeeds, or fails with 70 when
// another process holds it in a way that bars this hold, with `holder` and
// `holder_pid` saying who. On a file system without locks it succeeds with
// `unheld` set: the caller must hold the file some other way.
enum class HoldMode { kShared, kExclusive };
[[nodiscard]] Status hold_file(File& file, HoldMode mode);

// Whether another open of the file could hold it in `mode` now, as far as
// the system tells without taking a lock (a lock taken to try would bar the
// board for that instant): success, or 70 with `holder` and `holder_pid` set as
// hold_file() sets them. The holds of this open, and on Linux the flock
// locks of this process, do not count. On Windows only an exclusive holder
// is met (the system tells of a shared one only to an exclusive lock).
[[nodiscard]] Status probe_hold(File& file, HoldMode mode);

// This process's id, the host's name, and whether a process of that id runs
// on this host.
int this_process_id();
std::string this_host_name();
bool process_is_running(int pid);

// When the process `pid` started, as a text that tells it from a later
// process given the same id (on Linux the boot's id and the start's clock
// ticks, on Windows its creation time); "" when the system does not say.
std::string process_start(int pid);

// Removes the file of that name; one that is not there is no failure.
[[nodiscard]] Status remove_file(const FileSystemView& view, std::string_view dos_name);

// Cuts the file to `size` bytes.
[[nodiscard]] Status truncate_file(File& file, std::uint64_t size);

[[nodiscard]] Status file_size(File& file, std::uint64_t* size);

// Flushes what was written to the disk.
[[nodiscard]] Status sync_file(File& file);

// Starts writing bytes [from, to) of the file to the disk, and does not wait:
// only a start, whose failure shows in the flush that follows. Where the
// host has no such start, nothing is done.
void start_writeback(File& file, std::uint64_t from, std::uint64_t to);

// Opens a second handle on the file for writes that go straight to the disk
// from the program's memory, past the host's cache (which then neither
// copies the bytes nor keeps them), where the host and the file's disk have
// such writes in whole pages; otherwise nothing is opened. The file's close
// closes it as well.
void open_past_cache(File& file);

// Writes as write_at does. When the file has the handle of open_past_cache
// and both `position` and `data` lie at the start of a page (kPageSize,
// platform/page_memory.h), the whole pages of the bytes go past the cache
// and the rest through it. A flush of the file flushes both.
[[nodiscard]] Status write_past_cache(File& file, std::uint64_t position, const char* data, std::size_t size);

// Flushes the directory that holds the file, so that its creation or
// removal is on the disk.
[[nodiscard]] Status sync_directory_of(File& file);

// Closes the file; a File that is not open is left alone.
[[nodiscard]] Status close_file(File& file);

}  // namespace pelko
