#pragma once
// What the X server itself says about a window, for the tests that run under
// a real X server with a window manager (QT_QPA_PLATFORM=xcb, by hand): where
// its client area and its frame lie, as xwininfo has them, whatever Qt
// believes about the frame. Under any other platform, or without a window
// manager, there is no connection and such tests skip.
#include <xcb/xcb.h>

#include <QPoint>
#include <QRect>
#include <string>

class QWidget;

namespace rt {
class WindowDriver;
}  // namespace rt

namespace rt::testing {

// The X server's connection when the program runs under it
// (QT_QPA_PLATFORM=xcb with a display); null otherwise.
xcb_connection_t* xServer();

// The X server's connection when the program runs under it with a window
// manager that follows the desktop conventions; null otherwise, and then a
// test that asked fails where VARNETA_X_TESTS=required (the X-server step of
// the test command sets it), so that it cannot skip there. A test that calls
// this joins that step by itself (scripts/x-tests.sh).
xcb_connection_t* windowManagedX();

// For a test that needs the X server (with `windowManaged`, under a window
// manager): its connection. Without one the test is skipped, or fails when
// VARNETA_X_TESTS=required says that the test command started one; the
// caller (SetUp or the test) returns at once when the answer is null. A test
// that calls this joins the X-server step by itself (scripts/x-tests.sh).
xcb_connection_t* xServerForTest(bool windowManaged);

// For a test of what a window does where no window manager runs: the X
// server's connection when nothing announces itself as one on the root
// window. Else the test is skipped, or fails where VARNETA_X_TESTS=unmanaged
// says that the X-server step started such a server for it. A test that
// calls this joins that step's configuration without a window manager
// (scripts/x-tests.sh).
xcb_connection_t* xServerWithoutWindowManager();

// Whether the run asks for the X-server tests (VARNETA_X_TESTS=required).
bool xTestsRequired();

// What xwininfo calls IsViewable: the window and every window around it
// (the window manager's frame) are mapped.
bool viewable(xcb_connection_t* x, QWidget* window);

// Where the client area of a window lies on the screen.
QPoint clientPlace(xcb_connection_t* x, QWidget* window);

// The window with the frame the window manager drew around it (the borders
// it announces), on the screen.
QRect framePlace(xcb_connection_t* x, QWidget* window);

// Whether the middle of a widget is seen on the screen, not covered by
// another window.
bool seen(xcb_connection_t* x, QWidget* widget);

// Whether the top of the window that holds `row` is seen on the screen,
// covered by no window but `over` (null: none): the title bar of the
// frame's child window that shows it (the window itself, for a window of
// its own) and its contents down to the bottom of `row` (its first row),
// looked at in points spread over them.
bool topSeen(xcb_connection_t* x, QWidget* row, QWidget* over);

// Asks the window to close as a person does through the window manager (its
// close box, Alt+F4): through the window manager when one runs
// (_NET_CLOSE_WINDOW), which sends the window the WM_DELETE_WINDOW message
// of the window-manager protocols; without one, that message straight to the
// window. Waits until the program has received it; false (and a test
// failure) when it never comes.
bool askToClose(xcb_connection_t* x, QWidget* window);

// Waits until the window is viewable on the X server and stays in one place
// there a moment (whatever Qt believes): the place read then is the one it
// keeps. False (and a test failure naming `what`) when that never comes.
bool waitUntilStill(xcb_connection_t* x, QWidget* window, const std::string& what);

// Waits until the window's first expose was taken (its frame known), then as
// waitUntilStill: the window manager's answer is the window's place. False (and a test failure
// naming `what`) when that never comes.
bool waitUntilPlaced(xcb_connection_t* x, WindowDriver& window, const std::string& what);

}  // namespace rt::testing
