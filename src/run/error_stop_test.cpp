/*
 * Checks the wording of an error stop's report, the exit code drawn from it, and that no two stop
 * places share a location.
 */
#include "run/error_stop.h"

#include <gtest/gtest.h>

#include <set>

#include "run/stop_places.h"

namespace pelko {
namespace {

TEST(ErrorStop, ReportLineHasTextModuleFieldAndLocation) {
  EXPECT_EQ(format_report({kFileNotFound, {Module::kPelko, 0x1C4E, 0x0112}}),
            "\r\nFile not found in module PELKO    at address 1C4E:0112\r\n");
  EXPECT_EQ(format_report({0, {Module::kMessage, 0x00AB, 0xF00D}}),
            "\r\n\r\nSTOP in module MESSAGE  at address 00AB:F00D\r\n")
      << "the stop's own line end, then the error stop's";
  // An error number without a text of its own; the module name fills nine columns, and 1 and 2
  // become 0001:0002.
  EXPECT_EQ(format_report({200, {Module::kDisp1, 1, 2}}),
            "\r\nUnprintable error in module DISP1    at address 0001:0002\r\n");
}

TEST(ErrorStop, ExitCodeIsOneForTheStopAndTheErrorNumberOtherwise) {
  EXPECT_EQ(exit_code_of({0, place::kUsage}), 1);
  EXPECT_EQ(exit_code_of({kPathNotFound, place::kOpenLog}), 76);
  EXPECT_EQ(exit_code_of({kIllegalFunctionCall, place::kDecodeHeader}), 5);
}

TEST(ErrorStop, EveryPlaceHasItsOwnLocation) {
  std::set<std::pair<int, int>> seen;
  // insert() yields false for a pair already seen, so a failure prints the repeated location in
  // hex.
  for (const StopPlace& p : place::kAll)
    EXPECT_TRUE(seen.insert({p.segment, p.offset}).second) << std::hex << p.segment << ":" << p.offset;
}

}  // namespace
}  // namespace pelko
