/*
 * Checks that a fault from DISP1, DISP2 or DISP5 ends the run with a RunEnd naming that writer's
 * module.
 */
#include "run/screen_updates.h"

#include <gtest/gtest.h>

#include "platform/error_numbers.h"
#include "run/error_stop.h"

namespace pelko {
namespace {

TEST(ScreenSteps, AFieldWritersFaultIsIllegalInTheWritersModule) {
  Console c;
  // A writer's fault ends the run in the writer's module.
  auto fails_in = [](auto call) -> RunEnd {
    try {
      call();
    } catch (const RunEnd& end) {
      return end;
    }
    // Reached only when the call did not throw; kPelko then fails the module check that follows.
    return RunEnd{0, {Module::kPelko, 0, 0}};
  };
  RunEnd e = fails_in([&] { stop_on_field_fault(DISP1(c, 26, 1, "x")); });
  EXPECT_EQ(e.error_number, kIllegalFunctionCall);
  EXPECT_EQ(e.place.module, Module::kDisp1);
  // The position is valid here, so the picture without a field causes the fault.
  e = fails_in([&] { stop_on_field_fault(DISP2(c, "no field", 1, 1, 5)); });
  EXPECT_EQ(e.error_number, kIllegalFunctionCall);
  EXPECT_EQ(e.place.module, Module::kDisp2);
  e = fails_in([&] { stop_on_field_fault(DISP5(c, "#####", 1, 81, 5)); });
  EXPECT_EQ(e.place.module, Module::kDisp5);
}

}  // namespace
}  // namespace pelko
