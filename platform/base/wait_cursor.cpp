/*
 * Keeps one process-wide hook and sets the busy pointer through it; shown_ pairs each true call
 * with one false call.
 */
#include "platform/base/wait_cursor.h"

#include <utility>

namespace rt {
namespace {

WaitCursorHook& waitCursorHook() {
  static WaitCursorHook hook;
  return hook;
}

}  // namespace

WaitCursorHook setWaitCursorHook(WaitCursorHook hook) {
  return std::exchange(waitCursorHook(), std::move(hook));
}

WaitCursor& WaitCursor::operator=(const WaitCursor& other) {
  if (this != &other) hide();
  return *this;
}

void WaitCursor::show() {
  // Without a hook shown_ stays false, so a later hide calls nothing.
  if (shown_ || !waitCursorHook()) return;
  waitCursorHook()(true);
  shown_ = true;
}

void WaitCursor::hide() {
  if (!shown_) return;
  shown_ = false;
  if (waitCursorHook()) waitCursorHook()(false);
}

}  // namespace rt
