// Every benchmark runs with the allocator set as the program sets it at its
// start, so that what a benchmark measures is what the program does.
#include "platform/base/memory_release.h"

namespace {
const bool allocatorSet = (rt::setAllocatorThresholds(), true);
}  // namespace
