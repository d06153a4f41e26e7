#include "platform/ui/windows/window_show.h"

#include <QLayout>
#include <QLineEdit>
#include <QWindow>
#include <chrono>

#include "platform/ui/windows/mnemonics.h"
#include "platform/ui/windows/text_room.h"
#include "platform/ui/windows/title_width.h"
#include "platform/ui/windows/window_placement.h"
#include "platform/ui/windows/x_window_manager.h"

namespace rt {
namespace {

const QRect areaNear(const QWidget* owner, const QWidget* window) {
  return availableArea(owner != nullptr ? owner : window);
}

}  // namespace

void finishSetUp(QWidget* window) {
  // Polished now, not when first shown: a style's fonts and margins make the
  // window's size, which is decided before it is shown.
  window->ensurePolished();
  // Alt with a letter reaches one control only, whatever the captions say.
  resolveMnemonicClashes(window);
  // In the font the window's set-up gave it, before the layouts settle.
  giveTextsTheirRoom(window);
  for (QLineEdit* entry : window->findChildren<QLineEdit*>()) showTextFromItsStart(entry);
  refreshLayouts(window);
}

void WindowShow::open(QWidget* window, const QWidget* owner) {
  window_ = window;
  sizedByContents_ = !window->testAttribute(Qt::WA_Resized);
  if (sizedByContents_) window->adjustSize();
  widenToTitle(window);
  // A window that placed itself (a pop-up at the pointer) keeps its place.
  if (window->testAttribute(Qt::WA_Moved)) ownPlace_ = window->pos();
  // Its set-up lays it out at a size it can have (a preview scales its page
  // to the width it will show).
  boundWithin(window, areaNear(owner, window));
  // Made natively now, so that the window manager announces the frame it
  // will draw while the window's set-up runs, before the window is mapped;
  // and made where it will most likely stand, since the window manager may
  // answer the request with a notice of the place the window has then.
  place(owner, std::nullopt);
  window->winId();
  frameAsked_ = askFrameExtents(window);
  keepAbove(owner);
}

void WindowShow::keepAbove(const QWidget* over) {
  QWindow* handle = window_ ? window_->windowHandle() : nullptr;
  if (handle == nullptr || over == nullptr || over->window()->windowHandle() == nullptr) return;
  handle->setTransientParent(over->window()->windowHandle());
  if (window_->isVisible()) keepShownWindowAbove(window_, over->window());
}

void WindowShow::setUpFitAndPlace(const QWidget* owner, std::optional<QPoint> stored) {
  if (!window_) return;
  setUp();
  fit(areaNear(owner, window_));
  place(owner, stored);
}

void WindowShow::setUp() {
  finishSetUp(window_);
  if (QLayout* layout = window_->layout()) layout->activate();
  if (sizedByContents_) window_->resize(window_->size().expandedTo(window_->sizeHint()));
}

void WindowShow::fit(const QRect& area) {
  // The window manager answers the request for the frame within a moment;
  // else the frame last seen is counted with.
  constexpr std::chrono::milliseconds kFrameAwaited(150);
  if (frameAsked_) awaitFrameExtents(window_, kFrameAwaited);
  fitWithin(window_, area);
}

void WindowShow::place(const QWidget* owner, std::optional<QPoint> stored) {
  aimedAt_ = placeWindow(window_, owner, stored ? stored : ownPlace_);
  placedAt_ = window_->geometry().topLeft();
}

bool WindowShow::show(const QWidget* owner) {
  // A window its own set-up showed is shown; one it hid stays hidden.
  if (window_->testAttribute(Qt::WA_WState_ExplicitShowHide) && window_->isHidden()) return false;
  window_->show();
  window_->raise();
  // Showing may have grown it to its layout's least size.
  resized(owner);
  return true;
}

void WindowShow::exposed(const QWidget* owner) {
  if (exposed_ || !window_ || !window_->isVisible()) return;
  exposed_ = true;
  // What the window manager did is accepted; the window is placed again
  // only when the frame it drew cuts the window. That frame is read from
  // the X server: the one it announced may still be its estimate, and Qt's
  // idea of the window's size may still be a late notice.
  const std::optional<PlaceOnXServer> now = placeOnXServer(window_);
  if (!now) return resized(owner);
  const QRect area = areaNear(owner, window_);
  if (now->frame == now->client || area.contains(now->frame)) return;
  const QMargins frame(now->client.left() - now->frame.left(), now->client.top() - now->frame.top(),
                       now->frame.right() - now->client.right(),
                       now->frame.bottom() - now->client.bottom());
  keepWhole(area, now->client, frame);
}

void WindowShow::resized(const QWidget* owner) {
  if (!window_ || !window_->isVisible()) return;
  const QRect area = areaNear(owner, window_);
  const QMargins frame = frameMargins(window_);
  const QRect client(placedAt_, window_->size());
  if (!area.contains(client.marginsAdded(frame))) keepWhole(area, client, frame);
}

void WindowShow::keepWhole(const QRect& area, const QRect& client, const QMargins& frame) {
  // Its size is bounded together with its place, in one geometry: a size
  // asked alone goes out with the place Qt believes the window has, and
  // while the window manager frames a window just shown, Qt believes it at
  // the screen's corner.
  const QSize size = client.size().boundedTo(area.size().shrunkBy(frame));
  window_->setMinimumSize(window_->minimumSize().boundedTo(size));
  const QPoint inFrame(frame.left(), frame.top());
  placedAt_ = pulledInto(area, client.topLeft() - inFrame, size.grownBy(frame)) + inFrame;
  window_->setGeometry(QRect(placedAt_, size));
}

std::optional<QPoint> WindowShow::placeToStore() const {
  if (!window_ || !exposed_) return std::nullopt;
  // The X server's word where there is one: Qt's lags behind a frame.
  std::optional<QPoint> now;
  if (window_->isVisible()) {
    if (const std::optional<PlaceOnXServer> onX = placeOnXServer(window_))
      now = onX->client.topLeft();
  }
  if (!now) now = window_->geometry().topLeft();
  // Not moved by the user: where it aimed, not where it was pulled to fit.
  return *now == placedAt_ ? aimedAt_ : *now;
}

void showOver(QWidget* dialog, const QWidget* owner) {
  if (!dialog->testAttribute(Qt::WA_Resized)) dialog->adjustSize();
  boundWithin(dialog, areaNear(owner, dialog));
  placeWindow(dialog, owner, std::nullopt);
  dialog->winId();
  if (owner != nullptr && owner->windowHandle() != nullptr)
    dialog->windowHandle()->setTransientParent(owner->windowHandle());
}

std::optional<QRect> roomInHost(const QWidget* window) {
  QWidget* holder = window->parentWidget();
  QWidget* client = holder != nullptr ? holder->parentWidget() : nullptr;
  if (client == nullptr) return std::nullopt;
  // The holder's border and title stay around the window, inside the client
  // area. Read from the holder's margins, which it has before it is first
  // shown, unlike the size its layout gives the window.
  const QMargins border = holder->contentsMargins();
  return QRect(QPoint(0, 0), client->size().shrunkBy(QMargins(0, 0, border.left() + border.right(),
                                                              border.top() + border.bottom())));
}

void fitInHost(QWidget* window) {
  const std::optional<QRect> room = roomInHost(window);
  if (!room) return;
  fitWithin(window, *room);
  QWidget* holder = window->parentWidget();
  const QMargins border = holder->contentsMargins();
  holder->resize(window->size().grownBy(border).boundedTo(holder->parentWidget()->size()));
  centreInParent(holder);
}

}  // namespace rt
