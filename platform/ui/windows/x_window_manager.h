#pragma once
// What the window manager of an X server says about a top-level window, and
// where the X server itself has it, whatever Qt last heard. The frame the
// window manager draws is announced on the window (_NET_FRAME_EXTENTS) and
// can be asked for before the window is shown (_NET_REQUEST_FRAME_EXTENTS),
// so the window is sized and placed with its true frame. Under another
// platform, or a window manager that announces nothing, there is no answer
// and the caller keeps its own measure.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <optional>

class QWidget;

namespace rt {

// Whether the X server runs without a window manager: none announces itself
// on the root window (_NET_SUPPORTING_WM_CHECK), so no frame is drawn around
// a window. False under another platform.
bool withoutWindowManager();

// Asks the window manager to announce the frame it will draw around the
// window (created natively by now); false where it cannot be asked: under
// another platform, or where no window manager lists the request among the
// hints it supports (none runs, or it would never answer).
bool askFrameExtents(QWidget* window);

// Tells the window manager at once that the window, shown, is to be kept
// above `over` (WM_TRANSIENT_FOR): the toolkit writes that only when it
// shows a window. Nothing under another platform or before both windows
// are created natively. (Not _NET_RESTACK_WINDOW: openbox 3.6 crashes on
// it.)
void keepShownWindowAbove(const QWidget* window, const QWidget* over);

// The frame the window manager announced for the window: left, top, right
// and bottom borders (the title bar in the top one); none when it announced
// nothing (yet).
std::optional<QMargins> announcedFrameExtents(const QWidget* window);

// The frame announced for the window, asked for by askFrameExtents: waited
// for `atMost`, the X server asked again and again (the window manager
// answers on its own, whatever the program's event loop does meanwhile).
std::optional<QMargins> awaitFrameExtents(const QWidget* window, std::chrono::milliseconds atMost);

// Where the X server has the window on the screen: its client area, and the
// frame around it (the window manager's window that holds it, the client
// area itself while it is not framed); none under another platform or
// before the window is created natively.
struct PlaceOnXServer {
  QRect client;
  QRect frame;
};
std::optional<PlaceOnXServer> placeOnXServer(const QWidget* window);

// Where a shown window stands with its frame: the X server's word where
// there is one (while a window manager frames a window, Qt may take one of
// its notices for the window's place, the screen's corner, for a while; and
// it hears of a move a moment later), else Qt's.
QRect frameOnScreen(const QWidget* window);

}  // namespace rt
