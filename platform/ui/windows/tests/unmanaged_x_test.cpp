// Under an X server where no window manager runs, nobody answers a request
// for a window's frame and nobody draws one: a window is shown at once,
// standing on the screen as it is, where it was placed. The X-server step
// of the test command runs this on a server of its own without a window
// manager (scripts/x-tests.sh); by hand, with "Xvfb :71" running:
//   QT_QPA_PLATFORM=xcb DISPLAY=:71 build/platform/ui/ui_tests
//   --gtest_filter='WithoutWindowManager.*'
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/windows/window.h"
#include "platform/ui/windows/window_placement.h"
#include "platform/ui/windows/x_window_manager.h"

namespace rt {
namespace {

xcb_atom_t named(xcb_connection_t* x, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(
          x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

class Plain : public WindowDriver {
 public:
  int Init() override {
    auto* w = new QWidget(nullptr, Qt::Dialog);
    w->setWindowTitle("Sin marco");
    auto* layout = new QVBoxLayout(w);
    for (int i = 0; i < 4; ++i) layout->addWidget(new QLineEdit(w));
    Open(w);
    return level::Benign;
  }
};

// No window manager is asked for a frame it would never announce (the
// window would wait for it before it is shown); one that lists the request
// among the hints it supports is asked. A window is centred on the screen
// by itself, not by a frame guessed around it.
TEST(WithoutWindowManager, AWindowIsShownAtOnceCentredWithoutAFrame) {
  xcb_connection_t* x = testing::xServerWithoutWindowManager();
  if (x == nullptr) return;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const xcb_atom_t supported = named(x, "_NET_SUPPORTED");
  {
    QWidget window;
    window.resize(200, 100);
    window.winId();
    EXPECT_FALSE(askFrameExtents(&window)) << "nobody to answer";
    EXPECT_EQ(frameMargins(&window), QMargins()) << "nobody draws a frame";
    // What a window manager that supports the request lists on the root.
    const xcb_atom_t request = named(x, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32, 1, &request);
    xcb_flush(x);
    EXPECT_TRUE(askFrameExtents(&window)) << "one that lists the request is asked";
    xcb_delete_property(x, root, supported);
    xcb_flush(x);
  }

  Plain* shown = nullptr;
  bool ended = false;
  start([&] {
    Plain w;
    shown = &w;
    w.Run();
    shown = nullptr;
    ended = true;
  });
  ASSERT_TRUE(testing::waitUntil(
      [&] { return shown != nullptr && shown->isOpen() && testing::viewable(x, shown->window()); },
      "the window on the screen"));
  testing::waitIdle();
  const QRect area = availableArea(shown->window());
  const QRect onScreen(testing::clientPlace(x, shown->window()), shown->window()->size());
  EXPECT_LE((onScreen.center() - area.center()).manhattanLength(), 2)
      << onScreen.x() << "," << onScreen.y() << " " << onScreen.width() << "x" << onScreen.height();
  shown->post(event::CloseWindow);
  ASSERT_TRUE(testing::waitUntil([&] { return ended; }, "the window to close"));
}

}  // namespace
}  // namespace rt
