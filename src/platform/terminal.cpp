#include "platform/terminal.h"

#include <algorithm>
#include <cstdio>

namespace pelko {
namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds(33);

// Code page 437, bytes 0..31 and 127..255 as Unicode code points; 32..126
// are ASCII.
constexpr char16_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kHighGlyphs[129] = {
    0x2302,                                                          // 127
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Three bytes are enough for a char16_t outside the surrogates, and the tables hold none. U+2550
// becomes E2 95 90.
std::string utf8(char16_t code) {
  std::string s;
  if (code < 0x80) {
    s += static_cast<char>(code);
  } else if (code < 0x800) {
    s += static_cast<char>(0xC0 | (code >> 6));
    s += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (code >> 12));
    s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (code & 0x3F));
  }
  return s;
}

struct GlyphTable {
  std::array<std::string, 256> glyph;
  GlyphTable() {
    for (int b = 0; b < 256; ++b) {
      char16_t code = b < 32 ? kLowGlyphs[b] : b < 127 ? static_cast<char16_t>(b) : kHighGlyphs[b - 127];
      glyph[static_cast<std::size_t>(b)] = utf8(code);
    }
  }
};

// Built once, on the first call; the views cp437_glyph() returns point into it, so it must not be
// rebuilt or changed.
const GlyphTable& glyph_table() {
  static const GlyphTable table;
  return table;
}

// Text-mode colour numbers to SGR: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, and 8..15 their bright forms.
constexpr int kSgrBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The background is always black. Colour 12 gives 12 & 7 = 4, base 1, and so "91;40", bright red.
void append_sgr(std::string& out, int colour) {
  char sgr[32];
  int base = kSgrBase[colour & 7];
  std::snprintf(sgr, sizeof sgr, "\x1b[%d;40m", colour >= 8 ? 90 + base : 30 + base);
  out += sgr;
}

void append_move(std::string& out, int row, int column) {
  char cup[32];
  std::snprintf(cup, sizeof cup, "\x1b[%d;%dH", row, column);
  out += cup;
}

}  // namespace

std::string_view cp437_glyph(unsigned char byte) { return glyph_table().glyph[byte]; }

// Control bytes become glyphs too: a LF (10) turns into U+25D9 and does not end a line.
std::string cp437_text(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F)
      text += c;
    else
      text += cp437_glyph(byte);
  }
  return text;
}

// Gives exactly one character for each byte, so columns stay aligned; 205 is the double horizontal
// line, U+2550 in the table.
char ascii_stand_in(unsigned char byte) {
  if (byte == 0) return ' ';
  if (byte >= 0x20 && byte <= 0x7E) return static_cast<char>(byte);
  if (byte == 205) return '=';
  return '?';
}

void start_showing(TerminalView& view, const StandardStreams& streams) {
  view.active = streams.stdout_is_terminal && !streams.terminal.dumb;
}

void show_model(TerminalView& view, const Console& console, StandardStreams& streams, bool force) {
  if (!view.active) return;
  const auto now = std::chrono::steady_clock::now();
  // A skipped frame loses nothing: view.shown is unchanged, so the next frame drawn picks up the
  // differences.
  if (!force && view.drawn_once && now - view.last_frame < kFrameInterval) return;
  view.last_frame = now;

  const TerminalSettings& t = streams.terminal;
  std::string& out = view.frame;
  out.clear();
  if (!view.drawn_once) out += "\x1b[H\x1b[2J";
  // No cell has these values, so the first cell sent gets its own move and, with colour on, its
  // own colour sequence.
  int at_row = 0, at_column = 0, at_colour = -1;
  const int rows = std::min(kScreenRows, t.rows);
  const int columns = std::min(kScreenColumns, t.columns);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      // The step is the model's full width, not the terminal's, so a narrower terminal cuts rows
      // off instead of shifting them.
      const std::size_t i = static_cast<std::size_t>((r - 1) * kScreenColumns + (c - 1));
      const Cell& cell = console.cells[i];
      if (view.drawn_once && cell == view.shown[i]) continue;
      view.shown[i] = cell;
      if (r != at_row || c != at_column) append_move(out, r, c);
      if (t.colour && cell.colour != at_colour) {
        append_sgr(out, cell.colour);
        at_colour = cell.colour;
      }
      if (t.utf8)
        out += cp437_glyph(cell.byte);
      else
        out += ascii_stand_in(cell.byte);
      at_row = r;
      // The glyph moved the cursor one column on, so a changed neighbour needs no move. After the
      // last column this names a place outside the drawn area, which forces a move for whatever
      // follows.
      at_column = c + 1;
    }
  }
  view.drawn_once = true;
  // The visible cursor stands at the model's position (on column 80 when the
  // position is just behind the row).
  const int cursor_row = std::min(console.row, rows);
  const int cursor_column = std::min({console.column, kScreenColumns, columns});
  if (cursor_row != at_row || cursor_column != at_column) append_move(out, cursor_row, cursor_column);
  write_standard_output(streams, out);
}

void stop_showing(TerminalView& view, const Console& console, StandardStreams& streams) {
  if (!view.active) return;
  // Forced, because the latest changes may have been held back by the frame interval.
  show_model(view, console, streams, /*force=*/true);
  std::string out;
  if (streams.terminal.colour) out += "\x1b[0m";
  // From the last drawn row the line end goes below the picture, scrolling if that is the
  // terminal's bottom row, so later text does not overwrite it.
  append_move(out, std::min(kScreenRows, streams.terminal.rows), 1);
  out += "\r\n";
  write_standard_output(streams, out);
  view.active = false;
}

}  // namespace pelko
