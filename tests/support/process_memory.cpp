#include "support/process_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>

namespace brindlemar::testing {

std::vector<MemoryFinding> scan_process_memory(pid_t pid, const std::vector<MemoryNeedle>& needles) {
  std::vector<MemoryFinding> found;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  EXPECT_GE(mem, 0) << "cannot open the process's memory";
  if (mem < 0) return found;
  std::size_t longest = 1;
  for (const MemoryNeedle& n : needles) longest = std::max(longest, n.bytes.size());
  std::string line;
  std::size_t scanned = 0;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (perms.size() < 2 || perms[0] != 'r') continue;
    if (line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
    const auto dash = range.find('-');
    const std::uint64_t start = std::stoull(range.substr(0, dash), nullptr, 16);
    const std::uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (end - start > (std::uint64_t{1} << 32)) continue;
    constexpr std::size_t kChunk = 1 << 20;
    std::string chunk;
    std::string carry;
    std::set<std::size_t> seen;  // a needle is reported once a mapping
    for (std::uint64_t at = start; at < end; at += kChunk) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
      chunk.assign(carry);
      const std::size_t before = chunk.size();
      chunk.resize(before + want);
      const ssize_t got = ::pread(mem, chunk.data() + before, want, static_cast<off_t>(at));
      if (got <= 0) break;
      chunk.resize(before + static_cast<std::size_t>(got));
      scanned += static_cast<std::size_t>(got);
      for (std::size_t i = 0; i < needles.size(); ++i)
        if (!needles[i].bytes.empty() && !seen.contains(i) && chunk.find(needles[i].bytes) != std::string::npos) {
          seen.insert(i);
          found.push_back({needles[i].what, line});
        }
      carry = chunk.substr(chunk.size() - std::min(chunk.size(), longest - 1));
    }
  }
  ::close(mem);
  EXPECT_GT(scanned, std::size_t{1} << 20) << "the scan read almost nothing of the process's memory";
  return found;
}

}  // namespace brindlemar::testing
