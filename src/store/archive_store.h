// The undo archive's file as the runs read it: the thin layer between the
// archive's format (squeeze/undo_archive.h, plain functions of bytes) and
// PELKO.UND. The archive grows with every run, so it is walked by its
// records' heads, and only the bodies that are needed are read.
#pragma once

#include <string>

#include "platform/file.h"
#include "platform/status.h"
#include "squeeze/undo_archive.h"

namespace pelko {

// Walks the archive's records by their heads. Every record's body is read
// and checked when `check_all`; else only the last one's, the run records'
// (which tell whose base it is), and the one in front of a last run end
// (the last group of the run an undo would put back first). Returns what
// failed: a read.
[[nodiscard]] Status index_archive(File& archive, bool check_all, ArchiveIndex* index);

// Reads the body of `record`. Returns what failed: a read, or a body that
// no longer checks out (kDeviceIoError).
[[nodiscard]] Status read_archive_body(File& archive, const ArchiveRecord& record, std::string* body);

}  // namespace pelko
