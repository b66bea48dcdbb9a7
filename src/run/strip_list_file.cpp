#include "run/strip_list_file.h"

#include "platform/file.h"
#include "platform/text_lines.h"
#include "platform/text_rules.h"
#include "run/stop_places.h"

namespace pelko {

void load_strip_list(const FileSystemView& files, const std::string& strip_dir, StripList* list) {
  File file;
  stop_on_status(open_for_reading(files, strip_dir + "PELKO.DAT", &file), place::kOpenStripList, "opening", file);
  list->name = file.name;
  list->host_path = file.host_path;
  TextLineReader reader = make_text_line_reader(file);
  std::string line;
  bool has_line = false;
  for (bool first = true;; first = false) {
    stop_on_status(read_text_line(reader, &line, &has_line), place::kReadStripList, "reading", file);
    if (!has_line) break;
    // A mark that an editor put in front is no part of a keyword.
    if (first) {
      const ByteOrderMark mark = take_byte_order_mark(&line);
      list->byte_order_mark = mark == ByteOrderMark::kUtf8;
      list->utf16 = mark == ByteOrderMark::kUtf16;
    }
    if (!add_strip_line(line, list)) {
      // The list is full; the rest is only counted, and a failure to read
      // it changes nothing.
      do {
        trim_blanks(line);
        if (!line.empty()) ++list->keywords_past_the_last;
      } while (read_text_line(reader, &line, &has_line).ok() && has_line);
      break;
    }
  }
  list->utf16 |= looks_like_utf16(reader);
  stop_on_status(close_file(file), place::kCloseStripList, "closing", file);
}

}  // namespace pelko
