/*
 * Runs each case's writes through with_crlf_line_ends() in order and compares the joined results
 * with the expected bytes.
 */
#include "platform/line_ends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelko {
namespace {

TEST(LineEnds, EveryLfEndsWithCrLfOnceAcrossWrites) {
  const struct {
    const char* name;
    std::vector<std::string> writes;
    std::string expected;
  } cases[] = {
      {"bare LF", {"Processed 3 Messages\n"}, "Processed 3 Messages\r\n"},
      {"CR LF stays", {"Msg: 00001\r\n     Old Size\r\n"}, "Msg: 00001\r\n     Old Size\r\n"},
      {"blank lines", {"\n\n"}, "\r\n\r\n"},
      {"CR at the end of one write, LF at the next", {"report\r", "\nline\n"}, "report\r\nline\r\n"},
      {"a lone CR", {"a\rb"}, "a\rb"},
      {"LF first of all", {"\n"}, "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One `last` serves all writes of a case, so a split CR LF is recognised; it starts at 0 again
    // for the next case.
    char last = 0;
    std::string out;
    for (const std::string& w : c.writes) out += with_crlf_line_ends(w, &last);
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
}  // namespace pelko
