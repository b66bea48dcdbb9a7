// Micro-benchmarks of the hot operations: the squeeze of one typical text,
// the scan that measures a text, and the picture writer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "display/picture.h"
#include "platform/file.h"
#include "squeeze/header_squeeze.h"
#include "squeeze/text_rewrite.h"
#include "store/text_reader.h"

namespace {

// Each line ends in a lone CR, and the doubled CR after Date closes the header block. Filler lines
// of 65 bytes are added until the length reaches 4500, so it ends between 4500 and 4564 before the
// NUL.
std::string typical_text() {
  std::string t =
      "Path: news.example.net!feed1.example.org!not-for-mail\r"
      "From: Ann Lee\rNewsgroups: alt.bbs.tbbs\rSubject: Re: modem init strings\r"
      "Message-ID: <123456789@news.example.net>\r";
  for (int i = 0; i < 5; ++i)
    t += "Received: from relay.example.de by mx.example.net\r        with SMTP id 12345; Thu, 5 Mar 1998\r";
  t += "X-Mailer: Mailer 4.2\rOrganization: example\rReferences: <1@x>\r    <2@y>\rDate: Thu, 05 Mar 1998\r\r";
  while (t.size() < 4500) t += "the modem works again at night and the sysop thanks every caller\r";
  // The NUL counts in text.size(), and it marks where one text stops when BM_MeasureScan lays
  // copies end to end.
  return t + '\0';
}

// Lines: matches nothing in typical_text(), so the list also holds a keyword that is compared in
// vain.
pelko::StripList strip() {
  pelko::StripList list;
  for (const char* k : {"Path:", "Message-ID:", "Received:", "X-Mailer:", "Organization:", "Lines:", "References:"})
    pelko::add_strip_line(k, &list);
  return list;
}

void BM_SqueezeAndComposeTypicalText(benchmark::State& state) {
  const std::string text = typical_text();
  const pelko::StripList list = strip();
  pelko::LineTable table;
  std::string extent;
  // text is const and the result goes to extent, so each pass squeezes the same unsqueezed input;
  // table and extent are reused between passes.
  for (auto _ : state) {
    pelko::squeeze_text(text, list, &table);
    bool fits = pelko::compose_extent(table, text.size(), &extent);
    benchmark::DoNotOptimize(fits);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SqueezeAndComposeTypicalText);

void BM_MeasureScan(benchmark::State& state) {
  // Texts one after the other in a file, as in MSG.BBS, measured in order.
  char name[] = "/tmp/pelko-bench-XXXXXX";
  int fd = mkstemp(name);
  const std::string text = typical_text();
  std::string file_bytes;
  for (int i = 0; i < 2000; ++i) file_bytes += text;
  if (write(fd, file_bytes.data(), file_bytes.size()) != static_cast<ssize_t>(file_bytes.size())) std::abort();
  pelko::File file;
  file.handle = fd;
  file.can_read = true;
  pelko::TextWindow window;
  std::uint64_t offset = 0;
  for (auto _ : state) {
    std::uint64_t size = 0;
    if (!pelko::count_text(file, window, offset, &size).ok()) std::abort();
    // With texts of S bytes, NUL included, the last one starts at 1999 * S; adding S gives the
    // file size, and the remainder sends the scan back to 0.
    offset = (offset + size) % file_bytes.size();
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  std::remove(name);
}
BENCHMARK(BM_MeasureScan);

void BM_PictureWriter(benchmark::State& state) {
  std::string out;
  std::int64_t value = 0;
  for (auto _ : state) {
    // The remainders stay at four digits or fewer, within the five-place fields: 9500 gives 9500
    // and 500.
    bool ok = pelko::format_picture("     Old Size: #####  New Size: #####", {value % 10000, value % 9000}, &out);
    benchmark::DoNotOptimize(ok);
    ++value;
  }
}
BENCHMARK(BM_PictureWriter);

}  // namespace

BENCHMARK_MAIN();
