// A scan of another process's memory for secrets it should no longer hold: every readable
// mapping of /proc/<pid>/maps (the heap, the stacks, the libraries' data) read through
// /proc/<pid>/mem. A freed or half-overwritten buffer keeps only parts of what it held (the
// allocator writes its own words over a block's first bytes), so a needle counts as found when
// any 12-byte stretch of it is there, or the whole of a shorter one; across chunk boundaries
// too. The sanitizer's shadow and reserved ranges (terabytes, never written by the program
// itself) are left out by size. Reading another process's memory needs ptrace rights over it: a
// child of the test has them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace brindlemar::testing {

struct MemoryNeedle {
  std::string what;  // how a finding names it: never the secret itself
  std::string bytes;
};

struct MemoryFinding {
  std::string what;
  std::string mapping;  // the line of /proc/<pid>/maps it was found in
};

// The length of the stretches looked for.
inline constexpr std::size_t kMemoryStretch = 12;

// Every needle found, once a mapping; a failure of the test when the memory cannot be opened or
// the scan read almost nothing.
std::vector<MemoryFinding> scan_process_memory(pid_t pid, const std::vector<MemoryNeedle>& needles);

}  // namespace brindlemar::testing
