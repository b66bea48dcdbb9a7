/*
 * Turns a failure into a thrown RunEnd and later turns that RunEnd into report text and an exit
 * code. The three stop functions differ only in the fields they fill: error number, signal number
 * and detail. format_report and exit_code_of read those fields back, so an error_number of 0 has
 * to keep meaning the stop in both. The file helpers only build text for the detail and throw
 * nothing themselves.
 */
#include "run/error_stop.h"

#include <cstdio>

#include "platform/terminal.h"

namespace pelko {

std::string_view error_text(int error_number) {
  switch (error_number) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kOverflow: return "Overflow";
    case kSubscriptOutOfRange: return "Subscript out of range";
    case kTypeMismatch: return "Type mismatch";
    case kOutOfStringSpace: return "Out of string space";
    case kDeviceFault: return "Device fault";
    case kFileNotFound: return "File not found";
    case kDeviceIoError: return "Device I/O error";
    case kDiskFull: return "Disk full";
    case kBadRecordNumber: return "Bad record number";
    case kBadFileName: return "Bad file name";
    case kTooManyFiles: return "Too many files";
    case kDeviceUnavailable: return "Device unavailable";
    case kPermissionDenied: return "Permission denied";
    case kDiskNotReady: return "Disk not ready";
    case kDiskMediaError: return "Disk-media error";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
    default: return "Unprintable error";
  }
}

// The names must stay within the eight columns that format_report pads to.
std::string_view module_name(Module module) {
  switch (module) {
    case Module::kPelko: return "PELKO";
    case Module::kDisp1: return "DISP1";
    case Module::kDisp2: return "DISP2";
    case Module::kDisp5: return "DISP5";
    case Module::kMessage: return "MESSAGE";
  }
  // Reached only by a value outside the enumerators, since the switch has no default.
  return "PELKO";
}

void error_stop(int error_number, const StopPlace& place, std::string detail) {
  throw RunEnd{error_number, place, 0, std::move(detail)};
}

std::string file_failure(std::string_view doing, const File& file, std::string_view words) {
  std::string line(doing);
  line += " " + cp437_text(file.name);
  // A file without a host path is told by its DOS name alone, with no empty brackets.
  if (!file.host_path.empty()) line += " (" + file.host_path + ")";
  if (!words.empty()) line += ": " + std::string(words);
  return line;
}

std::string refused_hold(const File& file, std::string_view outcome) {
  std::string line = cp437_text(file.name) + " (" + file.host_path + ") is ";
  switch (file.holder) {
    case Holder::kPelko: line += "in use by another run of PELKO"; break;
    case Holder::kOtherProgram:
      line += "held by another program";
      // The process number is added only when it is above 0.
      if (file.holder_pid > 0) line += " (process " + std::to_string(file.holder_pid) + ")";
      break;
    case Holder::kNone:
    case Holder::kUnknown: line += "in use by another run of PELKO or held by another program"; break;
  }
  return line + ": " + std::string(outcome);
}

void stop(const StopPlace& place, std::string detail) { throw RunEnd{0, place, 0, std::move(detail)}; }

// With error number 0 the report reads STOP, and only the signal number sets the exit code apart.
void stop_for_signal(int signal_number, const StopPlace& place) { throw RunEnd{0, place, signal_number, {}}; }

std::string format_report(const RunEnd& end) {
  constexpr std::size_t kModuleField = 8;
  // The stop writes a line end of its own before it goes on as the error
  // stop does.
  std::string report = end.error_number == 0 ? "\r\n\r\n" : "\r\n";
  report += end.error_number == 0 ? std::string_view("STOP") : error_text(end.error_number);
  report += " in module ";
  std::string_view name = module_name(end.place.module);
  report += name;
  // PELKO gets three blanks here. A name longer than the field would wrap the unsigned subtraction
  // to a huge count.
  report.append(kModuleField - name.size(), ' ');
  // Two 16-bit values give at most FFFF:FFFF, nine characters plus the closing NUL.
  char location[10];
  std::snprintf(location, sizeof location, "%04X:%04X", end.place.segment, end.place.offset);
  report += " at address ";
  report += location;
  report += "\r\n";
  return report;
}

int exit_code_of(const RunEnd& end) {
  // Tested first because a signal stop also has error number 0 and would otherwise return 1;
  // signal 2 gives 130.
  if (end.signal_number != 0) return 128 + end.signal_number;
  return end.error_number == 0 ? 1 : end.error_number;
}

}  // namespace pelko
