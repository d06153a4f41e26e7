/*
 * fixedWidth pads with spaces or cuts to the given width; clip drops trailing spaces only, keeping
 * leading ones.
 */
#include "platform/base/fixed_width_text.h"

#include <gtest/gtest.h>

namespace {

TEST(FixedWidthText, PaddedCutAndClipped) {
  EXPECT_EQ(rt::fixedWidth("abc", 5), "abc  ");
  EXPECT_EQ(rt::fixedWidth("abcdef", 4), "abcd");
  EXPECT_EQ(rt::fixedWidth("", 0), "");
  EXPECT_EQ(rt::clip("ab  "), "ab");
  EXPECT_EQ(rt::clip("   "), "");
  EXPECT_EQ(rt::clip(" a"), " a");
}

}  // namespace
