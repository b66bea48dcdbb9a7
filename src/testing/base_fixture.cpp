/*
 * Writes a small message base to disk from a list of fixture messages: header records, texts,
 * keywords and a configuration. The texts lie back to back in list order, and each record carries
 * the offset that text_offsets gives for it.
 */
#include "testing/base_fixture.h"

#include "platform/coding.h"
#include "squeeze/header_record.h"
#include "testing/scratch.h"

namespace pelko::testing {

std::vector<std::uint32_t> text_offsets(const std::vector<FixtureMessage>& messages) {
  std::vector<std::uint32_t> offsets;
  std::uint32_t at = 0;
  for (const FixtureMessage& m : messages) {
    // A preset offset changes only what the header record says, since the running place moves on
    // by text size alone: with sizes 10, 5 and 8 and the second offset preset to 0, the result is
    // 0, 0, 15.
    offsets.push_back(m.offset.value_or(at));
    at += static_cast<std::uint32_t>(m.text.size());
  }
  return offsets;
}

void write_base(const std::string& dir, const std::vector<FixtureMessage>& messages, const std::string& keywords) {
  std::string headers, texts;
  const std::vector<std::uint32_t> offsets = text_offsets(messages);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const FixtureMessage& m = messages[i];
    HeaderRecord r{};
    char* bytes = reinterpret_cast<char*>(r.data());
    encode_fixed_be(bytes + kNumberOffset, static_cast<std::uint64_t>(m.number), 2);
    const std::string field = m.from + '\0' + m.to + '\0' + m.subject + '\0';
    std::copy(field.begin(), field.end(), r.begin() + kTextsOffset);
    r[kStatusOffset] = static_cast<unsigned char>(m.status);
    encode_fixed_le(bytes + kTextOffsetOffset, offsets[i], 4);
    r[kBoardOffset] = static_cast<unsigned char>(m.board);
    headers.append(r.begin(), r.end());
    texts += m.text;
  }
  write_file(dir + "/MSGHDR.BBS", headers);
  write_file(dir + "/MSG.BBS", texts);
  write_file(dir + "/PELKO.DAT", keywords);
  write_file(dir + "/PELKO.CFG",
             "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH .\r\nINTERNET_BOARD_NUM 7\r\n");
}

}  // namespace pelko::testing
