// What pelko-check writes: one line for every chosen message, in fixed
// columns, and a total line.
//
//   columns  1-5   message number, five digits
//            7-9   board, right-aligned
//           11-26  what a run would do: squeeze, already-squeezed,
//                  nothing-to-drop, too-long or does-not-fit
//           28-37  old size in bytes, right-aligned
//           39-48  new size in bytes, right-aligned (the old size when the
//                  message would be left as it is)
//           50-53  header lines it would drop, right-aligned
//           55-94  Subject, 40 columns, control bytes shown as "?"
//
//   Total: <chosen> chosen, <squeeze> to squeeze, <bytes> bytes to remove
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelko {

std::string check_line(std::int32_t number, int board, std::string_view action, std::uint64_t old_size,
                       std::uint64_t new_size, int dropped_lines, const std::string& subject_form);

std::string check_total_line(std::uint64_t chosen, std::uint64_t squeezed, std::int64_t bytes_removed);

}  // namespace pelko
