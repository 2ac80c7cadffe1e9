/*
 * Searches the readable mappings of a process for pieces of given byte strings. The needles are
 * first cut into overlapping stretches and indexed by their first eight bytes; each mapping is
 * then read in chunks, and every chunk is run through that index. A bit filter rejects most
 * positions, a hash map settles the rest, and a full comparison confirms a match. Findings are
 * collected per mapping, so one needle can be reported for several mappings.
 */
#include "support/process_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>

namespace brindlemar::testing {

namespace {

// Stretches are first matched on their first eight bytes: a bit per hashed prefix rules out
// almost every position at the cost of one load and one multiplication.
constexpr std::size_t kPrefix = 8;
constexpr int kFilterBits = 24;

// Copies the bytes because a position in a chunk need not be aligned for a 64-bit load. Eight
// bytes must be readable at the pointer; both callers check the length first.
std::uint64_t prefix_at(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, kPrefix);
  return word;
}

// Keeps the top 24 bits of the product, which gives a slot below 2^24; the filter is therefore
// 2^24 bits, or 2 MiB.
std::size_t filter_slot(std::uint64_t prefix) {
  return static_cast<std::size_t>((prefix * 0x9E3779B97F4A7C15ull) >> (64 - kFilterBits));
}

// The bytes are a view into the needle's own string, so the needles must outlive the index and
// stay unchanged.
struct Stretch {
  std::size_t needle;
  std::string_view bytes;
};

// Every stretch of every needle, by its prefix; needles shorter than a prefix are looked for
// whole, apart.
class StretchIndex {
 public:
  explicit StretchIndex(const std::vector<MemoryNeedle>& needles) : filter_((std::size_t{1} << kFilterBits) / 64) {
    for (std::size_t i = 0; i < needles.size(); ++i) {
      const std::string& bytes = needles[i].bytes;
      if (bytes.empty()) continue;
      if (bytes.size() < kPrefix) {
        short_.push_back(i);
        continue;
      }
      // A 20-byte needle gives nine stretches of 12, at offsets 0 to 8; a 10-byte needle gives a
      // single stretch, all of it.
      const std::size_t length = std::min(kMemoryStretch, bytes.size());
      for (std::size_t at = 0; at + length <= bytes.size(); ++at) {
        const std::uint64_t prefix = prefix_at(bytes.data() + at);
        const std::size_t slot = filter_slot(prefix);
        filter_[slot / 64] |= std::uint64_t{1} << (slot % 64);
        by_prefix_[prefix].push_back({i, std::string_view(bytes).substr(at, length)});
      }
    }
  }

  // The needles with a stretch in `text`, into `found`.
  void find(std::string_view text, const std::vector<MemoryNeedle>& needles, std::set<std::size_t>& found) const {
    for (const std::size_t i : short_)
      if (!found.contains(i) && text.find(needles[i].bytes) != std::string_view::npos) found.insert(i);
    if (text.size() < kPrefix) return;
    const char* data = text.data();
    const std::size_t last = text.size() - kPrefix;
    for (std::size_t at = 0; at <= last; ++at) {
      const std::uint64_t prefix = prefix_at(data + at);
      const std::size_t slot = filter_slot(prefix);
      // A clear bit proves that no stretch starts with this prefix. A set bit may come from
      // another prefix in the same slot, so the map is still asked.
      if ((filter_[slot / 64] & (std::uint64_t{1} << (slot % 64))) == 0) continue;
      const auto hits = by_prefix_.find(prefix);
      if (hits == by_prefix_.end()) continue;
      // Needles can share a prefix, so each candidate is compared in full. Near the end of the
      // text a stretch may be cut off and fail here; the bytes carried into the next chunk give it
      // a second chance.
      for (const Stretch& s : hits->second)
        if (!found.contains(s.needle) && text.substr(at).starts_with(s.bytes)) found.insert(s.needle);
    }
  }

 private:
  std::vector<std::uint64_t> filter_;
  std::unordered_map<std::uint64_t, std::vector<Stretch>> by_prefix_;
  std::vector<std::size_t> short_;
};

}  // namespace

std::vector<MemoryFinding> scan_process_memory(pid_t pid, const std::vector<MemoryNeedle>& needles) {
  std::vector<MemoryFinding> found;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  EXPECT_GE(mem, 0) << "cannot open the process's memory";
  if (mem < 0) return found;
  const StretchIndex index(needles);
  // Starts at 1 so that the subtraction for the carry below cannot wrap when there are no needles
  // or only empty ones.
  std::size_t longest = 1;
  for (const MemoryNeedle& n : needles) longest = std::max(longest, std::min(n.bytes.size(), kMemoryStretch));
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
    // Exactly 4 GiB is still scanned; anything larger is skipped.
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
      // A failed or empty read ends this mapping only; what was already seen in it is still
      // reported.
      if (got <= 0) break;
      chunk.resize(before + static_cast<std::size_t>(got));
      scanned += static_cast<std::size_t>(got);
      index.find(chunk, needles, seen);
      // Keeps one byte less than the longest stretch. With 12-byte stretches, 11 bytes are
      // carried, enough for one that has only its last byte in the next chunk. A shorter stretch
      // may be met twice, which the set absorbs.
      carry = chunk.substr(chunk.size() - std::min(chunk.size(), longest - 1));
    }
    for (const std::size_t i : seen) found.push_back({needles[i].what, line});
  }
  ::close(mem);
  // An empty result would otherwise look the same whether the memory held no needle or was hardly
  // read.
  EXPECT_GT(scanned, std::size_t{1} << 20) << "the scan read almost nothing of the process's memory";
  return found;
}

}  // namespace brindlemar::testing
