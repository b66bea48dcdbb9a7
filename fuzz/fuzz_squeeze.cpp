// The squeeze and rewrite of one text. The first byte picks keywords from a
// small list; the rest is the text, up to its first NUL.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "squeeze/header_squeeze.h"
#include "squeeze/text_rewrite.h"

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = text.find('\r', at);
    lines.push_back(text.substr(at, (end == std::string_view::npos ? text.size() : end) - at));
    if (end == std::string_view::npos) return lines;
    at = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* const kKeywords[] = {"Path:", "X-", "Received:", ";", "\t", "   x", "P", "\x01PELKO"};
  pelko::StripList strip;
  for (int k = 0; k < 8; ++k)
    if (data[0] & (1 << k)) pelko::add_strip_line(kKeywords[k], &strip);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, std::min(text.find('\0') + 1, text.size()));
  if (text.find('\0') == std::string_view::npos && text.size() < size - 1) return 0;

  pelko::LineTable table;
  const pelko::Squeezed squeezed = pelko::squeeze_text(text, strip, &table);
  if (squeezed.result == pelko::SqueezeResult::kTableFull) return 0;
  FUZZ_CHECK(table.used == 0 || table.slots[0] == pelko::kMarkerLine);
  if (!squeezed.dropped) return 0;

  // The kept lines are the text's lines, some dropped, in their order (the
  // last slot may hold several, the lines behind the header block).
  const std::vector<std::string_view> original = lines_of(text);
  std::size_t j = 0;
  int kept = 0;
  for (int i = 1; i < table.used; ++i) {
    const std::string_view slot = table.slots[static_cast<std::size_t>(i)];
    for (const std::string_view line : lines_of(slot)) {
      while (j < original.size() && original[j] != line) ++j;
      FUZZ_CHECK(j < original.size());
      ++j;
      ++kept;
    }
  }
  FUZZ_CHECK(kept == table.kept_lines);
  FUZZ_CHECK(static_cast<std::size_t>(table.used) <= original.size());

  std::string extent;
  if (!pelko::compose_extent(table, text.size(), &extent)) {
    FUZZ_CHECK(table.used > 0 && pelko::kept_size(table) >= text.size());
    return 0;
  }
  // The rewrite stays inside the old extent, starts with the marker line
  // and ends with a NUL.
  FUZZ_CHECK(extent.size() == text.size());
  FUZZ_CHECK(extent.back() == '\0');
  FUZZ_CHECK(table.used == 0 || extent.compare(0, 7, "\x01PELKO\r") == 0);
  FUZZ_CHECK(pelko::kept_size(table) < text.size() || table.used == 0);

  // A second squeeze drops nothing.
  std::string_view again(extent);
  again = again.substr(0, again.find('\0') + 1);
  pelko::LineTable second;
  FUZZ_CHECK(!pelko::squeeze_text(again, strip, &second).dropped);
  return 0;
}
