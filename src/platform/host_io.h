// The host's own calls on an open file: each makes one system call and
// returns 0 or the host's code of its failure (an errno, or a Win32 error
// code). The file layer's policy (platform/file_io.cpp) wraps them once: the
// loops over short reads and writes, the words of a failure, and the seams
// for fault injection and the recording of changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/io_error.h"

namespace pelko {

using HostCode = unsigned long;

// Reads or writes up to `size` bytes at `position`; *done gets how many (0
// from a read at the end of the file).
HostCode host_read(NativeHandle handle, std::uint64_t position, void* data, std::size_t size, std::size_t* done);
HostCode host_write(NativeHandle handle, std::uint64_t position, const void* data, std::size_t size, std::size_t* done);

// Flushes the file's data and size to the disk (0 as well for a device that
// has nothing to flush, or a file system that flushes nothing).
HostCode host_flush(NativeHandle handle);

// A second handle on the open file `handle` for writes past the host's
// cache, in whole pages (kPageSize) of memory and of the file; fails where
// the host or the file's disk has no such writes in pages of that size.
HostCode host_open_past_cache(NativeHandle handle, NativeHandle* past_cache);
HostCode host_close(NativeHandle handle);
HostCode host_size(NativeHandle handle, std::uint64_t* size);
HostCode host_truncate(NativeHandle handle, std::uint64_t size);

// How an open may use a file that is there.
enum class HostAccess { kRead, kWrite, kReadWrite };

// Opens a file that is there, shared with other programs as DOS shared it
// (the holds, not the sharing, keep two runs apart).
HostCode host_open(const std::string& path, HostAccess access, NativeHandle* handle);

// Creates a file that is not there, empty (and closes it again).
HostCode host_create_empty(const std::string& path);

// Opens one of the program's own files (the journal, the lock file) by
// itself, never through a symbolic link: one that is there (for reading, or
// reading and writing), or a new one (a name that is taken fails). A name
// that is not a plain file with one name sets *problem, whether the open
// failed (its code returned) or not (then closed again, and 0 returned with
// *handle untouched).
HostCode host_open_own(const std::string& path, OwnFileMode mode, NativeHandle* handle, OwnFileProblem* problem);

// Removes the file; removing one that is not there fails with a code that
// host_code_is_not_found knows.
HostCode host_remove(const std::string& path);

// Renames `from` to `to`, replacing a file of that name.
HostCode host_rename(const std::string& from, const std::string& to);

// What a code says: the file is there after all (a creation that met
// another); the access is refused (the opens fall back to less of it); and,
// of a refusal after the last fallback, whether the file is held or the
// disk write-protected (70) rather than refused for any other cause (75).
bool host_code_is_exists(HostCode code);
bool host_code_is_not_found(HostCode code);
bool host_code_is_access_refusal(HostCode code);
bool host_code_is_held(HostCode code);

// The system's words for a code.
std::string host_words(HostCode code);

// The host's code for an errno that a test injects.
HostCode host_code_of_injected(int err);

}  // namespace pelko
