// pelko-floor: the least a run must do, as a floor for the benchmark. It
// shares no code with PELKO, only the file formats: it reads the header file
// in one go and MSG.BBS once, front to back, through a 1 MiB window; for
// each chosen message it writes the same squeezed extent back with one
// positioned write and the same log entry with one write, and at the end it
// flushes both files. No screen, no journal, no checks beyond what the
// squeeze itself needs, no allocation in the pass; it expects a base such
// as mkbase writes (every directory ".", CR LF lines).
//
// With --durable it adds the least a run safe against a power cut must do:
// the rewrites gathered in groups of about 4 MiB of old texts, each group's
// old texts written to a journal file (PELKO-FLOOR.JNL, in three slots by
// turns) and flushed before its rewrites, MSG.BBS and the log flushed after
// them; the journal file is removed at the end.
//
//   pelko-floor [--durable]        (in the base's directory)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kRecord = 128;
constexpr std::size_t kLongest = 9999;     // a longer text is left alone
constexpr std::size_t kWindow = 1 << 20;   // how much of MSG.BBS one read takes
constexpr char kMarker[] = "\x01PELKO\r";  // the line a squeezed text begins with
constexpr std::size_t kMarkerSize = sizeof kMarker - 1;

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

std::string whole_file(const char* name) {
  const int fd = ::open(name, O_RDONLY);
  struct stat s;
  if (fd < 0 || ::fstat(fd, &s) != 0) fail(name);
  std::string bytes(static_cast<std::size_t>(s.st_size), '\0');
  std::size_t got = 0;
  for (ssize_t n; got < bytes.size() && (n = ::read(fd, bytes.data() + got, bytes.size() - got)) > 0;)
    got += static_cast<std::size_t>(n);
  bytes.resize(got);
  ::close(fd);
  return bytes;
}

// The lines of a CR LF file, blanks around them taken off.
std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < file.size();) {
    std::size_t end = file.find("\r\n", at);
    if (end == std::string::npos) end = file.size();
    const std::size_t first = file.find_first_not_of(' ', at);
    std::size_t last = end;
    while (last > at && file[last - 1] == ' ') --last;
    lines.push_back(first < last ? file.substr(first, last - first) : std::string());
    at = end + 2;
  }
  return lines;
}

struct Keywords {
  const char* text[7];
  std::size_t size[7];
  int count = 0;
};

// Writes into `out` the extent that replaces the `size` bytes of `text`
// (its NUL included; NULs only when every line is dropped) and returns
// true, or returns false when nothing is dropped, the text was squeezed
// before, or the kept lines do not fit.
bool squeeze(const char* text, std::size_t size, const Keywords& keywords, char* out) {
  const char* const end = text + (size > 0 && text[size - 1] == '\0' ? size - 1 : size);
  char* put = out + kMarkerSize;
  bool header = true, dropped = false, kept = false;
  for (const char* at = text;;) {
    const char* cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
    const char* line_end = cr ? cr : end;
    const std::size_t length = static_cast<std::size_t>(line_end - at);
    bool keep = true;
    if (header) {
      if (length >= 5 && at[0] == '\x01' && std::memcmp(line_end - 5, "PELKO", 5) == 0) return false;
      if (length == 0) {
        header = false;
      } else if (length > 5 && at[0] == ' ' && at[1] == ' ' && at[2] == ' ') {
        keep = false;
      } else {
        for (int k = 0; k < keywords.count && keep; ++k)
          keep = !(length >= keywords.size[k] && std::memcmp(at, keywords.text[k], keywords.size[k]) == 0);
      }
    }
    if (keep) {
      if (static_cast<std::size_t>(put - out) + length + 1 > size) return false;  // does not fit
      std::memcpy(put, at, length);
      put += length;
      *put++ = '\r';
      kept = true;
    } else {
      dropped = true;
    }
    if (!cr) break;
    at = cr + 1;
  }
  if (!dropped) return false;
  if (!kept)
    put = out;
  else
    std::memcpy(out, kMarker, kMarkerSize);
  if (kept && static_cast<std::size_t>(put - out) >= size) return false;
  std::memset(put, '\0', size - static_cast<std::size_t>(put - out));
  return true;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool same_letters(const char* text, const char* upper_word) {
  for (; *upper_word; ++text, ++upper_word)
    if (upper(*text) != *upper_word) return false;
  return *text == '\0';
}

bool holds_faq(const char* text) {
  for (; text[0] && text[1] && text[2]; ++text)
    if (upper(text[0]) == 'F' && upper(text[1]) == 'A' && upper(text[2]) == 'Q') return true;
  return false;
}

}  // namespace

// The groups of --durable: the old texts of the rewrites gathered, and the
// rewrites themselves (offset, size, and their squeezed extents one after
// the other).
constexpr std::size_t kGroupBytes = 4 << 20;
struct Group {
  int journal = -1;
  int slot = 0;
  std::string old_texts, extents;
  std::vector<std::pair<std::uint64_t, std::size_t>> places;
};

void flush_group(Group& g, int text, int log) {
  if (g.places.empty()) return;
  const off_t at = static_cast<off_t>(g.slot) * static_cast<off_t>(kGroupBytes + (64 << 10));
  g.slot = (g.slot + 1) % 3;
  if (::pwrite(g.journal, g.old_texts.data(), g.old_texts.size(), at) != static_cast<ssize_t>(g.old_texts.size()) ||
      ::fdatasync(g.journal) != 0)
    fail("journal");
  std::size_t from = 0;
  for (const auto& [offset, size] : g.places) {
    if (::pwrite(text, g.extents.data() + from, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size))
      fail("write");
    from += size;
  }
  if (::fdatasync(text) != 0 || ::fdatasync(log) != 0) fail("fdatasync");
  g.old_texts.clear();
  g.extents.clear();
  g.places.clear();
}

int main(int argc, char** argv) {
  const bool durable = argc > 1 && std::strcmp(argv[1], "--durable") == 0;
  int board = 0;
  for (const std::string& line : lines_of(whole_file("PELKO.CFG")))
    if (line.rfind("INTERNET_BOARD_NUM", 0) == 0) board = std::atoi(line.c_str() + 18);
  const std::vector<std::string> keyword_lines = lines_of(whole_file("PELKO.DAT"));
  Keywords keywords;
  for (const std::string& line : keyword_lines)
    if (!line.empty() && keywords.count < 7) {
      keywords.text[keywords.count] = line.data();
      keywords.size[keywords.count++] = line.size();
    }
  const std::string headers = whole_file("MSGHDR.BBS");
  const int text = ::open("MSG.BBS", O_RDWR);
  const int log = ::open("PELKO.LOG", O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (text < 0 || log < 0) fail("open");
  Group group;
  if (durable) {
    group.journal = ::open("PELKO-FLOOR.JNL", O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (group.journal < 0) fail("PELKO-FLOOR.JNL");
  }

  std::vector<char> window(kWindow);
  std::uint64_t window_at = 0, window_size = 0;
  char extent[kLongest + 1];
  long squeezed_count = 0;
  for (std::size_t at = 0; at + kRecord <= headers.size(); at += kRecord) {
    const auto* r = reinterpret_cast<const unsigned char*>(headers.data() + at);
    bool empty = true;
    for (std::size_t i = 0; i < kRecord && empty; ++i) empty = r[i] == 0;
    if (empty || r[80] >= 64) continue;
    const char* from = headers.data() + at + 8;
    const char* to = from + std::strlen(from) + 1;
    const char* subject = to + std::strlen(to) + 1;
    const bool chosen =
        r[121] == board || (same_letters(from, "NEWS") && same_letters(to, "ALL") && !holds_faq(subject));
    if (!chosen) continue;
    const std::uint64_t offset = r[81] | r[82] << 8 | r[83] << 16 | static_cast<std::uint64_t>(r[84]) << 24;
    // The window moves on when it does not hold the longest text there.
    if (offset < window_at || offset + kLongest + 1 > window_at + window_size) {
      const ssize_t got = ::pread(text, window.data(), window.size(), static_cast<off_t>(offset));
      if (got < 0) fail("read");
      window_at = offset;
      window_size = static_cast<std::uint64_t>(got);
    }
    const char* t = window.data() + (offset - window_at);
    const std::size_t there =
        static_cast<std::size_t>(std::min<std::uint64_t>(window_at + window_size - offset, kLongest + 1));
    const void* nul = std::memchr(t, '\0', there);
    const std::size_t size = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - t) + 1 : there;
    if (size > kLongest || !squeeze(t, size, keywords, extent)) continue;
    if (durable) {
      group.old_texts.append(t, size);
      group.extents.append(extent, size);
      group.places.emplace_back(offset, size);
    } else if (::pwrite(text, extent, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) {
      fail("write");
    }
    std::size_t kept = size;
    while (kept > 0 && extent[kept - 1] == '\0') --kept;
    char shown[41];
    std::size_t n = 0;
    for (; n < 40 && subject[n]; ++n)
      shown[n] = static_cast<unsigned char>(subject[n]) < 0x20 || subject[n] == 0x7F ? '?' : subject[n];
    for (; n < 40; ++n) shown[n] = ' ';
    shown[40] = '\0';
    char line[160];
    const int length =
        std::snprintf(line, sizeof line, "Msg: %05d  Subj: %s\r\n     Old Size: %5zu  New Size: %5zu\r\n",
                      r[0] * 256 + r[1], shown, size, kept);
    if (::write(log, line, static_cast<std::size_t>(length)) != length) fail("log");
    ++squeezed_count;
    if (durable && group.old_texts.size() >= kGroupBytes) flush_group(group, text, log);
  }
  if (durable) {
    flush_group(group, text, log);
    ::close(group.journal);
    if (::unlink("PELKO-FLOOR.JNL") != 0) fail("PELKO-FLOOR.JNL");
  }
  if (::fdatasync(text) != 0 || ::fdatasync(log) != 0) fail("fdatasync");
  ::close(text);
  ::close(log);
  std::printf("Processed %ld Messages\n", squeezed_count);
  return 0;
}
