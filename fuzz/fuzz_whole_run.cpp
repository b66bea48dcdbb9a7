// A whole run on a tiny base made of the input: the first byte says how many
// header records follow (of 128 bytes each, the last one perhaps short), the
// rest up to a "\x1A\x1A" is MSG.BBS, what follows is PELKO.DAT.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/error_numbers.h"
#include "programs/driver.h"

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
  FUZZ_CHECK(exit_code == 0 || exit_code == 1 || exit_code == pelko::kIllegalFunctionCall ||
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
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (after[i] == texts[i]) continue;
    const std::size_t marker = after.rfind("\x01PELKO\r", i);
    const std::size_t nul = marker == std::string::npos ? std::string::npos : texts.find('\0', marker);
    const bool behind_marker = marker != std::string::npos && (nul == std::string::npos || i <= nul);
    FUZZ_CHECK(behind_marker || after[i] == '\0');
    if (behind_marker) FUZZ_CHECK(nul == std::string::npos ? after.back() == '\0' : after[nul] == '\0');
  }
  if (exit_code == 0) {
    FUZZ_CHECK(fuzz::run_pelko(dir, "PELKO.CFG", /*check_only=*/false) == 0);
    FUZZ_CHECK(fuzz::read_file(dir + "/MSG.BBS") == after);
  }
  return 0;
}
