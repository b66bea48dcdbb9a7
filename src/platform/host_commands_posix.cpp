/*
 * Builds shell command lines as text and runs nothing itself; both conversions quote the path, so
 * that a shell takes it as one word.
 */
#include "platform/host_commands.h"

namespace pelko {

namespace {

// A quote in the path closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& host_path) {
  std::string text = "'";
  for (char c : host_path) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

}  // namespace

std::string line_end_conversion_command(const std::string& host_path) {
  // The pattern also takes CRs already there, so a CR LF line does not gain a second CR.
  return "sed -i 's/\\r*$/\\r/' " + quoted(host_path);
}

std::string text_conversion_command(const std::string& host_path) {
  // The output goes to a second file because redirecting onto the input would empty it before
  // iconv read it; && keeps the original when iconv fails.
  const std::string file = quoted(host_path), converted = quoted(host_path + ".new");
  return "iconv -f UTF-16 -t CP437 " + file + " > " + converted + " && mv " + converted + " " + file;
}

std::string manual_of(const std::string& program) { return program + "(1)"; }

}  // namespace pelko
