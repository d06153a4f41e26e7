#pragma once
// The window font's start values live for the whole process and are read
// from the settings once, as in the program. A test that changes them (a
// larger FontSize read by its windows) would hand them on to every test that
// runs after it in the same process. A test program that includes this
// header gives them back to every test as the process started with them.
#include <gtest/gtest.h>

#include "core/frame/window_font_start.h"

namespace core::testing {

class WindowFontStartReset : public ::testing::EmptyTestEventListener {
 public:
  WindowFontStartReset() : atStart_(windowFontStart()) {}
  void OnTestStart(const ::testing::TestInfo&) override { windowFontStart() = atStart_; }

 private:
  WindowFontStart atStart_;
};

inline const bool kWindowFontStartResetInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new WindowFontStartReset);
  return true;
}();

}  // namespace core::testing
