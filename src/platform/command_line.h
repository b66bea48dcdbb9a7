// The command line as DOS hands it over.
#pragma once

#include <string>

namespace pelko {

// The arguments after the program's name, joined by blanks, as the bytes
// of DOS names: on Windows, the system's own wide-character command line
// in code page 437 (a character it cannot hold becomes "?", which no DOS
// name may hold).
std::string command_line_text(int argc, char** argv);

}  // namespace pelko
