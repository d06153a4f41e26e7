#pragma once
// The pointer shows the program busy while a thread waits out another
// workstation's hold of the data files: such a wait lasts up to seconds, the
// windows served meanwhile, and without a sign the program seems to ignore
// the click. The window layer installs the hook that sets the pointer (on
// the GUI thread only); without it (tools, plain tests) nothing shows.
#include <functional>

namespace rt {

// Called with true when a wait begins to show, with false when it ends; the
// calls pair up. Installs the hook and returns the one it replaces.
using WaitCursorHook = std::function<void(bool busy)>;
WaitCursorHook setWaitCursorHook(WaitCursorHook hook);

// The busy pointer from show() until hide() or the object's end; showing
// again while shown changes nothing. A copy has shown nothing.
class WaitCursor {
 public:
  WaitCursor() = default;
  WaitCursor(const WaitCursor&) {}
  WaitCursor& operator=(const WaitCursor& other);
  ~WaitCursor() { hide(); }
  void show();
  void hide();

 private:
  bool shown_ = false;
};

}  // namespace rt
