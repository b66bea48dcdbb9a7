/*
 * Fills a message base with made-up messages drawn from one seeded random generator. make_base
 * opens the two base files and has a Writer append a few fixed samples and then random messages
 * until the wanted count is reached; the settings and keyword files come last. Each message ends
 * in Writer::add, which writes a fixed-size header record and a NUL-ended text, tied together by a
 * running offset. The random choices share the Writer's generator, so adding or reordering a draw
 * shifts what is generated after it.
 */
#include "base_maker.h"

#include <array>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace mkbase {
namespace {

constexpr std::size_t kRecordSize = 128;
constexpr int kLocalBoard = 3;
// Text offsets from 2,147,483,647 on cannot be read: no text may start there.
constexpr std::uint64_t kLargestTextFile = 2147483647u;

const char* const kNames[] = {"Ann Lee",   "Bob Marsh", "Carla Diaz", "Dieter Kohl", "Eve Novak",
                              "Frank Ohm", "Gita Rao",  "Hugo Stahl", "Ines Berg",   "Jon Vik"};
const char* const kHosts[] = {"news.example.net", "feed1.example.org", "uunet.example.com",
                              "mail.example.edu", "relay.example.de",  "nntp.example.fi"};
const char* const kGroups[] = {"comp.os.msdos.misc", "alt.bbs.tbbs", "comp.lang.basic.misc", "rec.arts.sf.written",
                               "sci.electronics.repair"};
const char* const kTopics[] = {
    "Re: modem init strings", "Upgrading to a 28.8 modem", "Looking for QWK readers", "Re: FidoNet gateways",
    "Disk cache settings",    "Re: ANSI art packs",        "Help with batch files",   "Weekly digest"};
const char* const kWords[] = {"the",    "modem",  "board", "message", "caller", "node",  "file",
                              "upload", "sysop",  "base",  "thanks",  "works",  "again", "night",
                              "config", "serial", "line",  "header",  "posted", "reply", "we"};

// Between calls of add, offset is the count of text bytes written, and so the place where the next
// text starts; number is the count of records written, and so the last message's number.
struct Writer {
  std::ofstream headers;
  std::ofstream texts;
  std::uint64_t offset = 0;
  std::uint32_t number = 0;
  std::mt19937_64 rng;
  int rare_fields = 0;

  // Gives 0 to n - 1; n must not be 0. For a range with both ends included, callers pass max - min
  // + 1: 10 to 25 is 10 + below(16).
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
  template <typename T, std::size_t N>
  const char* pick(T (&list)[N]) {
    return list[below(N)];
  }

  void add(const std::string& from, const std::string& to, const std::string& subject, int board,
           const std::string& text, unsigned status = 0) {
    // The 1 is the closing NUL. Tested before number, offset or either file changes, and it keeps
    // the next text's offset below the limit too.
    if (offset + text.size() + 1 >= kLargestTextFile)
      throw std::runtime_error("the texts would pass 2 GiB, which text offsets cannot address");
    std::array<unsigned char, kRecordSize> r{};
    ++number;
    // High byte first, unlike the offset below: message 300 is stored as 1, 44. Only 16 bits are
    // kept, so message 65536 is stored as 0.
    r[0] = static_cast<unsigned char>((number >> 8) & 0xFF);
    r[1] = static_cast<unsigned char>(number & 0xFF);
    // The fields are packed, not at fixed places: a shorter name moves the next one forward. At
    // full length they take 21 + 21 + 31 = 73 bytes, 8 to 80, so the status has to be set after
    // the copy.
    std::string texts_field = from.substr(0, 20) + '\0' + to.substr(0, 20) + '\0' + subject.substr(0, 30) + '\0';
    std::copy(texts_field.begin(), texts_field.end(), r.begin() + 8);
    r[80] = static_cast<unsigned char>(status);
    for (int i = 0; i < 4; ++i) r[81 + i] = static_cast<unsigned char>((offset >> (8 * i)) & 0xFF);
    r[121] = static_cast<unsigned char>(board);
    headers.write(reinterpret_cast<const char*>(r.data()), kRecordSize);
    texts.write(text.data(), static_cast<std::streamsize>(text.size()));
    texts.put('\0');
    offset += text.size() + 1;
  }

  // Never shorter than `bytes`, as the last word is kept whole and a CR follows: body(5) drawing
  // "the" and then "board" gives "the board" and a CR, 10 bytes. body(0) is empty.
  std::string body(std::uint32_t bytes) {
    std::string b;
    std::string line;
    while (b.size() < bytes) {
      line += pick(kWords);
      if (line.size() > 64 || b.size() + line.size() >= bytes) {
        b += line + "\r";
        line.clear();
      } else {
        line += ' ';
      }
    }
    return b;
  }

  std::string message_id() { return "<" + std::to_string(rng() % 1000000000) + "@" + pick(kHosts) + ">"; }

  // An Internet header block with folded lines and keyword lines, an empty
  // line, and a body.
  std::string internet_text(const std::string& from, const std::string& subject, int header_lines,
                            std::uint32_t body_bytes) {
    std::string h;
    int lines = 0;
    auto line = [&](const std::string& l) {
      h += l + "\r";
      ++lines;
    };
    line(std::string("Path: ") + pick(kHosts) + "!" + pick(kHosts) + "!not-for-mail");
    line("From: " + from);
    line(std::string("Newsgroups: ") + pick(kGroups));
    line("Subject: " + subject);
    line("Message-ID: " + message_id());
    // Rare fields instead of the usual ones, when asked for: each line some
    // 40 bytes, a field of the 40 in every line.
    while (rare_fields > 0 && lines < header_lines - 3) {
      // Draw 0 gives X-Field-01 and draw 9 X-Field-10. This loop fills up to the limit of the next
      // one, which then adds nothing.
      const std::uint32_t field = below(static_cast<std::uint32_t>(rare_fields));
      std::string l = "X-Field-";
      if (field < 9) l += '0';
      l += std::to_string(field + 1);
      l += ": ";
      l += std::to_string(rng() % 1000000000000ull);
      l += '.';
      l += pick(kHosts);
      line(l);
    }
    // Five lines stand already and Date follows. With header_lines 20, filling stops at 17, or at
    // 18 if a folded field of two lines came last, so the block has 18 or 19 lines. Up to 8,
    // nothing is filled in.
    while (lines < header_lines - 3) {
      switch (below(5)) {
        case 0:
          line(std::string("Received: from ") + pick(kHosts) + " by " + pick(kHosts));
          line("        with SMTP id " + std::to_string(rng() % 100000) + "; Thu, 5 Mar 1998");
          break;
        case 1:
          line("References: " + message_id());
          line("    " + message_id());
          break;
        case 2: line("X-Mailer: Mailer " + std::to_string(1 + below(9)) + "." + std::to_string(below(10))); break;
        case 3: line("Organization: " + std::string(pick(kHosts))); break;
        default: line("Lines: " + std::to_string(body_bytes / 60 + 1));
      }
    }
    line("Date: Thu, 05 Mar 1998 09:0" + std::to_string(below(10)) + ":00 GMT");
    return h + "\r" + body(body_bytes);
  }

  // Name and topic are drawn once, so the header block and the record's subject agree. About one
  // message in three is filed as from NEWS, and its poster then stands only in the text's From:
  // line.
  void internet_message(const BaseShape& shape, std::uint32_t body_bytes) {
    const std::string from = pick(kNames);
    const std::string subject = pick(kTopics);
    const int lines =
        shape.min_header_lines +
        static_cast<int>(below(static_cast<std::uint32_t>(shape.max_header_lines - shape.min_header_lines + 1)));
    const std::string text = internet_text(from, subject, lines, body_bytes);
    if (below(3) == 0)
      add("NEWS", "ALL", subject, kLocalBoard, text);
    else
      add(from, "All", subject, shape.internet_board, text);
  }
};

void write_whole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

BaseShape short_texts(BaseShape shape) {
  shape.min_header_lines = 20;
  shape.max_header_lines = 40;
  shape.min_body = 300;
  shape.max_body = 2000;
  return shape;
}

// A count above 0 makes internet_text replace its usual filler fields, in the sample messages it
// builds as well.
BaseShape rare_fields(BaseShape shape) {
  shape = short_texts(shape);
  shape.rare_fields = 40;
  return shape;
}

// Opening empties both base files, so a failure part of the way does not bring an earlier base
// back. `dir` must exist already.
BaseSummary make_base(const std::string& dir, const BaseShape& shape) {
  Writer w;
  w.rng.seed(shape.seed);
  w.rare_fields = shape.rare_fields;
  w.headers.open(dir + "/MSGHDR.BBS", std::ios::binary | std::ios::trunc);
  w.texts.open(dir + "/MSG.BBS", std::ios::binary | std::ios::trunc);
  if (!w.headers || !w.texts) throw std::runtime_error("cannot create the base in " + dir);
  std::vector<char> header_buffer(1 << 16), text_buffer(1 << 20);
  w.headers.rdbuf()->pubsetbuf(header_buffer.data(), static_cast<std::streamsize>(header_buffer.size()));
  w.texts.rdbuf()->pubsetbuf(text_buffer.data(), static_cast<std::streamsize>(text_buffer.size()));

  // These eight count towards shape.messages: the default 40 leaves 32 to generate, and a figure
  // below eight still gives all eight.
  if (shape.sample) {
    // One of each kind first: a local message, NEWS to ALL with and without
    // FAQ, a message squeezed before, one with nothing to drop, one too long,
    // a deleted (flagged) record, and one whose squeeze would not fit.
    w.add("Sysop", "All", "Board rules", kLocalBoard, "Please keep it friendly.\r\rThe Sysop\r");
    w.add("NEWS", "ALL", "comp.bbs FAQ, part 1 of 3", kLocalBoard,
          w.internet_text("faq-bot", "comp.bbs FAQ, part 1 of 3", 12, 900));
    w.add("news", "All", "Re: modem init strings", kLocalBoard,
          w.internet_text("Ann Lee", "Re: modem init strings", 14, 700));
    w.add("Bob Marsh", "All", "Looking for QWK readers", shape.internet_board,
          "\x01PELKO\rFrom: Bob Marsh\rSubject: Looking for QWK readers\r\rAnyone?\r");
    w.add("Carla Diaz", "All", "Short note", shape.internet_board, "From: Carla Diaz\r\rHello all.\r");
    w.add("Dieter Kohl", "All", "Huge uuencoded post", shape.internet_board,
          w.internet_text("Dieter Kohl", "Huge uuencoded post", 15, 14000));
    w.add("Eve Novak", "All", "Deleted message", shape.internet_board, "Path: x\r\rgone\r", 64);
    // One folded line of six bytes: the marker line would take all it frees.
    w.add("Frank Ohm", "All", "Tiny fold", shape.internet_board, "From: Frank Ohm\r   abc\r\rHi\r");
  }
  std::bernoulli_distribution internet(shape.internet_share);
  std::bernoulli_distribution too_long(shape.long_share);
  while (w.number < shape.messages) {
    if (internet(w.rng)) {
      std::uint32_t body_bytes = shape.min_body + w.below(shape.max_body - shape.min_body + 1);
      // Replaces the size just drawn with 10000 to 29999 bytes, whatever the shape's range.
      if (too_long(w.rng)) body_bytes = 10000 + w.below(20000);
      w.internet_message(shape, body_bytes);
    } else {
      const std::string from = w.pick(kNames);
      w.add(from, w.pick(kNames), w.pick(kTopics), kLocalBoard,
            "Hi,\r\r" + w.body(shape.min_body + w.below(shape.max_body - shape.min_body + 1)));
    }
  }
  // A buffered write can fail as late as the flush, so the streams are tested after it; an earlier
  // failure is still set in them by then.
  w.headers.flush();
  w.texts.flush();
  if (!w.headers || !w.texts) throw std::runtime_error("cannot write the base in " + dir);

  write_whole(dir + "/PELKO.CFG",
              "; PELKO settings for this sample base\r\n"
              "MSGHDR_PATH .\r\n"
              "MSGTXT_PATH .\r\n"
              "KEYWORD_PATH .\r\n"
              "LOGFILE_PATH .\r\n"
              "INTERNET_BOARD_NUM " +
                  std::to_string(shape.internet_board) + "\r\n");
  // Lists filler fields of internet_text besides Path: and Message-ID:, but not the X-Field ones.
  write_whole(dir + "/PELKO.DAT",
              "Path:\r\nMessage-ID:\r\nReceived:\r\nX-Mailer:\r\nOrganization:\r\nLines:\r\nReferences:\r\n");
  return {w.number, w.offset};
}

}  // namespace mkbase
