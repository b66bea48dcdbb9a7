// A seam for the crash-state tests: every change a run makes to its files
// (a write, a truncation, a flush, a file created, removed or renamed, a
// directory flushed) is kept in order. Normal runs leave g_io_record null, which costs
// one test of a pointer per operation.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pelko {

struct IoEvent {
  // kSyncFailed: a flush that failed (what it was to write may be lost, even
  // if a later flush succeeds).
  // kRename: the file `path` renamed to `data`, over any file of that name.
  enum class Kind { kCreate, kWrite, kTruncate, kSync, kSyncFailed, kRemove, kSyncDirectory, kRename };
  Kind kind;
  std::string path;          // the file's host path; the directory's for kSyncDirectory
  std::uint64_t offset = 0;  // kWrite: where; kTruncate: the new size
  std::string data;          // kWrite: the bytes that reached the file; kRename: the new host path
};

inline std::vector<IoEvent>* g_io_record = nullptr;
inline std::mutex g_io_record_mutex;  // the disk helper records its flushes from its own thread

inline void record_io(IoEvent::Kind kind, const std::string& path, std::uint64_t offset = 0,
                      std::string_view data = {}) {
  if (g_io_record == nullptr) [[likely]]
    return;
  std::lock_guard<std::mutex> lock(g_io_record_mutex);
  g_io_record->push_back(IoEvent{kind, path, offset, std::string(data)});
}

}  // namespace pelko
