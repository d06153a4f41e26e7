#include "platform/base/memory_release.h"

#include <malloc.h>

namespace rt {

void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);  // every heap, the worker threads' too
#endif
}

void setAllocatorThresholds() {
#if defined(__GLIBC__)
  constexpr int kMiB = 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
  mallopt(M_TRIM_THRESHOLD, 64 * kMiB);
#endif
}

}  // namespace rt
