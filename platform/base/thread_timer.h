#pragma once
// A logical thread that must wait a while (another workstation holds a lock)
// suspends and is woken by a timer, so the GUI thread never sleeps. The
// window layer drives the timers from the event loop; without it (tools,
// plain tests) a wait ends at once. Tests may install their own hook to
// control the firing.
#include <functional>

namespace rt {

// Arranges for `fire` to run on the main context after about `milliseconds`.
using TimerHook = std::function<void(int milliseconds, std::function<void()> fire)>;
TimerHook setTimerHook(TimerHook hook);

// Suspends the calling logical thread for about `milliseconds`. On the main
// context there is nothing to suspend and it returns at once.
void waitOnTimer(int milliseconds);

// As waitOnTimer, and ends sooner once `ended` holds when the thread is woken
// (another OS thread that ends its work wakes it with wakeFromAnyThread).
void waitOnTimerOrUntil(int milliseconds, const std::function<bool()>& ended);

// Waits a millisecond at a time, serving the windows, while `waiting` holds
// (work of another OS thread not done yet); on the main context it only
// lets other threads run between its questions.
void waitOnTimerWhile(const std::function<bool()>& waiting);

}  // namespace rt
