// A small terminal for the tests: it takes what the renderer sent and keeps
// the picture a terminal would show. It knows only the sequences the renderer
// may send (cursor moves, clearing, colours) and counts anything else, so a
// test can tell that nothing foreign reached the terminal.
#pragma once

#include <string>
#include <vector>

namespace pelko::testing {

struct VtScreen {
  int rows = 25, columns = 80;
  std::vector<std::string> glyph;  // rows * columns UTF-8 glyphs
  std::vector<int> colour;         // SGR foreground number, 0 for none
  int row = 1, column = 1;
  int current_colour = 0;
  int foreign = 0;  // control bytes or sequences the renderer must never send
  std::string foreign_seen;

  VtScreen(int rows = 25, int columns = 80);
  void feed(const std::string& bytes);
  std::string row_text(int row) const;  // the row's glyphs, trailing blanks cut
  const std::string& at(int row, int column) const {
    return glyph[static_cast<std::size_t>((row - 1) * columns + column - 1)];
  }
};

}  // namespace pelko::testing
