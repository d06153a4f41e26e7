#include "platform/ui/windows/x_window_manager.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <thread>

namespace rt {
namespace {

template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// The X server's connection, null under another platform.
xcb_connection_t* xConnection() {
  if (QGuiApplication::platformName() != "xcb") return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

// The atom of the name; with `onlyIfExists`, none when no client of the
// server has named it yet.
xcb_atom_t atom(xcb_connection_t* x, std::string_view name, bool onlyIfExists = false) {
  Owned<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(x,
                            xcb_intern_atom(x, onlyIfExists ? 1 : 0,
                                            static_cast<std::uint16_t>(name.size()), name.data()),
                            nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Whether a window manager runs that lists the hint among those it
// supports (_NET_SUPPORTED on the root window). Without one, a request
// goes unanswered and waiting for its answer only delays the window.
bool windowManagerSupports(xcb_connection_t* x, xcb_window_t root, std::string_view hint) {
  const xcb_atom_t wanted = atom(x, hint, true);
  const xcb_atom_t supported = atom(x, "_NET_SUPPORTED", true);
  if (wanted == XCB_ATOM_NONE || supported == XCB_ATOM_NONE) return false;
  // A list of a few hundred atoms at most.
  constexpr std::uint32_t kLongest = 4096;
  Owned<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(x, xcb_get_property(x, 0, root, supported, XCB_ATOM_ATOM, 0, kLongest),
                             nullptr),
      &std::free);
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + count, wanted) != atoms + count;
}

// Asked at every placement: looked up once per connection.
xcb_atom_t frameExtentsAtom(xcb_connection_t* x) {
  static xcb_connection_t* of = nullptr;
  static xcb_atom_t extents = XCB_ATOM_NONE;
  if (of != x) {
    extents = atom(x, "_NET_FRAME_EXTENTS");
    of = x;
  }
  return extents;
}

// The native window, when the widget is a window created natively.
xcb_window_t nativeWindow(const QWidget* window) {
  if (window == nullptr || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
    return XCB_WINDOW_NONE;
  return static_cast<xcb_window_t>(window->internalWinId());
}

// A window manager may answer the request for a window's frame by
// pretending to frame it (openbox does), and tell it so in a notice of its
// own making: a place inside a frame at the corner of the screen that the
// window never has. Qt would take that place as the window's own and size
// the window from there afterwards, asking the window manager to move it
// there. Until the window manager has really framed (or mapped) a window it
// was asked about, its notices of a place are no answer and are dropped.
class UnframedNotices : public QAbstractNativeEventFilter {
 public:
  void asked(xcb_window_t window) { awaiting_.insert(window); }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || awaiting_.empty()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    constexpr std::uint8_t kSentByAClient = 0x80;
    switch (event->response_type & ~kSentByAClient) {
      case XCB_REPARENT_NOTIFY:
        awaiting_.erase(reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window);
        return false;
      case XCB_MAP_NOTIFY:
        awaiting_.erase(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
        return false;
      case XCB_DESTROY_NOTIFY:
        awaiting_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        return false;
      case XCB_CONFIGURE_NOTIFY:
        return (event->response_type & kSentByAClient) != 0 &&
               awaiting_.count(
                   reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window) != 0;
      default:
        return false;
    }
  }

 private:
  std::set<xcb_window_t> awaiting_;
};

UnframedNotices& unframedNotices() {
  static auto* filter = [] {
    auto* f = new UnframedNotices;
    QCoreApplication::instance()->installNativeEventFilter(f);
    return f;
  }();
  return *filter;
}

}  // namespace

bool withoutWindowManager() {
  xcb_connection_t* x = xConnection();
  if (x == nullptr) return false;
  const xcb_atom_t check = atom(x, "_NET_SUPPORTING_WM_CHECK", true);
  if (check == XCB_ATOM_NONE) return true;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  Owned<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(x, xcb_get_property(x, 0, root, check, XCB_ATOM_WINDOW, 0, 1),
                             nullptr),
      &std::free);
  return !reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4;
}

bool askFrameExtents(QWidget* window) {
  xcb_connection_t* x = xConnection();
  const xcb_window_t id = nativeWindow(window);
  if (x == nullptr || id == XCB_WINDOW_NONE) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  if (!windowManagerSupports(x, root, "_NET_REQUEST_FRAME_EXTENTS")) return false;
  unframedNotices().asked(id);
  xcb_client_message_event_t request;
  std::memset(&request, 0, sizeof request);
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = id;
  request.type = atom(x, "_NET_REQUEST_FRAME_EXTENTS");
  xcb_send_event(x, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&request));
  xcb_flush(x);
  return true;
}

void keepShownWindowAbove(const QWidget* window, const QWidget* over) {
  xcb_connection_t* x = xConnection();
  const xcb_window_t id = nativeWindow(window);
  const xcb_window_t above = nativeWindow(over);
  if (x == nullptr || id == XCB_WINDOW_NONE || above == XCB_WINDOW_NONE) return;
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32,
                      1, &above);
  xcb_flush(x);
}

std::optional<QMargins> announcedFrameExtents(const QWidget* window) {
  xcb_connection_t* x = xConnection();
  const xcb_window_t id = nativeWindow(window);
  if (x == nullptr || id == XCB_WINDOW_NONE) return std::nullopt;
  const xcb_atom_t extents = frameExtentsAtom(x);
  if (extents == XCB_ATOM_NONE) return std::nullopt;
  Owned<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(x, xcb_get_property(x, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4),
                             nullptr),
      &std::free);
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
    return std::nullopt;
  std::uint32_t v[4];
  std::memcpy(v, xcb_get_property_value(reply.get()), sizeof v);
  // Left, right, top, bottom.
  return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                  static_cast<int>(v[3]));
}

std::optional<QMargins> awaitFrameExtents(const QWidget* window, std::chrono::milliseconds atMost) {
  const auto until = std::chrono::steady_clock::now() + atMost;
  for (;;) {
    if (std::optional<QMargins> extents = announcedFrameExtents(window)) return extents;
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::optional<PlaceOnXServer> placeOnXServer(const QWidget* window) {
  xcb_connection_t* x = xConnection();
  const xcb_window_t id = nativeWindow(window);
  if (x == nullptr || id == XCB_WINDOW_NONE) return std::nullopt;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  auto rectOf = [x, root](xcb_window_t w) -> std::optional<QRect> {
    Owned<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(x, xcb_get_geometry(x, w), nullptr),
                                         &std::free);
    Owned<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, w, root, 0, 0), nullptr),
        &std::free);
    if (!size || !at) return std::nullopt;
    return QRect(at->dst_x, at->dst_y, size->width, size->height);
  };
  // The frame is the root's child that holds the window.
  xcb_window_t outer = id;
  for (;;) {
    Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x, xcb_query_tree(x, outer), nullptr),
                                       &std::free);
    if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE) break;
    outer = tree->parent;
  }
  const std::optional<QRect> client = rectOf(id);
  const std::optional<QRect> frame = rectOf(outer);
  if (!client || !frame) return std::nullopt;
  return PlaceOnXServer{*client, *frame};
}

QRect frameOnScreen(const QWidget* window) {
  const std::optional<PlaceOnXServer> onX = placeOnXServer(window);
  return onX ? onX->frame : window->frameGeometry();
}

}  // namespace rt
