#include "run/run_log.h"

#include <cstring>

#include "display/picture.h"
#include "run/stop_places.h"
#include "run/text_rules.h"

namespace pelko {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kCtrlZ = 0x1A;
constexpr std::uint64_t kCtrlZScan = 128;  // how far back from the end a Ctrl-Z is looked for

void append(RunState& run, const std::string& lines, const StopPlace& where) {
  check(write_at(run.log_file, run.log_position, lines.data(), lines.size()), where);
  run.log_position += lines.size();
}

std::string pictured(std::string_view picture, std::initializer_list<std::int64_t> values) {
  std::string text;
  (void)format_picture(picture, values, &text);  // the log's pictures all have fields
  return text;
}

}  // namespace

void open_log(RunState& run) {
  check(open_for_appending(run.files, run.config.log_dir + "PELKO.LOG", &run.log_file), place::kOpenLog);
  std::uint64_t size = 0;
  check(file_size(run.log_file, &size), place::kReadLogTail);
  run.log_position = size;
  if (size == 0 || !run.log_file.can_read) return;
  const std::uint64_t from = size > kCtrlZScan ? size - kCtrlZScan : 0;
  char tail[kCtrlZScan];
  std::size_t got = 0;
  check(read_at(run.log_file, from, tail, static_cast<std::size_t>(size - from), &got), place::kReadLogTail);
  if (const void* z = std::memchr(tail, kCtrlZ, got))
    run.log_position = from + static_cast<std::uint64_t>(static_cast<const char*>(z) - tail);
}

void write_banner(RunState& run) {
  append(run, "PELKO v1.10 run on " + run.date_text + " at " + run.time_text + std::string(kLineEnd),
         place::kWriteBanner);
}

std::string message_entry(std::int32_t number, const std::string& subject_form, std::uint64_t old_size,
                          std::uint64_t new_size) {
  std::string digits = "00000" + std::to_string(number);
  std::string entry = "Msg: " + digits.substr(digits.size() - 5) + "  Subj: " + printable_subject(subject_form);
  entry += kLineEnd;
  entry += pictured("     Old Size: #####  New Size: #####",
                    {static_cast<std::int64_t>(old_size), static_cast<std::int64_t>(new_size)});
  entry += kLineEnd;
  return entry;
}

int write_message_entry(RunState& run) {
  const std::string entry = message_entry(run.current.number, run.subject_form, run.old_size, run.new_size);
  std::size_t written = 0;
  int error = write_at(run.log_file, run.log_position, entry.data(), entry.size(), &written);
  if (error != 0) {
    std::uint64_t size = 0;
    if (written > 0 && file_size(run.log_file, &size) == 0 && size == run.log_position + written)
      (void)truncate_file(run.log_file, run.log_position);
    return error;
  }
  run.log_position += entry.size();
  return 0;
}

void write_summary(RunState& run, const std::string& summary) {
  std::string lines = summary;
  lines += kLineEnd;
  lines += pictured("##,###,### bytes removed", {run.bytes_removed});
  lines += kLineEnd;
  lines += kLineEnd;
  append(run, lines, place::kWriteSummary);
}

}  // namespace pelko
