/*
 * Formats pelko-check's message and total lines and returns them as strings, writing nothing
 * itself.
 */
#include "run/check_report.h"

#include <cinttypes>
#include <cstdio>

#include "platform/text_rules.h"

namespace pelko {

std::string check_line(std::int32_t number, int board, std::string_view action, std::uint64_t old_size,
                       std::uint64_t new_size, int dropped_lines, const std::string& subject_form) {
  char fields[96];
  // action is a string_view that need not end in a NUL, so its size goes along as the precision.
  // The widths are minimums: a longer value shifts the columns behind it.
  std::snprintf(fields, sizeof fields, "%05" PRId32 " %3d %-16.*s %10" PRIu64 " %10" PRIu64 " %4d ", number, board,
                static_cast<int>(action.size()), action.data(), old_size, new_size, dropped_lines);
  return fields + printable_subject(subject_form) + "\n";
}

std::string check_total_line(std::uint64_t chosen, std::uint64_t squeezed, std::int64_t bytes_removed) {
  char line[128];
  std::snprintf(line, sizeof line, "Total: %" PRIu64 " chosen, %" PRIu64 " to squeeze, %" PRId64 " bytes to remove\n",
                chosen, squeezed, bytes_removed);
  return line;
}

}  // namespace pelko
