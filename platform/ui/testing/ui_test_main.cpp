#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/base/testing/test_environment.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/event_loop.h"

namespace {

constexpr std::string_view kTestScreen =
    R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1366, "height": 768,)"
    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

// Window tests run on one screen of the size the program is made for,
// 1366x768, whatever the display platform's default is. The offscreen
// platform reads the screen from a file named inside its platform argument,
// and Qt does not read that argument as UTF-8: a file in an accented TMPDIR
// is never found. So the file is one in memory, named by /proc/self/fd/N,
// plain ASCII wherever TMPDIR lies, and gone however the process ends.
// Returns its descriptor, or -1 on another platform.
int chooseTestScreen() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (std::string(std::getenv("QT_QPA_PLATFORM")) != "offscreen") return -1;
  const int fd = memfd_create("varneta-test-screen", MFD_CLOEXEC);
  if (fd < 0 || write(fd, kTestScreen.data(), kTestScreen.size()) !=
                    static_cast<ssize_t>(kTestScreen.size())) {
    std::perror("the test screen's description");
    std::abort();
  }
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=/proc/self/fd/" + std::to_string(fd)).c_str(),
         1);
  return fd;
}

// Once the platform has read the screen: the file goes, and a program the
// tests start gets the plain platform, never a descriptor's name that would
// mean another file in it.
void forgetTestScreen(int fd) {
  if (fd < 0) return;
  close(fd);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int screen = chooseTestScreen();
  rt::testing::prepareTestProcess();
  QApplication app(argc, argv);
  forgetTestScreen(screen);
  QApplication::setStyle("Fusion");
  rt::installWindowLayer();
  rt::testing::failOnUnknownControlNames();
  rt::testing::checkMnemonicsOfEveryWindow();
  rt::testing::checkEncodingOfEveryWindow();
  return RUN_ALL_TESTS();
}
