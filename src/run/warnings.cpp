#include "run/warnings.h"

#include <algorithm>

#include <cstdio>

#include "display/picture.h"
#include "display/shown_text.h"
#include "platform/terminal.h"
#include "platform/text_rules.h"
#include "run/console_output.h"
#include "run/run_archive.h"
#include "squeeze/reader_fields.h"

namespace pelko {
namespace {

// Appends the code point `code` (below 0x10000) in UTF-8.
void put_utf8(char32_t code, std::string* out) {
  // For example, 0x20AC takes the last branch: 0xE0 | 0x2 is E2, 0x80 | 0x02 is 82 and 0x80 | 0x2C
  // is AC, giving E2 82 AC.
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The code page 437 byte whose glyph is the code point `code`, or -1.
int cp437_byte_of(char32_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<int>(code);
  // put_utf8 writes at most three bytes, which cannot hold a code point this high.
  if (code >= 0x10000) return -1;
  std::string utf8;
  put_utf8(code, &utf8);
  // Glyphs are compared as UTF-8 text: U+00E9 becomes C3 A9, which matches the glyph of byte 0x82.
  for (int b = 0x80; b < 0x100; ++b)
    if (cp437_glyph(static_cast<unsigned char>(b)) == utf8) return b;
  return -1;
}

// The code points of `text` read as UTF-8; false when it is not UTF-8.
bool decode_utf8(std::string_view text, std::u32string* codes) {
  // next_code_point moves i forward, so the loop has no step of its own. On false, codes still
  // holds what was decoded before the bad byte.
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t code = 0;
    if (!next_code_point(text, &i, &code)) return false;
    codes->push_back(code);
  }
  return true;
}

// Windows-1252's letters and signs in 0x80..0x9F, as code points (0 where
// it has none); 0xA0..0xFF are Latin-1's.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The text read as Windows-1252, as code points.
std::u32string decode_windows_1252(std::string_view text) {
  std::u32string codes;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Byte 0x80 takes entry 0, 0x20AC, while 0xE9 lies past the table and is its own code point.
    codes.push_back(c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c);
  }
  return codes;
}

// The code points as code page 437 bytes; false when one has none.
bool encode_cp437(const std::u32string& codes, std::string* bytes) {
  for (char32_t code : codes) {
    // ASCII keeps its value, control codes included; only higher code points need the glyph
    // search.
    const int b = code < 0x80 ? static_cast<int>(code) : cp437_byte_of(code);
    // bytes keeps the part already encoded, so a caller has to discard it on false.
    if (b < 0) return false;
    *bytes += static_cast<char>(b);
  }
  return true;
}

std::string hex_bytes(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    char hex[4];
    // The cast matters where char is signed: byte 0x82 would otherwise be widened to FFFFFF82 and
    // cut to fit the buffer.
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
    out += (out.empty() ? "" : " ") + std::string(hex);
  }
  return out;
}

// i has to be a valid index into keywords; the loops that call this stay below strip_list.count.
std::string keyword_label(const RunState& run, int i) {
  return "keyword \"" + shown_keyword(run.strip_list.keywords[static_cast<std::size_t>(i)]) + "\" of " +
         shown_dos_name(run.strip_list.name);
}

}  // namespace

std::string shown_dos_name(std::string_view name) { return cp437_text(name); }

void warn_of_reader_fields(RunState& run) {
  for (int i = 0; i < run.strip_list.count; ++i) {
    const std::string fields = reader_fields_dropped_by(run.strip_list.keywords[static_cast<std::size_t>(i)]);
    if (!fields.empty())
      add_keyword_warning(run.report, keyword_label(run, i) + " drops the " + fields + " lines, which a reader needs");
  }
}

void warn_after_pass(RunState& run) {
  const KeywordTally& tally = run.keyword_tally;
  // A keyword that drops nothing from the messages a run rewrites keeps its
  // lines in them for good, should it be misspelt; one that dropped lines
  // before (the archive tells) is spelt right, and these messages had none.
  std::array<bool, kStripSlots> idle{};
  for (std::size_t k = 0; k < static_cast<std::size_t>(run.strip_list.count); ++k)
    idle[k] = tally.messages > 0 && tally.dropped[k] == 0 && tally.other_case_lines[k] == 0;
  const std::array<bool, kStripSlots> spelt_right = keywords_dropped_before(run, idle);
  for (int i = 0; i < run.strip_list.count && tally.messages > 0; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (tally.dropped[k] != 0 || spelt_right[k]) continue;
    std::string line = keyword_label(run, i) + " drops no header line of the " + figure(tally.messages) +
                       (tally.messages == 1 ? " message" : " messages") + " a run works on";
    // A keyword that drops nothing harms nothing, unless the messages carry
    // the field it was meant for in another spelling: then its lines stay.
    if (tally.other_case_lines[k] == 0) {
      add_keyword_note(run.report, line + " (none of them has that field)");
      continue;
    }
    const std::string& keyword = run.strip_list.keywords[k];
    const bool case_only = tally.other_case[k].size() == keyword.size() &&
                           std::equal(keyword.begin(), keyword.end(), tally.other_case[k].begin(),
                                      [](char a, char b) { return upper_case_of(a) == upper_case_of(b); });
    line += "; \"" + shown_keyword(tally.other_case[k]) + "\", " +
            (case_only ? "in another letter case" : "a letter or two off it") + ", begins " +
            figure(tally.other_case_lines[k]) + " of their lines: " +
            (case_only ? "keywords are compared with their letter case" : "is it spelt as the messages spell it?");
    add_keyword_warning(run.report, line);
  }
  const RunTotals& t = run.totals;
  if (t.board_texts_without_field * 2 > t.board_texts)
    add_closing_line(
        run.report, "of the " + figure(t.board_texts) + (t.board_texts == 1 ? " message" : " messages") + " on board " +
                        std::to_string(run.config.internet_board) + " (INTERNET_BOARD_NUM) that a run works on, " +
                        figure(t.board_texts_without_field) +
                        " begin with no Internet header field (such as \"Path:\" or \"Received:\"): is it a"
                        " board of local messages? A run takes their indented lines for folded ones and drops"
                        " them");
  // Every night, not only the first: a header file that is there but holds
  // no record is the wrong one.
  const File& header_file = run.base.header_file;
  if (run.message.record_number <= 1 && header_file.is_open() && !header_file.created)
    add_closing_line(run.report, shown_dos_name(header_file.name) + " (" + header_file.host_path +
                                     ") holds no header record: a run changes nothing; is MSGHDR_PATH right?");
  if (run.totals.board_records == 0 && run.message.record_number > 1)
    add_closing_line(run.report, "no header record lies on board " + std::to_string(run.config.internet_board) +
                                     " (INTERNET_BOARD_NUM): only NEWS-to-ALL messages are chosen");
}

// Serves a look that found no file and a run that has just created it, so the wording has to fit
// both.
std::string missing_base_file_warning(const std::string& name, const std::string& host_path, std::string_view key) {
  return shown_dos_name(name) + " (" + host_path + ") was not there: a run creates it empty; is " + std::string(key) +
         " right?";
}

std::string read_only_base_warning(const File& text_file) {
  return shown_dos_name(text_file.name) + " (" + text_file.host_path +
         ") can only be read: a run stops at its first rewrite, before it changes anything";
}

NameReadings name_readings(std::string_view dir_written) {
  NameReadings r;
  for (char c : dir_written) r.beyond_ascii |= static_cast<unsigned char>(c) >= 0x80;
  // Plain ASCII reads the same in the encodings tried here, so the readings stay empty and
  // encoding_warning returns nothing.
  if (!r.beyond_ascii) return r;
  std::u32string codes;
  r.utf8 = decode_utf8(dir_written, &codes);
  // The assignment also throws away what decode_utf8 collected before it failed. A lone byte E9 is
  // not UTF-8 and becomes U+00E9, giving 82 in as_cp437 and C3 A9 in as_utf8.
  if (!r.utf8) codes = decode_windows_1252(dir_written);
  // An empty as_cp437 tells encoding_warning that some letter has no code page 437 byte; it then
  // gives no warning.
  if (!encode_cp437(codes, &r.as_cp437)) r.as_cp437.clear();
  for (char32_t code : codes) put_utf8(code, &r.as_utf8);
  return r;
}

std::string encoding_warning(std::string_view key, std::string_view dir_written, std::string_view config_name,
                             const NameReadings& readings, bool as_cp437_found, bool as_utf8_found) {
  if (!readings.beyond_ascii || readings.as_cp437.empty()) return {};
  // The name as the sysop typed it is the code page 437 text's glyphs.
  std::string line = std::string(key) + " \"" + shown_dos_name(dir_written) + "\" names no directory";
  const std::string letters = "\"" + shown_dos_name(readings.as_cp437) + "\"";
  if (readings.utf8)
    line += ", read in code page 437 or as UTF-8 (" + letters + "), the two readings PELKO looks for";
  else
    line += ": its bytes read as Windows-1252 " + letters + ", which PELKO does not read " +
            shown_dos_name(config_name) + " in";
  // Saving as UTF-8 is suggested first, but not for a name that is UTF-8 already, since that would
  // change nothing.
  if (as_utf8_found && !readings.utf8)
    return line + "; saved as UTF-8 (Notepad's \"UTF-8\") it names the directory that is there";
  // The bytes are spelt out in hex so that the sysop can compare them with the saved file.
  if (as_cp437_found)
    return line + "; saved in code page 437 (the name then the bytes " + hex_bytes(readings.as_cp437) +
           ") it names the directory that is there";
  // Neither reading leads to a directory, so the line tells of the encoding and offers no remedy.
  return line;
}

}  // namespace pelko
