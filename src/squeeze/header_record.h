// Records of the header file MSGHDR.BBS and the choice of messages.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace pelko {

inline constexpr std::size_t kHeaderRecordSize = 128;

// Offsets (0-based) of the fields in a header record.
inline constexpr std::size_t kNumberOffset = 0;       // 2 bytes, high byte first
inline constexpr std::size_t kTextsOffset = 8;        // From, To, Subject, each NUL-ended
inline constexpr std::size_t kStatusOffset = 80;      // status byte
inline constexpr std::size_t kTextOffsetOffset = 81;  // 4 bytes, low byte first
inline constexpr std::size_t kBoardOffset = 121;      // board number

// Status values from 64 up mark records that are passed over.
inline constexpr unsigned kFirstSkippedStatus = 64;

// Text offsets from here on cannot be addressed in the text file.
inline constexpr std::uint32_t kFirstBadTextOffset = 2147483647u;

using HeaderRecord = std::array<unsigned char, kHeaderRecordSize>;

struct MessageHeader {
  std::int32_t number = 0;  // 0..65535
  std::string from;
  std::string to;
  std::string subject;
  std::uint32_t text_offset = 0;  // as stored; see kFirstBadTextOffset
  int board = 0;                  // 0..255
};

// The record filter before decoding: all 128 bytes 0, or a status of 64 or
// more, is passed over.
bool is_passed_over(const HeaderRecord& record);

// Whether the record is all NULs: an empty record, which names no text.
bool is_all_nuls(const HeaderRecord& record);

// The text offset and the message number of the record whose 128 bytes
// begin at `record`, whatever its texts hold.
std::uint32_t text_offset_of(const unsigned char* record);
std::int32_t number_of(const unsigned char* record);

// Decodes a record. Returns false when the record lacks one of its three
// NULs after the start of From (the caller stops the run: error 5).
[[nodiscard]] bool decode_header(const HeaderRecord& record, MessageHeader* header);

// The selection rule: the Internet board, or NEWS to ALL without FAQ in the
// Subject (letters a-z compared as A-Z).
bool is_chosen(const MessageHeader& header, std::int16_t internet_board);

}  // namespace pelko
