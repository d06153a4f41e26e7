// A window whose Close command is greyed (a protected form) stays open, as
// it was, whatever the window system asks: the window manager's close box or
// Alt+F4 (WM_DELETE_WINDOW, under a real X server with a window manager and
// without one), the toolkit closing its native window, a close of the
// widget. The program's own closing still closes it: a close request posted
// by its buttons, the frame closing every other thread's windows. A window
// whose Close is not greyed closes on the very same requests, so each of
// them is one that reaches the window. Run offscreen, and by the X-server
// step under a window manager and without one (scripts/x-tests.sh).
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/windows/window.h"
#include "platform/ui/windows/window_hooks.h"

namespace rt {
namespace {

using testing::waitIdle;
using testing::waitUntil;

// A form with an entry, its Close command greyed or not; it counts the close
// requests its handler was asked.
class Form : public WindowDriver {
 public:
  explicit Form(bool greyed) : greyed_(greyed) {}
  int Init() override {
    auto* w = new QWidget(nullptr, Qt::Dialog);
    w->setWindowTitle("Actualizando un registro de la Agenda");
    auto* layout = new QVBoxLayout(w);
    auto* name = new QLineEdit(w);
    name->setObjectName("?AGE:NOMBRE");
    layout->addWidget(name);
    auto* ok = new QPushButton("OK", w);
    ok->setObjectName("?OK");
    layout->addWidget(ok);
    Open(w);
    greyCloseCommand(greyed_);
    return level::Benign;
  }
  int TakeCloseEvent() override {
    ++closeRequests;
    return level::Benign;
  }
  int closeRequests = 0;

 private:
  bool greyed_;
};

// The form running on a thread of its own, a name typed into it.
struct RunningForm {
  explicit RunningForm(bool greyed) : form(greyed) {
    thread = start([this] {
      form.Run();
      ended = true;
    });
    if (!waitUntil([&] { return form.isOpen() && form.window()->isVisible(); }, "the form")) return;
    form.control<QLineEdit>("?AGE:NOMBRE")->setText("Farmacia Sur");
  }
  ~RunningForm() {
    if (threadAlive(thread)) endAllThreads();
  }
  QString typed() { return form.control<QLineEdit>("?AGE:NOMBRE")->text(); }

  Form form;
  ThreadNumber thread = 0;
  bool ended = false;
};

struct Request {
  const char* what;
  // False when the request could not be made.
  std::function<bool(QWidget* window)> ask;
};

// The window system's close requests; `x`, the X server's connection when
// the test runs under one, adds the window manager's.
std::vector<Request> requests(xcb_connection_t* x) {
  std::vector<Request> all = {
      {"the toolkit closing the native window",
       [](QWidget* w) {
         w->windowHandle()->close();
         return true;
       }},
      {"a close of the widget",
       [](QWidget* w) {
         w->close();
         return true;
       }},
  };
  if (x != nullptr) {
    all.push_back({"the window manager's close (close box, Alt+F4)",
                   [x](QWidget* w) { return testing::askToClose(x, w); }});
  }
  return all;
}

void closeRequestsLeaveAProtectedFormOpen(xcb_connection_t* x) {
  testing::Watchdog watchdog;
  for (const Request& request : requests(x)) {
    SCOPED_TRACE(request.what);
    {
      RunningForm open(true);
      ASSERT_TRUE(open.form.closeCommandGreyed());
      if (x != nullptr) {
        ASSERT_TRUE(testing::waitUntilStill(x, open.form.window(), "the form"));
      }
      ASSERT_TRUE(request.ask(open.form.window()));
      waitIdle();
      ASSERT_FALSE(open.ended) << "the protected form closed";
      EXPECT_TRUE(open.form.window()->isVisible());
      EXPECT_EQ(open.form.closeRequests, 0) << "no close request reached its handler";
      EXPECT_EQ(open.typed(), "Farmacia Sur");
      // Its own button's close request closes it.
      open.form.post(event::CloseWindow);
      EXPECT_TRUE(waitUntil([&] { return open.ended; }, "the form to close through its button"));
      EXPECT_EQ(open.form.closeRequests, 1);
    }
    {
      RunningForm plain(false);
      if (x != nullptr) {
        ASSERT_TRUE(testing::waitUntilStill(x, plain.form.window(), "the form"));
      }
      ASSERT_TRUE(request.ask(plain.form.window()));
      EXPECT_TRUE(waitUntil([&] { return plain.ended; }, "a form not protected to close"));
    }
  }
  // The frame's closing of every other thread's windows closes it too.
  RunningForm open(true);
  bool allClosed = false;
  ASSERT_TRUE(testing::runOnThread([&] { allClosed = closeOtherThreadsWindows(); }));
  EXPECT_TRUE(allClosed);
  EXPECT_TRUE(open.ended);
}

TEST(ProtectedForm, StaysOpenOnTheWindowSystemsCloseRequests) {
  closeRequestsLeaveAProtectedFormOpen(testing::windowManagedX());
}

TEST(ProtectedFormWithoutWindowManager, StaysOpenOnTheWindowSystemsCloseRequests) {
  xcb_connection_t* x = testing::xServerWithoutWindowManager();
  if (x == nullptr) return;
  closeRequestsLeaveAProtectedFormOpen(x);
}

}  // namespace
}  // namespace rt
