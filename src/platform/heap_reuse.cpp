#include "platform/heap_reuse.h"

#include <malloc.h>

namespace brindlemar {

namespace {

constexpr int kMmapThreshold = 32 << 20;
constexpr int kTrimThreshold = 64 << 20;

}  // namespace

bool keep_freed_heap_memory() {
  // Fixed values also stop glibc from moving its thresholds by itself. What is kept was cleared
  // as it was freed (cleared_heap.cpp), so the heap keeps no value it once held.
  const bool mmap_set = mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1;
  const bool trim_set = mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
  return mmap_set && trim_set;
}

}  // namespace brindlemar
