/*
 * Renders console models into captured streams and judges the bytes that come out, either by
 * searching them directly or by feeding them to an emulated screen and comparing its glyphs and
 * colours. The view remembers between frames what was already sent, so tests about differences
 * empty streams.out before the frame they measure. Calls to show_model are forced, except where
 * the frame limit itself is tested, so timing cannot decide the other results.
 */
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include "testing/vt_screen.h"

namespace pelko {
namespace {

// All 256 glyphs of code page 437 in byte order, byte 0 shown as a blank.
constexpr const char* kCodePage437 =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

TEST(Terminal, GlyphTableIsCodePage437) {
  std::string all;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) all += cp437_glyph(static_cast<unsigned char>(b));
  EXPECT_EQ(all, kCodePage437);
}

TEST(Terminal, AsciiStandIns) {
  EXPECT_EQ(ascii_stand_in('A'), 'A');
  EXPECT_EQ(ascii_stand_in(0), ' ');
  // Byte 205 is the double horizontal line, which has a near likeness in ASCII; 0xe1, the sharp s,
  // has none and falls to "?".
  EXPECT_EQ(ascii_stand_in(205), '=');
  EXPECT_EQ(ascii_stand_in(0x1b), '?');
  EXPECT_EQ(ascii_stand_in(0x7f), '?');
  EXPECT_EQ(ascii_stand_in(0xe1), '?');
}

// A console holding every byte value once, in colours 0..15.
Console every_byte() {
  Console c;
  clear_screen(c);
  for (int b = 0; b < 256; ++b) {
    // Rows and columns count from 1, with 64 bytes to a row: byte 200 lands in row 6, column 9,
    // with colour 8.
    Cell& cell = cell_at(c, 3 + b / 64, 1 + b % 64);
    cell.byte = static_cast<unsigned char>(b);
    cell.colour = static_cast<unsigned char>(b % 16);
  }
  return c;
}

TEST(Terminal, TheTerminalShowsTheModelAndNothingElse) {
  StandardStreams streams = captured_streams(false, true);
  TerminalView view;
  start_showing(view, streams);
  Console c = every_byte();
  show_model(view, c, streams, true);
  testing::VtScreen vt;
  vt.feed(streams.out);
  EXPECT_EQ(vt.foreign, 0) << vt.foreign_seen;
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(vt.at(3 + b / 64, 1 + b % 64), cp437_glyph(static_cast<unsigned char>(b))) << b;
    const int colour = b % 16;
    // The model's colours have blue as 1 and red as 4, while the terminal's codes have red as 31
    // and blue as 34, hence the reordering. Bright colours add 60: colour 12 is sgr[4] + 60 = 91.
    const int sgr[8] = {30, 34, 32, 36, 31, 35, 33, 37};
    // The emulator's colours lie in one flat array counted from 0, 80 to a row: byte 200 is at (2
    // + 3) * 80 + 8 = 408.
    EXPECT_EQ(vt.colour[static_cast<std::size_t>((2 + b / 64) * 80 + b % 64)],
              colour >= 8 ? sgr[colour - 8] + 60 : sgr[colour]);
  }
  EXPECT_EQ(streams.out.find("\x1b[?1049"), std::string::npos) << "no alternate screen";
}

// A terminal that has been shown a blank screen, with what it was sent
// for it put aside.
struct ShownBlankScreen {
  StandardStreams streams = captured_streams(false, true);
  TerminalView view;
  Console c;
  ShownBlankScreen() {
    start_showing(view, streams);
    clear_screen(c);
    show_model(view, c, streams, true);
    // The first frame's bytes are dropped here, so that a test sees only what its own frames send.
    streams.out.clear();
  }
};

TEST(Terminal, OnlyChangedCellsAreSent) {
  ShownBlankScreen shown;
  // The names bind to the members in their order of declaration, so reordering the struct would
  // swap them here. They are references: the calls below change `shown` itself.
  auto& [streams, view, c] = shown;
  show_model(view, c, streams, true);
  // Blank cells sent again would come out as a run of spaces, so two in a row give them away,
  // while cursor moves remain allowed.
  EXPECT_EQ(streams.out.find("  "), std::string::npos) << "an unchanged screen sends no cells";
  ASSERT_TRUE(place_cursor(c, 5, 19));
  put_text(c, "12345", false);
  streams.out.clear();
  show_model(view, c, streams, true);
  // The cursor move takes 7 bytes and the digits 5, which leaves some room for colours and a
  // closing cursor move but none for redrawing the 2000 cells.
  EXPECT_LT(streams.out.size(), 40u) << ::testing::PrintToString(streams.out);
  EXPECT_NE(streams.out.find("\x1b[5;19H"), std::string::npos);
  EXPECT_NE(streams.out.find("12345"), std::string::npos);
}

TEST(Terminal, ACellOnceShownIsNotSentAgain) {
  // Cells that differ from the blank default, so that a renderer that forgot
  // what it had shown would send them again.
  StandardStreams streams = captured_streams(false, true);
  TerminalView view;
  start_showing(view, streams);
  Console c = every_byte();
  show_model(view, c, streams, true);
  streams.out.clear();
  show_model(view, c, streams, true);
  EXPECT_LT(streams.out.size(), 20u) << "no cell again: " << ::testing::PrintToString(streams.out);
  // every_byte holds the full block once, so its glyph could only appear here if that cell were
  // sent a second time.
  EXPECT_EQ(streams.out.find(cp437_glyph(0xDB)), std::string::npos);
}

TEST(Terminal, FramesAreLimitedUnlessForced) {
  ShownBlankScreen shown;
  auto& [streams, view, c] = shown;
  ASSERT_TRUE(place_cursor(c, 1, 1));
  put_text(c, "x", false);
  // A time in the future keeps the next frame too early however slowly the test runs; the current
  // time could let the limit expire first.
  view.last_frame = std::chrono::steady_clock::now() + std::chrono::hours(1);  // as if a frame had just gone
  show_model(view, c, streams, false);
  EXPECT_EQ(streams.out, "") << "a frame right after another waits";
  show_model(view, c, streams, true);
  EXPECT_NE(streams.out.find('x'), std::string::npos);
}

TEST(Terminal, NoColourAsciiAndSmallTerminals) {
  StandardStreams streams = captured_streams(false, true);
  streams.terminal.colour = false;
  streams.terminal.utf8 = false;
  streams.terminal.rows = 10;
  streams.terminal.columns = 40;
  TerminalView view;
  start_showing(view, streams);
  Console c = every_byte();
  show_model(view, c, streams, true);
  testing::VtScreen vt(10, 40);
  vt.feed(streams.out);
  EXPECT_EQ(vt.foreign, 0) << vt.foreign_seen;
  for (int colour : vt.colour) EXPECT_EQ(colour, 0) << "no colours";
  for (unsigned char ch : streams.out) EXPECT_LT(ch, 0x80) << "ASCII only";
  EXPECT_EQ(vt.row_text(3), " " + std::string(31, '?') + " !\"#$%&'");
  EXPECT_EQ(streams.out.find("[11;"), std::string::npos) << "nothing below the terminal";
}

TEST(Terminal, DumbOrRedirectedTerminalsGetNothing) {
  StandardStreams dumb = captured_streams(false, true);
  dumb.terminal.dumb = true;
  StandardStreams redirected = captured_streams(true, false);
  // Each stream goes through a start, a forced frame and a stop, since neither forcing nor
  // stopping may write to a view that start_showing left inactive.
  for (StandardStreams* s : {&dumb, &redirected}) {
    TerminalView view;
    start_showing(view, *s);
    Console c = every_byte();
    show_model(view, c, *s, true);
    stop_showing(view, c, *s);
    EXPECT_EQ(s->out, "");
  }
}

TEST(Terminal, StoppingLeavesTheCursorBelowTheScreen) {
  StandardStreams streams = captured_streams(false, true);
  TerminalView view;
  start_showing(view, streams);
  Console c;
  clear_screen(c);
  // No frame was shown before, so this also covers a stop that has to draw the picture itself.
  stop_showing(view, c, streams);
  const std::string tail = "\x1b[0m\x1b[25;1H\r\n";
  // Without this check a shorter output would make the subtraction below wrap round and substr
  // throw.
  ASSERT_GE(streams.out.size(), tail.size());
  EXPECT_EQ(streams.out.substr(streams.out.size() - tail.size()), tail);
}

}  // namespace
}  // namespace pelko
