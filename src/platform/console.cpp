/*
 * Writes text into the console's cells as a small terminal would, moving the position along.
 * put_text stores plain bytes directly and hands control bytes, and a byte due at column 81, to
 * put_byte, which acts on them or shows them through show_byte. The wrap is put off: a full row
 * leaves the column at 81, and the next row begins only when a further byte needs a cell, so a
 * line end after 80 bytes moves down one row, not two.
 */
#include "platform/console.h"

#include <algorithm>

namespace pelko {
namespace {

constexpr unsigned char kBell = 7;
constexpr unsigned char kTab = 9;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kHome = 11;
constexpr unsigned char kFormFeed = 12;
constexpr unsigned char kReturn = 13;
constexpr unsigned char kRight = 28;
constexpr unsigned char kLeft = 29;
constexpr unsigned char kUp = 30;
constexpr unsigned char kDown = 31;
constexpr int kTabWidth = 8;

void blank_rows(Console& c, int first, int last) {
  for (int r = first; r <= last; ++r)
    for (int col = 1; col <= kScreenColumns; ++col)
      cell_at(c, r, col) = Cell{' ', static_cast<unsigned char>(c.colour)};
}

// Must name the same codes as the switch in put_byte: one left out here would be stored by
// put_text as a glyph.
bool is_control(unsigned char byte) {
  return byte == kBell || (byte >= kTab && byte <= kReturn) || (byte >= kRight && byte <= kDown);
}

void show_byte(Console& c, unsigned char byte) {
  if (c.column > kScreenColumns) line_end(c);
  cell_at(c, c.row, c.column) = Cell{byte, static_cast<unsigned char>(c.colour)};
  ++c.column;
}

}  // namespace

void clear_screen(Console& c) {
  blank_rows(c, 1, kScreenRows);
  c.row = 1;
  c.column = 1;
}

bool place_cursor(Console& c, int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) return false;
  c.row = row;
  c.column = column;
  return true;
}

void line_end(Console& c) {
  c.column = 1;
  if (c.row < kScrollRows) {
    ++c.row;
    return;
  }
  // Rows 2..24 move to 1..23. The ranges overlap, which std::copy allows because the target starts
  // before the source; row 25 lies behind both.
  auto first = c.cells.begin();
  std::copy(first + kScreenColumns, first + kScrollRows * kScreenColumns, first);
  blank_rows(c, kScrollRows, kScrollRows);
  c.row = kScrollRows;
}

void put_byte(Console& c, unsigned char byte) {
  switch (byte) {
    case kBell:
      // Takes no cell; and no bell is sounded, so that a Subject cannot ring
      // the sysop's terminal.
      return;
    case kTab:
      // Blanks up to the next column 8k + 1 after the current one.
      do {
        // Shown before the test, so a tab at column 9 still moves, to 17. At column 81 the first
        // blank wraps, and the tab ends at column 9 of the next row.
        show_byte(c, ' ');
      } while ((c.column - 1) % kTabWidth != 0);
      return;
    case kLineFeed:
    case kReturn: line_end(c); return;
    case kHome:
      c.row = 1;
      c.column = 1;
      return;
    case kFormFeed:
      blank_rows(c, 1, kScrollRows);
      c.row = 1;
      c.column = 1;
      return;
    case kRight:
      if (c.column < kScreenColumns) ++c.column;
      return;
    case kLeft:
      if (c.column > 1) c.column = std::min(c.column - 1, kScreenColumns);
      return;
    case kUp:
      if (c.row > 1) --c.row;
      return;
    case kDown:
      if (c.row < kScreenRows) ++c.row;
      return;
    default: show_byte(c, byte);
  }
}

void put_text(Console& c, std::string_view text, bool fit_test) {
  // Column 70 leaves 80 - 70 + 1 = 11 bytes, column 81 none. Control bytes count in the text's
  // length too.
  const int room = kScreenColumns - c.column + 1;
  if (fit_test && static_cast<int>(text.size()) > room && c.column != 1) line_end(c);
  const auto colour = static_cast<unsigned char>(c.colour);
  // The bytes that fit in the row go straight into their cells, up to the
  // first control byte; the rest one at a time.
  std::size_t i = 0;
  // Column 81 has no cell: in row 25 its index would be 24 * 80 + 80 = 2000, just past the array.
  if (c.column <= kScreenColumns) {
    Cell* cell = &cell_at(c, c.row, c.column);
    const std::size_t fit = std::min(text.size(), static_cast<std::size_t>(kScreenColumns - c.column + 1));
    for (; i < fit; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (is_control(byte)) break;
      cell[i] = Cell{byte, colour};
    }
    c.column += static_cast<int>(i);
  }
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // put_byte may have moved the position anywhere, so the cell is looked up afresh for each
    // byte.
    if (c.column <= kScreenColumns && !is_control(byte)) {
      cell_at(c, c.row, c.column++) = Cell{byte, colour};
    } else {
      put_byte(c, byte);
    }
  }
}

std::string row_bytes(const Console& c, int row) {
  std::string bytes;
  for (int col = 1; col <= kScreenColumns; ++col) bytes += static_cast<char>(cell_at(c, row, col).byte);
  return bytes;
}

}  // namespace pelko
