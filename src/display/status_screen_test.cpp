/*
 * Checks that display_form gives exactly the field's width: 35 bytes are cut to 30, and 12 gain 28
 * blanks.
 */
#include "display/status_screen.h"

#include <gtest/gtest.h>

namespace pelko {
namespace {

TEST(StatusScreen, DisplayFormsAreCutOrFilled) {
  EXPECT_EQ(display_form(std::string(35, 'f'), kNameWidth), std::string(30, 'f'));
  EXPECT_EQ(display_form("Twelve chars", kSubjectWidth), "Twelve chars" + std::string(28, ' '));
}

}  // namespace
}  // namespace pelko
