// Showing the console model on a real terminal.
//
// Each cell is drawn as the UTF-8 glyph of its code page 437 byte (or an
// ASCII stand-in where the locale is not UTF-8) in its colour, in the
// terminal's top-left 80 x 25 cells. Only cells that changed since the last
// frame are sent, one write per frame. No byte of the model ever reaches the
// terminal as itself: a frame holds only cursor moves, colours and glyphs.
// The alternate screen is never used, so the picture stays after the run.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/streams.h"

namespace pelko {

struct TerminalView {
  bool active = false;  // the model is being shown
  bool drawn_once = false;
  std::array<Cell, kScreenRows * kScreenColumns> shown{};
  std::chrono::steady_clock::time_point last_frame{};
  std::string frame;  // reused for every frame
};

// The UTF-8 text of the glyph of code page 437 byte `byte`; byte 0 is a blank.
std::string_view cp437_glyph(unsigned char byte);

// `bytes` as code page 437 text in UTF-8: printable ASCII as itself, every
// other byte as its glyph. What a DOS name looks like to the sysop.
std::string cp437_text(std::string_view bytes);

// The ASCII stand-in of `byte`, for terminals whose character set is not UTF-8.
char ascii_stand_in(unsigned char byte);

// Starts showing the model: the terminal is cleared on the first frame.
// Does nothing unless standard output is a terminal that can show it.
void start_showing(TerminalView& view, const StandardStreams& streams);

// Sends the cells that changed since the last frame; unless `force`, at most
// about 30 frames a second.
void show_model(TerminalView& view, const Console& console, StandardStreams& streams, bool force);

// Ends the showing: the final frame, the colours reset and the cursor at the
// start of the line below row 25.
void stop_showing(TerminalView& view, const Console& console, StandardStreams& streams);

}  // namespace pelko
