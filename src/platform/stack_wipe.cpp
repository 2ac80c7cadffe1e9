#include "platform/stack_wipe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace brindlemar {

namespace {

constexpr std::uintptr_t kPage = 4096;
// What is left below the wiping frame itself: the frames of its own calls write over it anyway.
constexpr std::uintptr_t kOwnFrameMargin = 256;

// The current stack pointer: below every live frame of this thread.
[[gnu::always_inline]] inline std::uintptr_t stack_pointer() {
#if defined(__x86_64__)
  std::uintptr_t sp = 0;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  return sp;
#else
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
}

std::uintptr_t parse_hex(const char*& at, const char* end) {
  std::uintptr_t value = 0;
  for (; at < end; ++at) {
    const char c = *at;
    if (c >= '0' && c <= '9') value = value * 16 + static_cast<std::uintptr_t>(c - '0');
    else if (c >= 'a' && c <= 'f') value = value * 16 + static_cast<std::uintptr_t>(c - 'a' + 10);
    else break;
  }
  return value;
}

// The start of the mapping that holds `address`, from /proc/self/maps, read without the heap:
// for the main thread the stack's mapping begins at the deepest page it ever grew to, for another
// thread at the top of its guard page. Zero when it cannot be read.
std::uintptr_t mapping_start(std::uintptr_t address) {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::array<char, 4096> buffer{};
  std::size_t begin = 0;  // the first byte not yet parsed
  std::size_t held = 0;
  std::uintptr_t found = 0;
  for (;;) {
    const char* newline = nullptr;
    for (std::size_t i = begin; i < held; ++i)
      if (buffer[i] == '\n') {
        newline = buffer.data() + i;
        break;
      }
    if (newline == nullptr) {
      // Keep the unfinished line and read on; a line longer than the buffer names no stack.
      const std::size_t rest = held - begin;
      for (std::size_t i = 0; i < rest; ++i) buffer[i] = buffer[begin + i];
      held = rest == buffer.size() ? 0 : rest;
      begin = 0;
      const ssize_t got = ::read(fd, buffer.data() + held, buffer.size() - held);
      if (got <= 0) break;
      held += static_cast<std::size_t>(got);
      continue;
    }
    const char* at = buffer.data() + begin;
    const std::uintptr_t start = parse_hex(at, newline);
    const std::uintptr_t stop = (at < newline && *at == '-') ? parse_hex(++at, newline) : 0;
    if (address >= start && address < stop) {
      found = start;
      break;
    }
    begin = static_cast<std::size_t>(newline - buffer.data()) + 1;
  }
  ::close(fd);
  return found;
}

}  // namespace

// Written word by word without a call, so no frame of its own lands in what it clears; the
// sanitizer's checks would see the dead frames' poisoned shadow.
[[gnu::noinline]] __attribute__((no_sanitize("address"))) void wipe_unused_stack() {
  const std::uintptr_t sp = stack_pointer();
  const std::uintptr_t low = mapping_start(sp);
  if (low == 0 || sp - low <= kOwnFrameMargin + kPage) return;
  const std::uintptr_t top = (sp - kOwnFrameMargin) & ~std::uintptr_t{7};
  const std::uintptr_t first_page = (low + kPage - 1) & ~(kPage - 1);
  // The stack as words, from addresses the kernel's map of the process gave.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the one way from the map's numbers to memory.
  auto* const base = reinterpret_cast<volatile std::uint64_t*>(first_page);
  const std::size_t words = (top - first_page) / sizeof(std::uint64_t);
  constexpr std::size_t kWordsPerPage = kPage / sizeof(std::uint64_t);
  // Which pages the thread ever touched, a byte each, in chunks that fit this frame.
  constexpr std::size_t kPagesPerQuery = 256;
  std::array<unsigned char, kPagesPerQuery> resident{};
  for (std::size_t chunk = 0; chunk < words; chunk += kPagesPerQuery * kWordsPerPage) {
    const std::size_t chunk_end = std::min(words, chunk + kPagesPerQuery * kWordsPerPage);
    const bool known = ::mincore(const_cast<std::uint64_t*>(base + chunk), (chunk_end - chunk) * sizeof(std::uint64_t),
                                 resident.data()) == 0;
    for (std::size_t page = chunk; page < chunk_end; page += kWordsPerPage) {
      if (known && (resident[(page - chunk) / kWordsPerPage] & 1) == 0) continue;
      const std::size_t page_end = std::min(chunk_end, page + kWordsPerPage);
      for (std::size_t word = page; word < page_end; ++word) base[word] = 0;
    }
  }
}

}  // namespace brindlemar
