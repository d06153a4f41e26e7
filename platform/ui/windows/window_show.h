#pragma once
// How a window of its own comes on the screen, in four steps, once each:
//   1. set up: the window's own set-up is done (by its Init), then its
//      mnemonics, the room its texts and dates need, its layouts brought up
//      to date; a window without a size of its own takes its contents' size;
//   2. fit: the size bounded by the screen's available area less the frame
//      the window manager announced (asked for when the window was made,
//      awaited a short while, else the frame last seen); whether the
//      contents must scroll is decided here, and only here;
//   3. place: the stored place (else the one the window gave itself, else
//      centred on its owner) pulled into the area where the window lies
//      whole at its size; one geometry;
//   4. show; then what the window manager does is accepted. It is corrected
//      once, at the first expose, and only when the frame it drew (read from
//      the X server) cuts the window. Where the user moved the window is
//      what is stored when it closes.
// The window driver (window_driver.cpp) runs the steps; a window the
// program's frame hosts takes the plain path of fitInHost.
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <optional>

namespace rt {

class WindowShow {
 public:
  // When the window opens, before its own set-up: sized to its contents
  // when it has no size of its own, kept within the area, made natively
  // with its owner as transient parent, and the frame asked for.
  void open(QWidget* window, const QWidget* owner);
  // Steps 1 to 3, once the window's set-up is done: over the owner,
  // at the stored place when there is one.
  void setUpFitAndPlace(const QWidget* owner, std::optional<QPoint> stored);
  // Step 4: shown unless its own set-up hid it; false when it stays hidden.
  bool show(const QWidget* owner);
  // The window is on the screen: the one correction (see above).
  void exposed(const QWidget* owner);
  // The shown window was resized (its own code sizing it after the steps):
  // when it no longer lies whole within the area at its place, its size is
  // bounded and its place pulled in.
  void resized(const QWidget* owner);
  // Kept above `over` (a window of its own, or the frame that holds one) by
  // the window manager, which would otherwise stack it below a frame
  // clicked last; nothing when `over` is null or not made natively.
  void keepAbove(const QWidget* over);
  // Where the window opens next time, stored when it closes: where the user
  // moved it; else where it aimed, not where it was pulled to fit the screen
  // (a place stored at a larger font stays as it was).
  std::optional<QPoint> placeToStore() const;

  // Whether the first expose was taken (the frame known).
  bool exposedOnce() const { return exposed_; }
  // Where the place step (or the correction) put the client area.
  QPoint placedAt() const { return placedAt_; }

 private:
  void setUp();
  void fit(const QRect& area);
  void place(const QWidget* owner, std::optional<QPoint> stored);
  // Bounds the shown window (its client area at `client` on the screen,
  // within `frame`) to `area` and pulls it in whole; where it aimed stays.
  void keepWhole(const QRect& area, const QRect& client, const QMargins& frame);

  QPointer<QWidget> window_;
  bool sizedByContents_ = false;    // at opening: no size of its own code
  std::optional<QPoint> ownPlace_;  // at opening: where it put itself (a pop-up)
  bool frameAsked_ = false;         // at opening: the frame asked for
  QPoint placedAt_;                 // at the place (and the correction): where the client area went
  QPoint aimedAt_;                  // at the place: where it aimed, before it was pulled to fit
  bool exposed_ = false;            // at the first expose
};

// Step 1 after the window's own set-up, for every window: one control a
// mnemonic, the room its texts and dates need, its layouts up to date.
void finishSetUp(QWidget* window);

// A dialog of the toolkit's own (a file chooser) shown over `owner` (none:
// over the screen): sized, placed whole on the screen centred on it, and
// kept above it by the window manager.
void showOver(QWidget* dialog, const QWidget* owner);

// The room the frame's client area leaves a hosted window, inside the border
// of the frame's child window that holds it; none when it is not held.
std::optional<QRect> roomInHost(const QWidget* window);
// A hosted window made to fit that room, its holder centred in the client
// area.
void fitInHost(QWidget* window);

}  // namespace rt
