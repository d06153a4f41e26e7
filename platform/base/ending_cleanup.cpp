/*
 * Keeps fixed arrays of child ids and file paths that a handler for SIGTERM, SIGINT and SIGHUP
 * reads when the program is told to end. The handler kills and reaps each registered child,
 * unlinks each registered file, then restores the default action and raises the signal again.
 * EndsWithProgram registers files on construction, frees them on destruction and links itself into
 * a per-thread chain; started() and ended() register and free child ids.
 */
#include "platform/base/ending_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace rt {
namespace {

// Fixed slots the handler reads without locks or allocation: a slot is
// filled first and published by its state, and given up the other way.
constexpr int kSlots = 32;
enum State : int { Free, Filling, Ready };

struct ChildSlot {
  std::atomic<int> state{Free};
  std::atomic<pid_t> pid{0};
};
struct FileSlot {
  std::atomic<int> state{Free};
  char path[PATH_MAX] = {};
};

ChildSlot g_children[kSlots];
FileSlot g_files[kSlots];

template <typename Slot>
Slot* takeSlot(Slot (&slots)[kSlots]) {
  for (Slot& slot : slots) {
    int free = Free;
    // Free-to-Filling by compare-exchange, so two threads never take the same slot; the taker
    // fills it, then stores Ready, the state the handler checks.
    if (slot.state.compare_exchange_strong(free, Filling)) return &slot;
  }
  return nullptr;
}

thread_local EndsWithProgram* t_scope = nullptr;

void endNow(int signal) {
  for (ChildSlot& slot : g_children) {
    // Filling slots are skipped because their contents may be only half written.
    if (slot.state.load() != Ready) continue;
    const pid_t child = slot.pid.load();
    ::kill(child, SIGKILL);
    // Reaped here unless its runner reaps it first: it writes no more.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (FileSlot& slot : g_files) {
    if (slot.state.load() == Ready) ::unlink(slot.path);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void installEndingCleanup() {
  struct sigaction action {};
  action.sa_handler = endNow;
  sigemptyset(&action.sa_mask);
  // All three signals are blocked while the handler runs, so a second one cannot cut the cleanup
  // short midway.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

EndsWithProgram::EndsWithProgram(const std::vector<std::filesystem::path>& files)
    : outer_(t_scope) {
  t_scope = this;
  for (const std::filesystem::path& file : files) {
    const std::string& text = file.native();
    // A path that does not fit the buffer with its terminator, or one that finds no free slot, is
    // simply not registered.
    FileSlot* slot = text.size() < PATH_MAX ? takeSlot(g_files) : nullptr;
    if (slot == nullptr) continue;
    std::memcpy(slot->path, text.c_str(), text.size() + 1);
    slot->state.store(Ready);
    // The index is kept so the destructor frees exactly the slots this scope took.
    slots_.push_back(static_cast<int>(slot - g_files));
  }
}

EndsWithProgram::~EndsWithProgram() {
  // Frees only this scope's file slots; child slots are freed only by ended().
  for (const int index : slots_) g_files[index].state.store(Free);
  t_scope = outer_;
}

bool EndsWithProgram::onThisThread() { return t_scope != nullptr; }

void EndsWithProgram::started(pid_t child) {
  ChildSlot* slot = takeSlot(g_children);
  if (slot == nullptr) return;
  slot->pid.store(child);
  slot->state.store(Ready);
}

void EndsWithProgram::ended(pid_t child) {
  for (ChildSlot& slot : g_children) {
    if (slot.state.load() == Ready && slot.pid.load() == child) slot.state.store(Free);
  }
}

}  // namespace rt
