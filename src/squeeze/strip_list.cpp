#include "squeeze/strip_list.h"

#include "platform/file.h"
#include "platform/text_lines.h"
#include "run/stop_places.h"
#include "run/text_rules.h"

namespace pelko {

bool add_strip_line(std::string line, StripList* list) {
  trim_blanks(line);
  if (line.empty()) return true;
  if (++list->count > kMaxKeywords) {
    list->count = kMaxKeywords;
    return false;
  }
  const std::size_t slot = static_cast<std::size_t>(list->count - 1);
  list->lengths[slot] = static_cast<std::int16_t>(line.size());
  list->keywords[slot] = std::move(line);
  return true;
}

void load_strip_list(const FileSystemView& files, const std::string& strip_dir, StripList* list) {
  File file;
  stop_on_error(open_for_reading(files, strip_dir + "PELKO.DAT", &file), place::kOpenStripList);
  TextLineReader reader = make_text_line_reader(file);
  std::string line;
  bool has_line = false;
  for (;;) {
    stop_on_error(read_text_line(reader, &line, &has_line), place::kReadStripList);
    if (!has_line || !add_strip_line(line, list)) break;
  }
  stop_on_error(close_file(file), place::kCloseStripList);
}

}  // namespace pelko
