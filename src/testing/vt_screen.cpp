/*
 * Interprets terminal output byte by byte and keeps the resulting picture as a grid of glyphs and
 * colours. The cursor and current colour last from one feed to the next, but an unfinished escape
 * sequence does not, so each call must hold whole sequences. Input it does not know is counted and
 * named in foreign_seen.
 */
#include "testing/vt_screen.h"

#include <cstdlib>

namespace pelko::testing {

VtScreen::VtScreen(int r, int c)
    : rows(r), columns(c), glyph(static_cast<std::size_t>(r * c), " "), colour(static_cast<std::size_t>(r * c), 0) {}

void VtScreen::feed(const std::string& b) {
  std::size_t i = 0;
  auto put = [&](const std::string& g) {
    // A glyph outside the grid is dropped, yet the column still moves on: there is no wrapping or
    // scrolling.
    if (row >= 1 && row <= rows && column >= 1 && column <= columns) {
      glyph[static_cast<std::size_t>((row - 1) * columns + column - 1)] = g;
      colour[static_cast<std::size_t>((row - 1) * columns + column - 1)] = current_colour;
    }
    ++column;
  };
  while (i < b.size()) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c == 0x1b) {
      if (i + 1 < b.size() && b[i + 1] == '[') {
        std::size_t j = i + 2;
        std::string params;
        while (j < b.size() && ((b[j] >= '0' && b[j] <= '9') || b[j] == ';')) params += b[j++];
        char final = j < b.size() ? b[j] : '\0';
        std::vector<int> p;
        std::size_t k = 0;
        // An empty parameter becomes 0, and the <= lets the loop run once even for no parameters:
        // "" gives {0}, "5;" gives {5, 0} and "0;31" gives {0, 31}.
        while (k <= params.size()) {
          std::size_t e = params.find(';', k);
          if (e == std::string::npos) e = params.size();
          p.push_back(e > k ? std::atoi(params.substr(k, e - k).c_str()) : 0);
          k = e + 1;
        }
        if (final == 'H') {
          // Rows and columns count from 1, and 0 or a missing value means 1, so "5;" moves to row
          // 5, column 1.
          row = p.size() > 0 && p[0] ? p[0] : 1;
          column = p.size() > 1 && p[1] ? p[1] : 1;
        } else if (final == 'J' && params == "2") {
          for (auto& g : glyph) g = " ";
          for (auto& x : colour) x = 0;
        } else if (final == 'm') {
          for (int v : p) {
            if (v == 0)
              current_colour = 0;
            else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97))
              current_colour = v;
            else if (v != 40) {
              ++foreign;
              foreign_seen += "SGR" + std::to_string(v) + " ";
            }
          }
        } else {
          ++foreign;
          foreign_seen += std::string("CSI") + params + final + " ";
        }
        i = j + 1;
        continue;
      }
      ++foreign;
      foreign_seen += "ESC ";
      ++i;
      continue;
    }
    if (c == '\r') {
      column = 1;
      ++i;
      continue;
    }
    if (c == '\n') {
      ++row;
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7f) {
      ++foreign;
      foreign_seen += "ctl" + std::to_string(c) + " ";
      ++i;
      continue;
    }
    // The lead byte gives the length of the UTF-8 sequence, so 0xE2 takes 3 bytes, which fill one
    // cell together.
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    put(b.substr(i, len));
    i += len;
  }
}

std::string VtScreen::row_text(int r) const {
  std::string text;
  std::string pending;
  for (int c = 1; c <= columns; ++c) {
    const std::string& g = at(r, c);
    // Blanks are held back until a glyph follows, so inner gaps survive while those at the row's
    // end are dropped.
    if (g == " ") {
      pending += ' ';
    } else {
      text += pending + g;
      pending.clear();
    }
  }
  return text;
}

}  // namespace pelko::testing
