/*
 * Checks a DOS name and reduces it to a plain list of parts by text alone, so a directory that
 * ".." leaves again need not exist. The host resolvers call walk_dos_name before they look up any
 * part.
 */
#include "platform/dos_name_walk.h"

#include <algorithm>
#include <cstring>

#include "platform/error_numbers.h"

namespace pelko {
namespace {

// Bytes that a DOS name may not hold after its drive mark.
bool is_bad_name_byte(unsigned char c) { return c < 0x20 || std::strchr("\"+,:;<=>[]|*?", c) != nullptr; }

DosNameWalk refused(std::string why) {
  DosNameWalk walk;
  walk.error = kBadFileName;
  walk.why = std::move(why);
  return walk;
}

}  // namespace

std::vector<std::string> split_at_separators(std::string_view path) {
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = i;
    while (j < path.size() && !is_dos_separator(path[j])) ++j;
    if (j > i) names.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return names;
}

ResolvedName refused_name(int error, std::string why, std::string host_path) {
  ResolvedName result;
  result.error = error;
  result.why = std::move(why);
  result.host_path = std::move(host_path);
  return result;
}

DosNameWalk walk_dos_name(std::string_view rest, const std::vector<std::string>& cwd) {
  if (std::any_of(rest.begin(), rest.end(), [](char c) { return is_bad_name_byte(static_cast<unsigned char>(c)); }))
    return refused("a DOS name cannot hold control bytes or any of \" + , : ; < = > [ ] | * ?");

  const std::vector<std::string> names = split_at_separators(rest);
  DosNameWalk walk;
  // names.back() is reached only when rest is neither empty nor ends in a separator, so at least
  // one name is there.
  walk.names_directory = rest.empty() || is_dos_separator(rest.back()) || names.back() == "." || names.back() == "..";
  if (rest.empty() || !is_dos_separator(rest.front())) walk.parts = cwd;
  for (const std::string& name : names) {
    if (name == ".") continue;
    if (name == "..") {
      // Starting from {work}, "..\SRV\.\X" empties the list, then gives {SRV, X}; a second ".."
      // right after the first would find it empty and be refused.
      if (walk.parts.empty()) return refused("\"..\" climbs above the root directory");
      walk.parts.pop_back();
      continue;
    }
    // Must follow the test for "..", whose two dots would be refused here.
    if (std::count(name.begin(), name.end(), '.') > 1) return refused("\"" + name + "\" holds a second \".\"");
    walk.parts.push_back(name);
  }
  return walk;
}

}  // namespace pelko
