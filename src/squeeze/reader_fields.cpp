/*
 * Checks keywords and field names against kReaderFields, by exact prefix in one function and by
 * whole name in any letter case in the other.
 */
#include "squeeze/reader_fields.h"

#include <vector>

#include "platform/text_rules.h"

namespace pelko {

std::string reader_fields_dropped_by(std::string_view keyword) {
  std::vector<std::string_view> dropped;
  // An empty keyword is a prefix of everything, hence the guard. "F" finds From: and Followup-To:,
  // "f" nothing.
  for (std::string_view field : kReaderFields)
    if (!keyword.empty() && field.substr(0, keyword.size()) == keyword) dropped.push_back(field);
  std::string words;
  for (std::size_t i = 0; i < dropped.size(); ++i) {
    if (i > 0) words += i + 1 == dropped.size() ? " and " : ", ";
    words += dropped[i];
  }
  return words;
}

bool is_reader_field(std::string_view name) {
  for (std::string_view field : kReaderFields) {
    // Equal lengths keep the index below valid for both strings.
    if (field.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) same = upper_case_of(name[i]) == upper_case_of(field[i]);
    if (same) return true;
  }
  return false;
}

}  // namespace pelko
