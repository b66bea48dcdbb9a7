// The programs' exit codes beside the error numbers.
#pragma once

namespace pelko {

// Exit codes: 0 for a normal end, 1 for the stop (usage, board-number
// range), the error number (5..255) for an error stop.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitStop = 1;
// pelko-check's: a run would go through, and there is something to warn of.
inline constexpr int kExitWarnings = 2;
// pelko: the run went through, but left alone messages that a stopped run's
// group left neither old nor rewritten (each named in a closing line).
inline constexpr int kExitLeftAlone = 2;

}  // namespace pelko
