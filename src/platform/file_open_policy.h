// What the file layers of both hosts do alike around an open: the names
// kept for the reports, a refusal and its reason.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/dos_name.h"
#include "platform/file.h"

namespace pelko {

// The refusal `error` of an operation on `file`, for the reason `why`.
inline Status refuse(const File& file, int error, std::string why) { return {error, &file, std::move(why)}; }

// Starts an open: the names are kept for the reports, and a name that
// cannot be resolved is refused with its reason (*refused).
inline bool begin_open(const FileSystemView& view, std::string_view dos_name, File* file, ResolvedName* name,
                       Status* refused) {
  *name = resolve_dos_name(view, dos_name);
  file->name = std::string(dos_name);
  file->host_path = name->host_path;
  if (name->error != 0) *refused = refuse(*file, name->error, name->why);
  return name->error == 0;
}

// The host's part of opening an own work file (open_own_file): opens
// `file->host_path`, refusing what is not a plain file with one name.
Status open_own_host_file(OwnFileMode mode, File* file, OwnFileProblem* problem);

}  // namespace pelko
