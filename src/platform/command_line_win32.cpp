#include "platform/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/wide_text_win32.h"

namespace pelko {

std::string command_line_text(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string text;
  if (wide == nullptr) {
    // The C runtime's arguments, in the ANSI code page, are all there is.
    for (int i = 1; i < argc; ++i) text += (i > 1 ? " " : "") + std::string(argv[i]);
    return text;
  }
  for (int i = 1; i < count; ++i) {
    if (i > 1) text += ' ';
    text += dos_text_from(wide[i]);
  }
  LocalFree(wide);
  return text;
}

}  // namespace pelko
