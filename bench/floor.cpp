// pelko-floor: the least a run must do, as a floor for the benchmark. It
// shares no code with PELKO, only the file formats: it reads the header file,
// reads each chosen text once, writes the same squeezed extent back with one
// positioned write per message, appends the same log entries (one write
// each) and flushes both files. No screen, no journal, no checks beyond what
// the squeeze itself needs; it expects a base such as mkbase writes (every
// directory ".", CR LF lines).
//
//   pelko-floor        (in the base's directory)
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kRecord = 128;
constexpr std::size_t kLongest = 9999;

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

std::string whole_file(const char* name) {
  const int fd = ::open(name, O_RDONLY);
  if (fd < 0) fail(name);
  std::string bytes;
  char buffer[1 << 16];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find("\r\n", at);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

int board_of(const std::string& config) {
  for (const std::string& line : lines_of(config))
    if (line.rfind("INTERNET_BOARD_NUM", 0) == 0) return std::atoi(line.c_str() + 18);
  return 0;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The extent that replaces `text` (its NUL included; NULs only when every
// line is dropped), or empty when nothing is dropped, the text was squeezed
// before, or the kept lines do not fit.
std::string squeezed(std::string_view text, const std::vector<std::string>& keywords) {
  const std::size_t size = text.size();
  if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  std::string out = "\x01PELKO\r";
  bool header = true, dropped = false, kept = false;
  for (std::size_t at = 0;;) {
    const std::size_t cr = text.find('\r', at);
    const std::string_view line = text.substr(at, cr == std::string_view::npos ? std::string_view::npos : cr - at);
    bool keep = true;
    if (header) {
      if (!line.empty() && line[0] == '\x01' && line.size() >= 5 && line.substr(line.size() - 5) == "PELKO") return {};
      if (line.empty()) {
        header = false;
      } else if (line.size() > 5 && line.substr(0, 3) == "   ") {
        keep = false;
      } else {
        for (const std::string& k : keywords)
          if (line.substr(0, k.size()) == k) keep = false;
      }
    }
    if (keep) {
      out.append(line);
      out.push_back('\r');
      kept = true;
    } else {
      dropped = true;
    }
    if (cr == std::string_view::npos) break;
    at = cr + 1;
  }
  if (!dropped) return {};
  if (!kept) out.clear();
  if (kept && out.size() >= size) return {};
  out.resize(size, '\0');
  return out;
}

}  // namespace

int main() {
  const int board = board_of(whole_file("PELKO.CFG"));
  std::vector<std::string> keywords;
  for (const std::string& line : lines_of(whole_file("PELKO.DAT")))
    if (!line.empty() && keywords.size() < 7) keywords.push_back(line);
  const std::string headers = whole_file("MSGHDR.BBS");
  const int text = ::open("MSG.BBS", O_RDWR);
  const int log = ::open("PELKO.LOG", O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (text < 0 || log < 0) fail("open");

  std::string buffer(kLongest + 1, '\0');
  long squeezed_count = 0;
  for (std::size_t at = 0; at + kRecord <= headers.size(); at += kRecord) {
    const auto* r = reinterpret_cast<const unsigned char*>(headers.data() + at);
    bool empty = true;
    for (std::size_t i = 0; i < kRecord && empty; ++i) empty = r[i] == 0;
    if (empty || r[80] >= 64) continue;
    const char* texts = headers.data() + at + 8;
    const std::string from(texts), to(texts + from.size() + 1), subject(texts + from.size() + to.size() + 2);
    const int number = r[0] * 256 + r[1];
    const std::uint32_t offset = r[81] | r[82] << 8 | r[83] << 16 | static_cast<std::uint32_t>(r[84]) << 24;
    const bool chosen = r[121] == board || (upper(from) == "NEWS" && upper(to) == "ALL" &&
                                            upper(subject).find("FAQ") == std::string::npos);
    if (!chosen) continue;
    const ssize_t got = ::pread(text, buffer.data(), buffer.size(), offset);
    if (got < 0) fail("read");
    const std::size_t nul = std::string_view(buffer.data(), static_cast<std::size_t>(got)).find('\0');
    const std::size_t size = nul == std::string_view::npos ? static_cast<std::size_t>(got) : nul + 1;
    if (size > kLongest) continue;
    const std::string extent = squeezed(std::string_view(buffer.data(), size), keywords);
    if (extent.empty()) continue;
    if (::pwrite(text, extent.data(), extent.size(), offset) != static_cast<ssize_t>(extent.size())) fail("write");
    std::size_t kept = extent.find_last_not_of('\0');
    kept = kept == std::string::npos ? 0 : kept + 1;
    std::string shown = subject.substr(0, 40);
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    shown.resize(40, ' ');
    char line[160];
    const int n = std::snprintf(line, sizeof line, "Msg: %05d  Subj: %s\r\n     Old Size: %5zu  New Size: %5zu\r\n",
                                number, shown.c_str(), size, kept);
    if (::write(log, line, static_cast<std::size_t>(n)) != n) fail("log");
    ++squeezed_count;
  }
  if (::fdatasync(text) != 0 || ::fdatasync(log) != 0) fail("fdatasync");
  ::close(text);
  ::close(log);
  std::printf("Processed %ld Messages\n", squeezed_count);
  return 0;
}
