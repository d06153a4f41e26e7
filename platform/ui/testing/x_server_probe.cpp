/*
 * Looks at windows through the X server, as the screen shows them: whether they are mapped, where
 * their client area and window-manager frame lie, which top-level window is uppermost at a point,
 * and whether a close request reaches the program. Each query sends its request and waits for its
 * reply at once, and the replies are freed through Owned. The connection helpers use the Qt
 * platform and VARNETA_X_TESTS to decide whether a test runs, is skipped or fails when no fitting
 * X server, with or without a window manager, is present. The waits pump Qt's event loop through
 * waitUntil, so they run on the test's main context.
 */
#include "platform/ui/testing/x_server_probe.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/window.h"

namespace rt::testing {
namespace {

// xcb replies are allocated with malloc and belong to the caller, so they are freed with
// std::free; a failed request gives a null pointer.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_window_t rootOf(xcb_connection_t* x) {
  // Only the first screen of the connection is used.
  return xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
}

xcb_atom_t atom(xcb_connection_t* x, std::string_view name) {
  // only_if_exists is 1, so an atom the server has never seen gives XCB_ATOM_NONE instead of being
  // created; errors are dropped.
  Owned<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(
          x, xcb_intern_atom(x, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The CARDINAL or WINDOW values of a property, at most `count`.
std::vector<std::uint32_t> property(xcb_connection_t* x, xcb_window_t window, xcb_atom_t name,
                                    xcb_atom_t type, std::uint32_t count) {
  // An atom that does not exist names no property, so no request is sent.
  if (name == XCB_ATOM_NONE) return {};
  Owned<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(x, xcb_get_property(x, 0, window, name, type, 0, count), nullptr),
      &std::free);
  // The request asks for count 32-bit units from offset 0; a reply in another format counts as no
  // values.
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The value length is in bytes, so dividing by 4 gives the number of 32-bit values.
  return std::vector<std::uint32_t>(values,
                                    values + xcb_get_property_value_length(reply.get()) / 4);
}

// The window a client window stands in among the root's children: the
// window manager's frame around it.
xcb_window_t screenWindowOf(xcb_connection_t* x, xcb_window_t window) {
  for (;;) {
    Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr),
                                       &std::free);
    // Climbs parents until the parent is the root: with a reparenting window manager that gives
    // its frame, without one the window itself; a failed query stops at the current window.
    if (!tree || tree->parent == tree->root) return window;
    window = tree->parent;
  }
}

// The root's child seen at a point of the screen: the highest viewable one
// that holds it (the root lists its children from the bottom up).
xcb_window_t seenAt(xcb_connection_t* x, QPoint at) {
  Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, rootOf(x)), nullptr),
                                     &std::free);
  if (!tree) return XCB_WINDOW_NONE;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  // Walks from the last child down, so the first viewable child holding the point is the uppermost
  // one.
  for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
    Owned<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr),
        &std::free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    Owned<xcb_get_geometry_reply_t> place(
        xcb_get_geometry_reply(x, xcb_get_geometry(x, children[i]), nullptr), &std::free);
    // The geometry of a root child is relative to the root, so it compares directly with screen
    // points.
    if (place && QRect(place->x, place->y, place->width, place->height).contains(at))
      return children[i];
  }
  return XCB_WINDOW_NONE;
}

xcb_connection_t* managedConnection(xcb_connection_t* x) {
  // A null connection passes through as null.
  if (x == nullptr) return nullptr;
  // A window manager that follows the conventions names its check window on
  // the root window.
  if (property(x, rootOf(x), atom(x, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1).empty())
    return nullptr;
  return x;
}

// Skips the running test, or fails it when the test command says that it
// runs the tests under an X server.
void missingX(bool windowManaged) {
  // GTEST_FAIL and GTEST_SKIP return only from this function, so the caller still receives null
  // and must stop the test itself.
  const std::string needs = windowManaged
                                ? "an X server (QT_QPA_PLATFORM=xcb) with a window manager"
                                : "an X server (QT_QPA_PLATFORM=xcb with a display)";
  if (xTestsRequired()) {
    GTEST_FAIL() << "needs " << needs << ", which VARNETA_X_TESTS=required promises (platform "
                 << QGuiApplication::platformName().toStdString() << ")";
  }
  GTEST_SKIP() << "needs " << needs;
}

}  // namespace

bool xTestsRequired() {
  const char* required = std::getenv("VARNETA_X_TESTS");
  // Only the exact value "required" counts; "unmanaged" is read by xServerWithoutWindowManager.
  return required != nullptr && std::string_view(required) == "required";
}

xcb_connection_t* xServer() {
  // Null on any other platform, or when the X11 native interface is not available.
  if (QGuiApplication::platformName() != "xcb") return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_connection_t* windowManagedX() {
  xcb_connection_t* x = managedConnection(xServer());
  // Unlike xServerForTest this never skips; it only adds a non-fatal failure when the X tests are
  // required.
  if (x == nullptr && xTestsRequired()) {
    ADD_FAILURE() << "VARNETA_X_TESTS=required, but there is no X server with a window manager "
                     "(platform "
                  << QGuiApplication::platformName().toStdString() << ")";
  }
  return x;
}

xcb_connection_t* xServerForTest(bool windowManaged) {
  xcb_connection_t* x = windowManaged ? managedConnection(xServer()) : xServer();
  if (x == nullptr) missingX(windowManaged);
  return x;
}

xcb_connection_t* xServerWithoutWindowManager() {
  xcb_connection_t* x = xServer();
  // A connection is returned only when there is an X server and it has no window manager.
  if (x != nullptr && managedConnection(x) == nullptr) return x;
  const char* asked = std::getenv("VARNETA_X_TESTS");
  if (asked != nullptr && std::string_view(asked) == "unmanaged") {
    ADD_FAILURE() << "VARNETA_X_TESTS=unmanaged, but there is no X server without a window "
                     "manager (platform "
                  << QGuiApplication::platformName().toStdString() << ")";
    return nullptr;
  }
  // GTEST_SKIP expands to a plain return, which a function that returns a pointer cannot hold, so
  // it runs inside a lambda; the skip is recorded and null is returned.
  [] { GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb) without a window manager"; }();
  return nullptr;
}

bool viewable(xcb_connection_t* x, QWidget* window) {
  Owned<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(
          x, xcb_get_window_attributes(x, static_cast<xcb_window_t>(window->winId())), nullptr),
      &std::free);
  // Viewable means the window is mapped and so are all its ancestors.
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

QPoint clientPlace(xcb_connection_t* x, QWidget* window) {
  Owned<xcb_translate_coordinates_reply_t> at(
      xcb_translate_coordinates_reply(
          x,
          xcb_translate_coordinates(x, static_cast<xcb_window_t>(window->winId()), rootOf(x), 0, 0),
          nullptr),
      &std::free);
  // (-1, -1) stands for a failed translation.
  return at ? QPoint(at->dst_x, at->dst_y) : QPoint(-1, -1);
}

QRect framePlace(xcb_connection_t* x, QWidget* window) {
  const QRect client(clientPlace(x, window), window->size());
  // Left, right, top and bottom borders.
  const std::vector<std::uint32_t> extents =
      property(x, static_cast<xcb_window_t>(window->winId()), atom(x, "_NET_FRAME_EXTENTS"),
               XCB_ATOM_CARDINAL, 4);
  // Without the property (no window manager, or not yet set) the frame is the client area itself.
  if (extents.size() != 4) return client;
  // The property lists left, right, top, bottom while QMargins takes left, top, right, bottom,
  // hence the order 0, 2, 1, 3: extents {2, 2, 30, 2} grow the client 2 px at the sides, 30 px
  // above and 2 px below.
  return client.marginsAdded(QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]),
                                      static_cast<int>(extents[1]), static_cast<int>(extents[3])));
}

bool seen(xcb_connection_t* x, QWidget* widget) {
  QWidget* top = widget->window();
  // The widget's centre is moved to screen coordinates through its top-level window's client
  // origin.
  const QPoint middle = clientPlace(x, top) + widget->mapTo(top, widget->rect().center());
  // Only the stacking of top-level frames is compared; widgets overlapping inside the same window
  // are not seen here.
  return seenAt(x, middle) == screenWindowOf(x, static_cast<xcb_window_t>(top->winId()));
}

bool topSeen(xcb_connection_t* x, QWidget* row, QWidget* over) {
  QWidget* widget = row->window();
  // Each MDI subwindow met on the way up replaces the last, so widget ends as the outermost
  // subwindow, or the top-level window when there is none.
  for (QWidget* w = row; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    if (qobject_cast<QMdiSubWindow*>(w) != nullptr) widget = w;
  }
  // The area runs from the top of that widget down to the bottom of row, so everything above row
  // is checked as well.
  const QRect area(0, 0, widget->width(), row->mapTo(widget, QPoint(0, row->height())).y());
  QWidget* top = widget->window();
  const xcb_window_t own = screenWindowOf(x, static_cast<xcb_window_t>(top->winId()));
  const xcb_window_t allowed =
      over != nullptr ? screenWindowOf(x, static_cast<xcb_window_t>(over->window()->winId())) : own;
  const QPoint origin = clientPlace(x, top) + widget->mapTo(top, QPoint(0, 0));
  // Five points across each of three lines: the top, the middle and the
  // bottom of the area, kept a pixel inside it.
  const QRect inside = area.adjusted(1, 1, -1, -1);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 5; ++column) {
      // With an inside width of 400 the columns fall at offsets 0, 100, 200, 300 and 400.
      const QPoint at(inside.left() + inside.width() * column / 4,
                      inside.top() + inside.height() * row / 2);
      const xcb_window_t seenThere = seenAt(x, origin + at);
      // Every one of the fifteen points must show the window's own frame or over's; with over null
      // only its own.
      if (seenThere != own && seenThere != allowed) return false;
    }
  }
  return true;
}

namespace {

// Counts the WM_DELETE_WINDOW messages the program receives for one window.
class DeleteMessages : public QAbstractNativeEventFilter {
 public:
  DeleteMessages(xcb_window_t window, xcb_atom_t protocols, xcb_atom_t remove)
      : window_(window), protocols_(protocols), delete_(remove) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    // The filter always returns false, so every event still reaches Qt.
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The 0x80 bit marks an event sent by a client; masking it lets sent client messages match
    // too.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->window == window_ && client->type == protocols_ &&
        client->data.data32[0] == delete_)
      ++received;
    return false;
  }
  int received = 0;

 private:
  xcb_window_t window_;
  xcb_atom_t protocols_;
  xcb_atom_t delete_;
};

}  // namespace

bool askToClose(xcb_connection_t* x, QWidget* window) {
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t protocols = atom(x, "WM_PROTOCOLS");
  const xcb_atom_t remove = atom(x, "WM_DELETE_WINDOW");
  DeleteMessages seen(id, protocols, remove);
  // The filter is installed before the message is sent, so a quick answer is not missed.
  QCoreApplication::instance()->installNativeEventFilter(&seen);
  xcb_client_message_event_t message;
  // Zeroing clears the unused fields and data words.
  std::memset(&message, 0, sizeof message);
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  if (managedConnection(x) != nullptr) {
    // As a pager or a person asks: source 2.
    message.type = atom(x, "_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2;
    // The window manager takes the request on the root window and turns it into WM_DELETE_WINDOW
    // for the program.
    xcb_send_event(x, 0, rootOf(x),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  } else {
    message.type = protocols;
    message.data.data32[0] = remove;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With no event mask a sent event goes to the client that created the window, here the program
    // itself.
    xcb_send_event(x, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  }
  // xcb buffers requests, so without the flush the message could sit unsent while the wait runs.
  xcb_flush(x);
  const bool received = waitUntil([&] { return seen.received > 0; }, "the close request");
  // The filter lives on the stack, so it is removed before return whether the wait succeeded or
  // not.
  QCoreApplication::instance()->removeNativeEventFilter(&seen);
  return received;
}

bool waitUntilStill(xcb_connection_t* x, QWidget* window, const std::string& what) {
  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  // (-1, -1) is also what a failed translation gives, so a window that cannot be placed never
  // counts as having moved.
  QPoint last(-1, -1);
  Clock::time_point since = Clock::now();
  return waitUntil(
      [&] {
        const QPoint now = clientPlace(x, window);
        if (now != last) since = Clock::now();
        last = now;
        // If the window manager moves the window at 0 ms and at 100 ms, the condition holds from
        // 250 ms onward, provided the window is viewable.
        return viewable(x, window) && Clock::now() - since >= 150ms;
      },
      what + " to be mapped and still", 5s);
}

bool waitUntilPlaced(xcb_connection_t* x, WindowDriver& window, const std::string& what) {
  using namespace std::chrono_literals;
  // The Qt side must place the window in its frame first; only then is the X side watched until it
  // is mapped and still.
  if (!waitUntil([&] { return window.placedInFrame(); }, what + " to be shown in its frame", 5s))
    return false;
  return waitUntilStill(x, window.window(), what);
}

}  // namespace rt::testing
