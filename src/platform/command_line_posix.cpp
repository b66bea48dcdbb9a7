/*
 * Joins argv[1] onwards with single blanks, bytes unchanged; no arguments give an empty text.
 */
#include "platform/command_line.h"

namespace pelko {

std::string command_line_text(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

}  // namespace pelko
