// Whole runs on many small random bases (seeded): mixed line ends, markers,
// continuation and keyword lines, long texts, texts at the end of the file
// without a NUL, lost NULs, shared offsets, offsets into other texts and past
// the end, odd and deleted records, a partial last record. Each run is checked against its invariants and against a
// model of the run made in memory.
#include <gtest/gtest.h>

#include <random>

#include "platform/coding.h"
#include "platform/error_numbers.h"
#include "run/exit_codes.h"
#include "squeeze/header_record.h"
#include "testing/base_fixture.h"
#include "testing/log_entries.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::read_file;

const char* const kKeywords[] = {"Path:", "X-", "Received:", "x-mailer:", ";c", "\t"};

struct RandomBase {
  std::string headers, texts, keywords;
};

struct Maker {
  std::mt19937 rng;
  int below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  std::string line() {
    switch (below(12)) {
      case 0: return std::string(kKeywords[below(6)]) + " value";
      case 1: return "X-Mailer: Foo";
      case 2: return "   " + std::string(static_cast<std::size_t>(below(7)), 'c');  // continuation or not
      case 3: return below(4) ? "" : std::string("\x01PELKO");
      case 4: return below(2) ? std::string("\x01xyPELKO") : std::string("\x01PELK");
      case 5: return "";
      case 6: return "\nCRLF line";
      default: return "Header" + std::to_string(below(100)) + ": text";
    }
  }

  std::string text(bool last) {
    std::string t;
    if (below(12) == 0) {  // too long to squeeze
      t = "Path: x\r\r" + std::string(static_cast<std::size_t>(9995 + below(20)), 'L');
    } else {
      const int lines = below(14);
      for (int i = 0; i < lines; ++i) t += line() + "\r";
      if (below(3) == 0 && !t.empty()) t.pop_back();  // the last line ended by the NUL alone
    }
    if (last && below(3) == 0) return t;  // runs to the end of the file
    if (below(15) == 0) return t;         // its NUL lost: it runs on into the next
    return t + '\0';
  }

  RandomBase make() {
    RandomBase b;
    std::vector<std::uint32_t> starts;
    const int n = below(12);
    for (int i = 0; i < n; ++i) {
      starts.push_back(static_cast<std::uint32_t>(b.texts.size()));
      b.texts += text(i == n - 1);
    }
    for (int i = 0; i < n; ++i) {
      HeaderRecord r{};
      char* bytes = reinterpret_cast<char*>(r.data());
      encode_fixed_be(bytes + kNumberOffset, static_cast<std::uint64_t>(i + 1), 2);
      std::string from = below(3) ? "news" : "Ann", to = below(3) ? "ALL" : "Bob",
                  subject = below(4) ? "hello" : "the FaQ";
      std::string field = from + '\0' + to + '\0' + subject + '\0';
      if (below(60) == 0) field = std::string(120, 'x');  // no NULs
      std::copy(field.begin(), field.end(), r.begin() + kTextsOffset);
      const int status[] = {0, 0, 0, 63, 64, 200};
      r[kStatusOffset] = static_cast<unsigned char>(status[below(6)]);
      std::uint32_t offset = starts[static_cast<std::size_t>(i)];
      if (below(8) == 0) offset = starts[static_cast<std::size_t>(below(i + 1))];           // shared
      if (below(12) == 0) offset += static_cast<std::uint32_t>(below(30));                  // into a text
      if (below(15) == 0) offset = static_cast<std::uint32_t>(b.texts.size() + below(50));  // past the end
      if (below(80) == 0) offset = 2147483647u + static_cast<std::uint32_t>(below(3));      // not addressable
      encode_fixed_le(bytes + kTextOffsetOffset, offset, 4);
      r[kBoardOffset] = static_cast<unsigned char>(below(2) ? 7 : 3);
      if (below(50) == 0) std::fill(r.begin(), r.end(), 0);  // an empty record
      b.headers.append(r.begin(), r.end());
    }
    b.headers += std::string(static_cast<std::size_t>(below(3) ? 0 : below(128)), 'p');  // a partial record
    for (int k = 0; k < 6; ++k)
      if (below(2)) b.keywords += std::string(kKeywords[k]) + "\r\n";
    return b;
  }
};

// The text at the start of `from`: up to and including its NUL, or all of it.
std::string_view text_at(std::string_view from) {
  const std::size_t nul = from.find('\0');
  return nul == std::string_view::npos ? from : from.substr(0, nul + 1);
}

// The run as a model in memory: the final text file, the log entries and
// the exit code.
struct Model {
  std::string texts;
  std::vector<std::string> entries;
  int exit_code = 0;
  int left_for_damage = 0;  // chosen texts left alone: their extent is not their own
};

// The rules of the run, written again here from their words (not by calling
// the program's own code), so that this model can disagree with the program.

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Chosen: the Internet board, or from NEWS to ALL (any letter case) with no
// FAQ in the subject.
// A header record as the model reads it, by the layout of the records (not
// by the code it checks): passed over when empty or flagged, whole when its
// three NUL-ended texts are there.
struct ModelRecord {
  bool passed_over = false;
  bool whole = true;
  int number = 0;
  std::string from, to, subject;
  std::uint32_t text_offset = 0;
  int board = 0;
};

ModelRecord read_record(std::string_view bytes) {
  ModelRecord r;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  r.passed_over = bytes.find_first_not_of('\0') == std::string_view::npos || byte(80) >= 64;
  r.text_offset = byte(81) | byte(82) << 8 | byte(83) << 16 | byte(84) << 24;
  if (r.passed_over) return r;
  const std::size_t p1 = bytes.find('\0', 8);
  const std::size_t p2 = p1 == std::string_view::npos ? p1 : bytes.find('\0', p1 + 1);
  const std::size_t p3 = p2 == std::string_view::npos ? p2 : bytes.find('\0', p2 + 1);
  r.whole = p3 != std::string_view::npos;
  if (!r.whole) return r;
  r.number = static_cast<int>(byte(0) * 256 + byte(1));
  r.from = bytes.substr(8, p1 - 8);
  r.to = bytes.substr(p1 + 1, p2 - p1 - 1);
  r.subject = bytes.substr(p2 + 1, p3 - p2 - 1);
  r.board = static_cast<int>(byte(121));
  return r;
}

bool chosen(const ModelRecord& h, int internet_board) {
  return h.board == internet_board ||
         (upper(h.from) == "NEWS" && upper(h.to) == "ALL" && upper(h.subject).find("FAQ") == std::string::npos);
}

// The keywords: the lines of PELKO.DAT (the maker writes no blanks around
// them), empty ones skipped, at most seven.
std::vector<std::string> keywords_of(const std::string& file) {
  std::vector<std::string> keywords;
  for (std::size_t at = 0; at < file.size() && keywords.size() < 7;) {
    const std::size_t end = file.find("\r\n", at);
    const std::string line = file.substr(at, end - at);
    if (!line.empty()) keywords.push_back(line);
    at = end + 2;
  }
  return keywords;
}

struct ModelSqueeze {
  bool dropped = false;           // a header line was dropped
  bool already = false;           // a header line is the marker: left alone
  bool too_many = false;          // more than 999 lines to keep
  std::vector<std::string> kept;  // the kept lines, without the marker
};

// The header block is the lines up to the first empty line (which is kept).
// In it, a line that begins with byte 1 and ends with "PELKO" marks a message
// squeezed before; a line longer than five bytes that begins with three
// blanks is a continuation and goes; a line that begins with a keyword, byte
// for byte, goes. Lines end at CR; the NUL (or the end of the file) ends the
// text and its last line.
ModelSqueeze squeeze_by_the_rules(std::string_view text, const std::vector<std::string>& keywords) {
  ModelSqueeze s;
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  bool in_header = true;
  for (std::size_t at = 0;;) {
    const std::size_t cr = text.find('\r', at);
    const std::string line(text.substr(at, cr == std::string_view::npos ? std::string_view::npos : cr - at));
    bool keep = true;
    if (in_header) {
      if (!line.empty() && line[0] == '\x01' && line.size() >= 5 && line.substr(line.size() - 5) == "PELKO") {
        s.already = true;
        s.dropped = false;
        return s;
      }
      if (line.empty()) {
        in_header = false;
      } else if (line.size() > 5 && line.compare(0, 3, "   ") == 0) {
        keep = false;
      } else {
        for (const std::string& k : keywords)
          if (line.compare(0, k.size(), k) == 0) keep = false;
      }
    }
    if (keep) {
      s.kept.push_back(line);
      if (s.kept.size() > 999) s.too_many = true;
    } else {
      s.dropped = true;
    }
    if (cr == std::string_view::npos || s.too_many) return s;
    at = cr + 1;
  }
}

// Whether the text at `offset`, `text` long, is its record's own to
// rewrite: no other record's text begins in it (nor at its start), it
// begins inside no other record's text (the nearest text before it has a
// NUL before `offset`), and it ends with its NUL.
bool own_extent(const std::vector<std::uint32_t>& starts, const std::string& texts, std::uint32_t offset,
                std::string_view text) {
  int named = 0;
  std::uint32_t before = 0;
  bool any_before = false;
  for (std::uint32_t s : starts) {
    if (s == offset) ++named;
    if (s > offset && s < offset + text.size()) return false;
    if (s < offset && (!any_before || s > before)) before = s, any_before = true;
  }
  if (named > 1 || text.empty() || text.back() != '\0') return false;
  return !any_before || texts.substr(before, offset - before).find('\0') != std::string::npos;
}

Model model_of(const RandomBase& b) {
  Model m;
  m.texts = b.texts;
  const std::vector<std::string> keywords = keywords_of(b.keywords);
  // Where every record that is not all NULs has its text.
  std::vector<std::uint32_t> starts;
  for (std::size_t at = 0; at + 128 <= b.headers.size(); at += 128) {
    const std::string_view r = std::string_view(b.headers).substr(at, 128);
    if (r.find_first_not_of('\0') != std::string_view::npos) starts.push_back(read_record(r).text_offset);
  }

  for (std::size_t at = 0; at + 128 <= b.headers.size(); at += 128) {
    const ModelRecord h = read_record(std::string_view(b.headers).substr(at, 128));
    if (h.passed_over) continue;
    if (!h.whole) return m.exit_code = kIllegalFunctionCall, m;
    if (!chosen(h, 7)) continue;
    if (h.text_offset >= 2147483647u) return m.exit_code = kBadRecordNumber, m;
    std::string_view text;
    if (h.text_offset < m.texts.size()) text = text_at(std::string_view(m.texts).substr(h.text_offset));
    if (text.size() > 9999) continue;
    const ModelSqueeze s = squeeze_by_the_rules(text, keywords);
    if (s.too_many) return m.exit_code = kSubscriptOutOfRange, m;
    if (!s.dropped) continue;
    // The marker line and the kept lines, each with a CR, then NULs to the end
    // of the old extent; at least one NUL must be left, unless nothing is kept.
    std::string extent;
    if (!s.kept.empty()) {
      extent = "\x01PELKO\r";
      for (const std::string& line : s.kept) extent += line + "\r";
    }
    if (!s.kept.empty() && extent.size() >= text.size()) continue;
    if (!own_extent(starts, m.texts, h.text_offset, text)) {
      ++m.left_for_damage;
      continue;
    }
    m.entries.push_back(std::to_string(h.number) + " " + std::to_string(text.size()) + " " +
                        std::to_string(extent.size()));
    extent.resize(text.size(), '\0');
    m.texts.replace(h.text_offset, extent.size(), extent);
  }
  if (m.left_for_damage > 0) m.exit_code = kExitLeftAlone;
  return m;
}

// "Msg: 00012 ..." and "     Old Size: ..." pairs as "12 old new".
std::vector<std::string> log_entries(const std::string& log) {
  std::vector<std::string> entries;
  for (const testing::LogEntry& e : testing::log_entries(log)) {
    entries.push_back(std::to_string(e.number) + " " + std::to_string(e.old_size) + " " + std::to_string(e.new_size));
  }
  return entries;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = std::min(text.find_first_of(std::string_view("\r\0", 2), at), text.size());
    lines.emplace_back(text.substr(at, end - at));
    if (end >= text.size() || text[end] == '\0') break;
    at = end + 1;
  }
  return lines;
}

bool is_subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t j = 0;
  for (const std::string& line : whole)
    if (j < part.size() && part[j] == line) ++j;
  return j == part.size();
}

TEST(RandomBases, RunsKeepTheirInvariantsAndMatchTheModel) {
  Maker maker{std::mt19937(19980305)};
  int rewritten = 0, stopped = 0, undone = 0, left_for_damage = 0;
  for (int round = 0; round < 500; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const RandomBase base = maker.make();
    testing::ScratchDir dir;
    testing::write_base(dir.path, {});
    testing::write_file(dir / "MSGHDR.BBS", base.headers);
    testing::write_file(dir / "MSG.BBS", base.texts);
    testing::write_file(dir / "PELKO.DAT", base.keywords);
    const Model model = model_of(base);

    // pelko-check's plan is the run's: as many to squeeze as the run logs,
    // and the same texts named as left alone.
    if (model.exit_code == kExitNormal || model.exit_code == kExitLeftAlone) {
      const auto check = testing::check_whole("pelko.cfg", dir.path);
      EXPECT_NE(check.streams.out.find(" chosen, " + std::to_string(model.entries.size()) + " to squeeze, "),
                std::string::npos)
          << check.streams.out;
      int named = 0;
      for (std::size_t at = check.streams.err.find(") a run leaves it alone: "); at != std::string::npos;
           at = check.streams.err.find(") a run leaves it alone: ", at + 1))
        ++named;
      EXPECT_EQ(named, model.left_for_damage) << check.streams.err;
    }

    auto run = testing::run_whole("pelko.cfg", dir.path);
    ASSERT_EQ(run.exit_code, model.exit_code) << run.streams.out;
    EXPECT_EQ(read_file(dir / "MSGHDR.BBS"), base.headers);
    const std::string texts = read_file(dir / "MSG.BBS");
    ASSERT_EQ(texts, model.texts);
    const std::string log = read_file(dir / "PELKO.LOG");
    EXPECT_EQ(log_entries(log), model.entries);
    int told = 0;
    for (std::size_t at = run.streams.err.find(") was left alone: "); at != std::string::npos;
         at = run.streams.err.find(") was left alone: ", at + 1))
      ++told;
    EXPECT_EQ(told, model.left_for_damage) << "every text left alone is named: " << run.streams.err;
    left_for_damage += model.left_for_damage;
    rewritten += static_cast<int>(model.entries.size());
    stopped += model.exit_code != 0;

    // Each rewritten extent: the marker line first, a NUL last, and its lines
    // the lines that were there, some of them dropped, in their order.
    for (std::size_t at = 0; at + kHeaderRecordSize <= base.headers.size(); at += kHeaderRecordSize) {
      const std::uint32_t offset = decode_fixed32(base.headers.data() + at + kTextOffsetOffset);
      if (offset >= texts.size() || texts.compare(offset, 7, "\x01PELKO\r") != 0) continue;
      if (base.texts.compare(offset, 7, "\x01PELKO\r") == 0) continue;  // it was so before
      std::string_view now = std::string_view(texts).substr(offset);
      const std::string_view before = text_at(std::string_view(base.texts).substr(offset));
      now = now.substr(0, before.size());
      EXPECT_EQ(now.back(), '\0');
      std::string_view kept = now.substr(7, now.find_last_not_of('\0') - 7);
      std::vector<std::string> kept_lines = lines_of(kept);
      EXPECT_TRUE(is_subsequence(kept_lines, lines_of(before)));
    }

    if (model.exit_code == 0) {
      EXPECT_NE(log.find("Processed " + std::to_string(model.entries.size()) + " Messages\r\n"), std::string::npos);
      ASSERT_EQ(testing::run_whole("pelko.cfg", dir.path).exit_code, 0);
      EXPECT_EQ(read_file(dir / "MSG.BBS"), texts) << "a second run changes nothing";
      EXPECT_EQ(read_file(dir / "PELKO.LOG").substr(log.size()).find("Msg: "), std::string::npos);
    }
    // An undo puts every text back as it was, byte for byte, and a second
    // one finds nothing left to undo.
    const auto undo = testing::run_whole("--undo pelko.cfg", dir.path);
    if (!model.entries.empty()) {
      EXPECT_EQ(undo.exit_code, 0) << undo.streams.err;
      EXPECT_EQ(read_file(dir / "MSG.BBS"), base.texts);
      ++undone;
    }
    EXPECT_EQ(testing::run_whole("--undo pelko.cfg", dir.path).exit_code, kFileNotFound);
    EXPECT_EQ(read_file(dir / "MSG.BBS"), model.entries.empty() ? texts : base.texts);
    EXPECT_EQ(read_file(dir / "MSGHDR.BBS"), base.headers);
  }
  EXPECT_GT(rewritten, 150) << "the bases exercise the rewrite";
  EXPECT_GT(stopped, 3) << "and the error stops";
  EXPECT_GT(undone, 50) << "and the undo";
  EXPECT_GT(left_for_damage, 20) << "and the texts a damaged base leaves alone";
}

}  // namespace
}  // namespace pelko
