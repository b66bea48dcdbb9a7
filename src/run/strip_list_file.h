// The strip list as a run reads it from PELKO.DAT.
#pragma once

#include <string>

#include "platform/dos_name.h"
#include "squeeze/strip_list.h"

namespace pelko {

// Loads strip_dir + "PELKO.DAT" into *list, and counts the keyword lines
// past the seventh. On failure (the file cannot be opened or read) the run
// ends through an error stop.
void load_strip_list(const FileSystemView& files, const std::string& strip_dir, StripList* list);

}  // namespace pelko
