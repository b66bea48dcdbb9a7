// The console: an 80 x 25 colour text screen held in memory. Each cell holds
// a byte (shown as its code page 437 glyph) and a foreground colour on black.
// This model is what the run writes to; the terminal renderer shows it.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pelko {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScrollRows = 24;  // rows 1..24 scroll; row 25 never moves
inline constexpr int kStartColour = 7;  // light grey

struct Cell {
  unsigned char byte = ' ';
  unsigned char colour = kStartColour;
  bool operator==(const Cell&) const = default;
};

struct Console {
  std::array<Cell, kScreenRows * kScreenColumns> cells{};
  int row = 1;     // 1..25
  int column = 1;  // 1..81; 81 is just behind the end of the row
  int colour = kStartColour;
};

inline Cell& cell_at(Console& c, int row, int column) {
  return c.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}
inline const Cell& cell_at(const Console& c, int row, int column) {
  return c.cells[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}

// Blanks all 25 rows in the current colour; the position becomes (1, 1).
void clear_screen(Console& console);

// Sets the position. Returns false (and changes nothing) for a row outside
// 1..25 or a column outside 1..80.
[[nodiscard]] bool place_cursor(Console& console, int row, int column);

// Column 1 of the next row; from row 24 or 25, rows 1..24 scroll up by one
// and the position becomes (24, 1).
void line_end(Console& console);

// Writes one byte at the position: a wrap first when the column is 81; the
// control bytes 7, 9, 10, 11, 12, 13 and 28..31 act instead of showing.
void put_byte(Console& console, unsigned char byte);

// Writes `text` byte by byte. With `fit_test`, a text longer than the room
// left on the row starts on the next row unless the position is in column 1.
void put_text(Console& console, std::string_view text, bool fit_test);

// The 80 bytes of a row, for tests and diagnostics.
std::string row_bytes(const Console& console, int row);

}  // namespace pelko
