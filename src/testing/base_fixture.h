// Small hand-made message bases for whole-run tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelko::testing {

// The NUL that ends a message text.
inline const std::string kNul(1, '\0');

struct FixtureMessage {
  int number = 1;
  std::string from = "Ann";
  std::string to = "All";
  std::string subject = "Hello";
  int board = 7;     // the fixture's Internet board
  std::string text;  // written as given: the caller puts the NUL in
  unsigned status = 0;
  std::optional<std::uint32_t> offset;  // default: where the text was written
};

// Writes MSGHDR.BBS, MSG.BBS, PELKO.DAT (the keywords, one a line) and
// PELKO.CFG (every directory ".", board 7) into `dir`.
void write_base(const std::string& dir, const std::vector<FixtureMessage>& messages,
                const std::string& keywords = "Path:\r\nX-Mailer:\r\n");

// The offsets at which write_base put each message's text.
std::vector<std::uint32_t> text_offsets(const std::vector<FixtureMessage>& messages);

}  // namespace pelko::testing
