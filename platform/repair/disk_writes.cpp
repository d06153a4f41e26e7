/*
 * Passes each named repair disk write to a test hook, held atomically; null means none.
 */
#include "platform/repair/disk_writes.h"

#include <atomic>

namespace rt {

namespace {
std::atomic<testing::DiskWriteHook> g_hook{nullptr};
}  // namespace

void beforeDiskWrite(const char* what) {
  if (const testing::DiskWriteHook hook = g_hook.load()) hook(what);
}

void testing::setDiskWriteHook(DiskWriteHook hook) { g_hook = hook; }

}  // namespace rt
