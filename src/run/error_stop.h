// Error stops: the one way in which a run ends early.
//
// A failing operation never returns. It calls error_stop() (or stop() for
// the usage and range stops), which throws RunEnd; the driver catches it at
// the top of the run, writes the report, closes every file and ends the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/status.h"

namespace pelko {

// The text of an error number; "Unprintable error" for a number without one.
std::string_view error_text(int error_number);

// The modules of the program; a report names the one whose code failed.
enum class Module { kPelko, kDisp1, kDisp2, kDisp5, kMessage };

std::string_view module_name(Module module);

// A place in the code from which a failing operation is called. Each such
// place has its own fixed value (see stop_places.h); the report shows it as
// "SSSS:OOOO".
struct StopPlace {
  Module module;
  std::uint16_t segment;
  std::uint16_t offset;
};

constexpr bool operator==(const StopPlace& a, const StopPlace& b) {
  return a.module == b.module && a.segment == b.segment && a.offset == b.offset;
}

// What is thrown to end the run early. error_number 0 is the stop; a stop
// for a signal carries its number. `detail` says what failed and why, for
// the plain line after the report.
struct RunEnd {
  int error_number;
  StopPlace place;
  int signal_number = 0;
  std::string detail;
};

// Ends the run with the error report of `error_number`. Does not return.
[[noreturn]] void error_stop(int error_number, const StopPlace& place, std::string detail = {});

// Ends the run with the "STOP" report. The caller has written its reason.
[[noreturn]] void stop(const StopPlace& place, std::string detail = {});

// Ends the run when `error_number` (as returned by the platform layer) is
// not 0; returns otherwise.
inline void stop_on_error(int error_number, const StopPlace& place) {
  if (error_number != 0) error_stop(error_number, place);
}

// What failed on a file, as the plain line tells it: `doing` (such as
// "opening"), the DOS name, the host path and the system's reason `words`:
// «opening C:\PELKO\PELKO.DAT (/PELKO/PELKO.DAT): No such file or directory».
std::string file_failure(std::string_view doing, const File& file, std::string_view words = {});

// The same for what an operation on a file came to.
// REQUIRES: !status.ok(), and status.file set.
inline std::string file_failure(std::string_view doing, const Status& status) {
  return file_failure(doing, *status.file, status.words);
}

// Why nothing was done when a hold on `file` was refused: who holds it, as
// far as the system tells.
std::string refused_hold(const File& file, std::string_view outcome = "nothing was done");

// Ends the run when an operation on a file failed: the failure, the file
// it names and the system's words; returns otherwise.
inline void stop_on_status(const Status& status, const StopPlace& place, std::string_view doing) {
  if (!status.ok()) error_stop(status.error, place, file_failure(doing, status));
}

// The same for an operation on `named` or its name (removed or renamed,
// with no file of the status's own).
inline void stop_on_status(const Status& status, const StopPlace& place, std::string_view doing, const File& named) {
  if (!status.ok()) error_stop(status.error, place, file_failure(doing, named, status.words));
}

// The report line of an early end, framed by its line ends (CR LF):
// "\r\nFile not found in module PELKO    at address 1A2F:0041\r\n"; the stop
// has two line ends in front: "\r\n\r\nSTOP in module PELKO    at address ...".
std::string format_report(const RunEnd& end);

// Ends the run with the "STOP" report for the stop signal `signal_number`.
[[noreturn]] void stop_for_signal(int signal_number, const StopPlace& place);

// The exit code of an early end: 1 for the stop, 128 + the signal number for
// a stop signal, the error number otherwise.
int exit_code_of(const RunEnd& end);

}  // namespace pelko
