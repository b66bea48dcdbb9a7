// The steps the programs take first: the configuration's name checked, the
// message base's two files opened and held, PELKO.DAT loaded, and for the
// programs that rewrite the base the log, a stopped run's group and the
// undo archive.
#pragma once

#include <string_view>

#include "run/run_state.h"

namespace pelko {

// What a driver does with the message base: rewrites it (a missing file
// created, both held exclusively), or only looks at it (nothing created,
// both held shared, so that no run rewrites them meanwhile).
enum class BaseUse { kRewrite, kLook };

// What pelko-check says of a hold a run would be refused.
inline constexpr std::string_view kRunWouldStop = "pelko will stop before it writes anything";

// The usage stop when the configuration's name is too short to be one.
void stop_without_a_name(RunState& run, std::string_view usage_line);

// The two files of the message base, opened and held (and told of when
// they were not there), with the lock file: taken to rewrite the base,
// looked at to look.
void open_base(RunState& run, BaseUse use);

// PELKO.DAT, and what is told of it.
void load_keywords(RunState& run);

// A keyword with a LF in it (the file has LF line ends), or a list in
// UTF-16, would mark messages squeezed that keep their keyword lines: pelko
// stops before the pass, and pelko-check says it will, with the same
// command that converts the file.
void stop_on_unreadable_keywords(RunState& run);
void tell_of_unreadable_keywords(RunState& run);

// What every driver that rewrites the base does first, up to its banner:
// the screen, the configuration, the log and the base held, a stopped run's
// group put back, the undo archive opened.
void start_up_rewrite(RunState& run, std::string_view usage_line);

// A directory of the configuration that names none: where its bytes beyond
// ASCII look like another encoding, a line says so.
void tell_of_encodings(RunState& run);

}  // namespace pelko
