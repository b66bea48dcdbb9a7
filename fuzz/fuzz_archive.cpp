// An undo archive that two real runs wrote, then changed by the input: the
// first 4 bytes give where the change begins, the next byte whether the
// rest is written over the archive there or the archive is cut there. Both
// programs read it: pelko-check --undo writes nothing, and whatever the
// undo does, each message holds its old text or its squeezed one, never
// anything else; a run over it never ends with 0 and a record cut off
// that was not the part of an append.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/coding.h"
#include "platform/error_numbers.h"
#include "programs/driver.h"
#include "squeeze/header_record.h"

namespace {

const std::vector<std::string> kTexts = {
    "Path: a!b\rX-Mailer: m\r   folded\rSubject: one\r\rBody one\r" + std::string(1, '\0'),
    "Path: c!d\rReceived: from x\rSubject: two\r\rBody two\r" + std::string(1, '\0'),
    "X-Mailer: q\rPath: e\r\rBody three\r" + std::string(1, '\0'),
};

// MSGHDR.BBS for the texts laid one behind the other, from `first` on.
std::string headers_for(std::size_t first, std::size_t count) {
  std::string headers;
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < first + count; ++i) {
    if (i >= first) {
      pelko::HeaderRecord r{};
      char* bytes = reinterpret_cast<char*>(r.data());
      pelko::encode_fixed_be(bytes + pelko::kNumberOffset, i + 1, 2);
      const std::string field = std::string("Ann") + '\0' + "All" + '\0' + "Hello" + '\0';
      std::copy(field.begin(), field.end(), r.begin() + pelko::kTextsOffset);
      pelko::encode_fixed_le(bytes + pelko::kTextOffsetOffset, at, 4);
      r[pelko::kBoardOffset] = 7;
      headers.append(r.begin(), r.end());
    }
    at += static_cast<std::uint32_t>(kTexts[i].size());
  }
  return headers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::string& dir = fuzz::scratch();
  fuzz::clear_scratch();
  std::string original;
  for (const std::string& t : kTexts) original += t;
  fuzz::write_file(dir + "/MSG.BBS", original);
  fuzz::write_file(dir + "/PELKO.DAT", "Path:\r\nX-Mailer:\r\nReceived:\r\n");
  fuzz::write_file(dir + "/PELKO.CFG",
                   "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH .\r\nINTERNET_BOARD_NUM 7\r\n");
  // Two runs: the first squeezes message 1, the second the other two.
  fuzz::write_file(dir + "/MSGHDR.BBS", headers_for(0, 1));
  FUZZ_CHECK(fuzz::run_pelko(dir, "PELKO.CFG", false) == 0);
  fuzz::write_file(dir + "/MSGHDR.BBS", headers_for(0, 3));
  FUZZ_CHECK(fuzz::run_pelko(dir, "PELKO.CFG", false) == 0);
  const std::string squeezed = fuzz::read_file(dir + "/MSG.BBS");

  std::string archive = fuzz::read_file(dir + "/PELKO.UND");
  const std::size_t at = pelko::decode_fixed32(reinterpret_cast<const char*>(data)) % (archive.size() + 1);
  const std::string change(reinterpret_cast<const char*>(data) + 5, size - 5);
  if (data[4] & 1) {
    archive.resize(at);
  } else {
    archive.replace(at, std::min(change.size(), archive.size() - at), change);
  }
  fuzz::write_file(dir + "/PELKO.UND", archive);

  const std::string log = fuzz::read_file(dir + "/PELKO.LOG");
  const int check_code = fuzz::run_pelko(dir, "--undo PELKO.CFG", true);
  FUZZ_CHECK(check_code == 0 || check_code == 2 || check_code == pelko::kFileNotFound ||
             check_code == pelko::kPathFileAccessError);
  FUZZ_CHECK(fuzz::read_file(dir + "/MSG.BBS") == squeezed);
  FUZZ_CHECK(fuzz::read_file(dir + "/PELKO.UND") == archive);
  FUZZ_CHECK(fuzz::read_file(dir + "/PELKO.LOG") == log);

  for (int undo = 0; undo < 3; ++undo) {
    const int code = fuzz::run_pelko(dir, "--undo PELKO.CFG", false);
    FUZZ_CHECK(code == 0 || code == 2 || code == pelko::kFileNotFound || code == pelko::kPathFileAccessError ||
               code == pelko::kDeviceIoError);
    // No wrong byte put back: each text is its old one or its squeezed one.
    const std::string now = fuzz::read_file(dir + "/MSG.BBS");
    FUZZ_CHECK(now.size() == original.size());
    std::size_t from = 0;
    for (const std::string& t : kTexts) {
      const std::string part = now.substr(from, t.size());
      FUZZ_CHECK(part == t || part == squeezed.substr(from, t.size()));
      from += t.size();
    }
    if (code != 0) break;
  }
  return 0;
}
