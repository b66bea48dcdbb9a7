// A whole run on a tiny base made of the input: the first byte says how many
// header records follow (of 128 bytes each, the last one perhaps short), the
// rest up to a "\x1A\x1A" is MSG.BBS, what follows is PELKO.DAT.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/error_numbers.h"
#include "programs/driver.h"

namespace {

// Where every complete header record that is not all NULs has its text,
// sorted (the text offset: 4 bytes, low first, at byte 81 of a record).
std::vector<std::uint32_t> text_starts(const std::string& headers) {
  std::vector<std::uint32_t> starts;
  for (std::size_t at = 0; at + 128 <= headers.size(); at += 128) {
    const std::string_view r = std::string_view(headers).substr(at, 128);
    if (r.find_first_not_of('\0') == std::string_view::npos) continue;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(r[i])); };
    starts.push_back(byte(81) | byte(82) << 8 | byte(83) << 16 | byte(84) << 24);
  }
  std::sort(starts.begin(), starts.end());
  return starts;
}

// Whether the text at `start` of `texts` was its record's own to rewrite:
// one record names it, it ends with a NUL, no other record's text begins
// in it, and the nearest text before it has a NUL before `start`.
bool own_extent(const std::vector<std::uint32_t>& starts, const std::string& texts, std::uint32_t start) {
  const auto first = std::lower_bound(starts.begin(), starts.end(), start);
  if (first == starts.end() || *first != start) return false;
  if (first + 1 != starts.end() && first[1] == start) return false;
  const std::size_t nul = texts.find('\0', start);
  if (nul == std::string::npos) return false;
  if (first + 1 != starts.end() && first[1] <= nul) return false;
  return first == starts.begin() || texts.find('\0', first[-1]) < start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t header_bytes = std::min<std::size_t>(data[0] % 8 * 128 + data[0] / 8 % 128, bytes.size());
  const std::string headers = bytes.substr(0, header_bytes);
  std::string texts = bytes.substr(header_bytes), keywords = "Path:\r\nX-\r\n";
  if (std::size_t split = texts.find("\x1A\x1A"); split != std::string::npos) {
    keywords = texts.substr(split + 2);
    texts.resize(split);
  }
  const std::string& dir = fuzz::scratch();
  fuzz::clear_scratch();
  fuzz::write_file(dir + "/MSGHDR.BBS", headers);
  fuzz::write_file(dir + "/MSG.BBS", texts);
  fuzz::write_file(dir + "/PELKO.DAT", keywords);
  fuzz::write_file(dir + "/PELKO.CFG",
                   "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH .\r\nINTERNET_BOARD_NUM 7\r\n");

  const int exit_code = fuzz::run_pelko(dir, "PELKO.CFG", /*check_only=*/false);
  FUZZ_CHECK(exit_code == 0 || exit_code == 1 || exit_code == 2 || exit_code == pelko::kIllegalFunctionCall ||
             exit_code == pelko::kBadRecordNumber || exit_code == pelko::kSubscriptOutOfRange ||
             exit_code == pelko::kOutOfStringSpace);
  FUZZ_CHECK(fuzz::read_file(dir + "/MSGHDR.BBS") == headers);
  const std::string after = fuzz::read_file(dir + "/MSG.BBS");
  // The stop: a keyword with a LF in it (PELKO.DAT has LF line ends), or a
  // PELKO.DAT in UTF-16 (its mark, or NULs between the letters), found
  // before anything was written.
  if (exit_code == 1)
    FUZZ_CHECK((keywords.find_first_of(std::string("\n\0", 2)) != std::string::npos ||
                keywords.starts_with("\xFF\xFE") || keywords.starts_with("\xFE\xFF")) &&
               after == texts);
  FUZZ_CHECK(after.size() == texts.size());
  // Every byte that changed lies in a rewritten extent: behind a marker line
  // that starts one and no further than the NUL that ended the old text
  // there (a NUL still), or in an extent whose every line was dropped, which
  // is NULs only.
  // And that extent was its record's own, a damaged base or not: it began
  // where a record's text begins, and no other record's text lay in it.
  const std::vector<std::uint32_t> starts = text_starts(headers);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (after[i] == texts[i]) continue;
    const std::size_t marker = after.rfind("\x01PELKO\r", i);
    const std::size_t nul = marker == std::string::npos ? std::string::npos : texts.find('\0', marker);
    const bool behind_marker = marker != std::string::npos && (nul == std::string::npos || i <= nul);
    FUZZ_CHECK(behind_marker || after[i] == '\0');
    if (behind_marker) FUZZ_CHECK(nul == std::string::npos ? after.back() == '\0' : after[nul] == '\0');
    const auto start = std::upper_bound(starts.begin(), starts.end(), i);
    FUZZ_CHECK(start != starts.begin() && own_extent(starts, texts, start[-1]) && i <= texts.find('\0', start[-1]));
  }
  if (exit_code == 0) {
    FUZZ_CHECK(fuzz::run_pelko(dir, "PELKO.CFG", /*check_only=*/false) == 0);
    FUZZ_CHECK(fuzz::read_file(dir + "/MSG.BBS") == after);
  }
  return 0;
}
