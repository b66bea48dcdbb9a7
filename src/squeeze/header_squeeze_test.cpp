#include "squeeze/header_squeeze.h"

#include <gtest/gtest.h>

#include <vector>

#include "squeeze/text_rewrite.h"
#include "testing/base_fixture.h"

namespace pelko {
namespace {

StripList strip_of(std::initializer_list<const char*> keywords) {
  StripList list;
  for (const char* k : keywords) EXPECT_TRUE(add_strip_line(k, &list));
  return list;
}

// The squeeze of `text`, with its kept lines as strings.
// `slots`: the kept lines, one a slot (the lines behind the header block,
// which the table holds in one slot, split at their CRs).
struct SqueezedText {
  SqueezeResult result;
  bool dropped;
  std::vector<std::string> slots;
  int kept_lines;
};

SqueezedText squeeze(const std::string& text, const StripList& strip) {
  LineTable table;
  const Squeezed squeezed = squeeze_text(text, strip, &table);
  SqueezedText s{squeezed.result, squeezed.dropped, {}, table.kept_lines};
  for (int i = 0; i < table.used; ++i) {
    const std::string_view slot = table.slots[static_cast<std::size_t>(i)];
    for (std::size_t at = 0;;) {
      const std::size_t cr = slot.find('\r', at);
      s.slots.emplace_back(slot.substr(at, cr == std::string_view::npos ? std::string_view::npos : cr - at));
      if (cr == std::string_view::npos) break;
      at = cr + 1;
    }
  }
  if (s.result == SqueezeResult::kDone) {
    EXPECT_EQ(static_cast<std::size_t>(s.kept_lines), s.slots.empty() ? 0 : s.slots.size() - 1);
  }
  return s;
}

using Slots = std::vector<std::string>;
const std::string kMarker("\x01PELKO");
using testing::kNul;

TEST(HeaderSqueeze, TheWorkedExample) {
  const std::string text = "Path: a!b\rSubject: hi\r\rBody" + kNul;
  ASSERT_EQ(text.size(), 28u);
  SqueezedText s = squeeze(text, strip_of({"Path:"}));
  EXPECT_TRUE(s.dropped);
  EXPECT_EQ(s.slots, (Slots{kMarker, "Subject: hi", "", "Body"}));

  LineTable table;
  squeeze_text(text, strip_of({"Path:"}), &table);
  std::string extent;
  ASSERT_TRUE(compose_extent(table, text.size(), &extent));
  EXPECT_EQ(kept_size(table), 25u);
  EXPECT_EQ(extent, kMarker + "\rSubject: hi\r\rBody\r" + std::string(3, '\0'));
}

TEST(HeaderSqueeze, DropRulesInTheHeaderBlock) {
  const StripList strip = strip_of({"X-", "Path:"});
  struct Case {
    std::string header_line;
    bool dropped;
  } cases[] = {
      {"   abc", true},         // a continuation: three blanks, longer than 5 bytes
      {"   ab", false},         // 5 bytes: kept
      {"\tabc def", false},     // a tab is no blank
      {"  abcdef", false},      // two blanks only
      {"X-Mailer: Foo", true},  // keyword, case-sensitive prefix
      {"X-", true},
      {"x-mailer: foo", false},
      {" X-Mailer: Foo", false},
      {"X", false},  // shorter than the keyword
      {"Path:", true},
      {"Path", false},
  };
  for (const Case& c : cases) {
    SqueezedText s = squeeze("From: a\r" + c.header_line + "\r\rBody\r" + kNul, strip);
    EXPECT_EQ(s.dropped, c.dropped) << c.header_line;
    if (c.dropped)
      EXPECT_EQ(s.slots, (Slots{kMarker, "From: a", "", "Body", ""})) << c.header_line;
    else
      EXPECT_EQ(s.slots, (Slots{kMarker, "From: a", c.header_line, "", "Body", ""})) << c.header_line;
  }
}

TEST(HeaderSqueeze, BodyLinesAreNeverDropped) {
  SqueezedText s = squeeze("A: 1\r\rX-Mailer: y\r   indented line\r\x01PELKO" + kNul, strip_of({"X-"}));
  EXPECT_FALSE(s.dropped);
  EXPECT_EQ(s.slots, (Slots{kMarker, "A: 1", "", "X-Mailer: y", "   indented line", kMarker}));
}

TEST(HeaderSqueeze, TheMarkerOnAnyHeaderLineLeavesTheMessageAlone) {
  const StripList strip = strip_of({"Path:"});
  for (const std::string& text : {
           kMarker + "\rPath: x\r      continued\r\rBody" + kNul,       // first line
           "Path: x\r      continued\r" + kMarker + "\r\rBody" + kNul,  // third line, after drops
           "Path: x\r\x01xyzPELKO\r\rBody" + kNul,                      // other bytes in between
       }) {
    SqueezedText s = squeeze(text, strip);
    EXPECT_FALSE(s.dropped) << ::testing::PrintToString(text);
  }
  EXPECT_TRUE(squeeze("Path: x\r\x01PELK\r\r" + kNul, strip).dropped) << "not the marker";
  EXPECT_TRUE(squeeze("Path: x\rPELKO\r\r" + kNul, strip).dropped) << "no byte 1 first";
}

TEST(HeaderSqueeze, HowTextsEnd) {
  const StripList strip = strip_of({"Path:"});
  // The NUL alone: one kept empty line.
  SqueezedText nul = squeeze(kNul, strip);
  EXPECT_FALSE(nul.dropped);
  EXPECT_EQ(nul.slots, (Slots{kMarker, ""}));
  // A last header line dropped at the NUL ends the text.
  SqueezedText at_nul = squeeze("A\rPath: x" + kNul, strip);
  EXPECT_TRUE(at_nul.dropped);
  EXPECT_EQ(at_nul.slots, (Slots{kMarker, "A"}));
  // Every line dropped: the table stays empty.
  SqueezedText all = squeeze("Path: a\rPath: b" + kNul, strip);
  EXPECT_TRUE(all.dropped);
  EXPECT_EQ(all.slots, Slots{});
  // The end of the file acts as the NUL: the unfinished line is kept...
  SqueezedText eof = squeeze("Path: a\rA: b\r\rBody", strip);
  EXPECT_TRUE(eof.dropped);
  EXPECT_EQ(eof.slots, (Slots{kMarker, "A: b", "", "Body"}));
  // ...or dropped by the header rules, and a CR at the end gives an empty line.
  EXPECT_EQ(squeeze("A\rPath: a", strip).slots, (Slots{kMarker, "A"}));
  EXPECT_EQ(squeeze("Path: a\rA\r", strip).slots, (Slots{kMarker, "A", ""}));
  // No bytes at all (an offset at the end of the file): nothing dropped.
  EXPECT_FALSE(squeeze("", strip).dropped);
}

TEST(HeaderSqueeze, CrLfTextsNeverEndTheirHeaderBlock) {
  SqueezedText s = squeeze("Path: a\r\nA: b\r\n\r\n   continued\r\nBody\r\n" + kNul, strip_of({"Path:"}));
  EXPECT_TRUE(s.dropped);
  EXPECT_EQ(s.slots, (Slots{kMarker, "\nA: b", "\n", "\n   continued", "\nBody", "\n"}));
}

// In the header block or behind it, where the table holds the lines in one
// slot: 999 kept lines fit, a 1000th does not.
TEST(HeaderSqueeze, TheLineTableHolds999KeptLines) {
  const StripList strip = strip_of({"Path:"});
  for (const std::string head : {"Path: x\r", "Path: x\rA: a\r\r"}) {
    SCOPED_TRACE(head.size() > 8 ? "behind the header block" : "in the header block");
    std::string text = head;
    const int head_lines = head.size() > 8 ? 2 : 0;
    for (int i = 0; i < 998 - head_lines; ++i) text += "L\r";
    SqueezedText full = squeeze(text + "L" + kNul, strip);  // 999 kept lines
    EXPECT_EQ(full.result, SqueezeResult::kDone);
    EXPECT_EQ(full.slots.size(), 1000u);
    EXPECT_EQ(full.kept_lines, 999);
    SqueezedText over = squeeze(text + "L\rL" + kNul, strip);  // 1000 kept lines
    EXPECT_EQ(over.result, SqueezeResult::kTableFull);
    SqueezedText ends_in_cr = squeeze(text + "L\r" + kNul, strip);  // 1000: the empty last line counts
    EXPECT_EQ(ends_in_cr.result, SqueezeResult::kTableFull);
  }
}

}  // namespace
}  // namespace pelko
