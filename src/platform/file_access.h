// Who may read and write a file, kept when the file is written anew: the
// new file is written under another name, takes the old one's access, and
// then takes its name.
#pragma once

#include <string>

#include "platform/file.h"
#include "platform/status.h"

namespace pelko {

// Gives `file` the access that `model` has. On a POSIX host its owner and
// group, as far as the system lets this user give them (a user that is not
// root may give a file no other owner, and only a group it belongs to: what
// is refused is passed over), then its permission bits. On Windows its
// attributes (read-only, hidden, system, archive); its access list comes
// with replace_host_file.
[[nodiscard]] Status take_access_of(File& file, File& model);

// Renames the file at `from` to `to`, over the file there, as one step, as
// rename_host_file does. On Windows the file then has the access list and
// the attributes of the one it replaced (read-only too), where the system
// can keep them. Returns what failed, with the system's words.
[[nodiscard]] Status replace_host_file(const std::string& from, const std::string& to);

}  // namespace pelko
