// The program's name and version, as the status screen, the log banner and
// --version show them.
#pragma once

#include <string_view>

namespace pelko {

inline constexpr std::string_view kProgramTitle = "PELKO v1.10";
inline constexpr std::string_view kVersion = "1.10";

}  // namespace pelko
