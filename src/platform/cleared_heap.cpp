// Every heap block is cleared before the C library takes it back, for the whole process: our own
// code, libstdc++'s operator delete, SQLite, libcrypto, libharu, libzip and the JSON writers all
// free through these two functions. A decrypted value left in a buffer nobody wiped is then gone
// once that buffer is freed, whatever its size and however it grew, instead of waiting in the
// heap (kept there by heap_reuse.h) for a reader of the process's memory.
//
// Linked into the programs themselves, never into the core library: a definition in the
// executable takes the place of glibc's for every library the process loads. The sanitizer
// build replaces the allocator on its own and leaves this file out.
//
// glibc's own debugging fill (M_PERTURB) is no substitute: blocks its per-thread cache takes and
// blocks that realloc moves keep their bytes.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <cstdint>

extern "C" {
// glibc's allocator under its own names, which an interposed definition calls through.
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

// glibc keeps a block's size word just before it: its length with the block's header, with
// flags in the three low bits. One of them marks a block with a mapping of its own, which free
// hands back to the kernel, so nothing of it stays readable to be cleared. Read here instead of
// through malloc_usable_size, which costs a call and its checks on every free.
constexpr std::uintptr_t kMappedBlockBit = 0x2;
constexpr std::uintptr_t kSizeFlagBits = 0x7;
constexpr std::size_t kSizeWord = sizeof(std::size_t);

std::uintptr_t size_word(const void* block) { return static_cast<const std::uintptr_t*>(block)[-1]; }

bool has_own_mapping(const void* block) { return (size_word(block) & kMappedBlockBit) != 0; }

// What the caller may use of a heap block (as malloc_usable_size answers for one in use).
std::size_t usable_size(const void* block) { return (size_word(block) & ~kSizeFlagBits) - kSizeWord; }

void clear_block(void* block) {
  if (!has_own_mapping(block)) explicit_bzero(block, usable_size(block));
}

}  // namespace

extern "C" {

void free(void* block) noexcept {
  if (block == nullptr) return;
  clear_block(block);
  __libc_free(block);
}

void* realloc(void* block, std::size_t size) noexcept {
  if (block == nullptr) return __libc_malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  // A mapped block is remapped or copied and unmapped: its old pages leave the process.
  if (has_own_mapping(block)) return __libc_realloc(block, size);
  const std::size_t held = usable_size(block);
  if (size <= held) {
    // Shrunk in place: the tail glibc splits off is freed without passing through free().
    explicit_bzero(static_cast<char*>(block) + size, held - size);
    return __libc_realloc(block, size);
  }
  // Grown by glibc, a block that cannot be extended in place is copied and its old place freed
  // as it was; the copy is made here so the old place is cleared.
  void* moved = __libc_malloc(size);
  if (moved == nullptr) return nullptr;
  memcpy(moved, block, held);
  free(block);
  return moved;
}

void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, bytes);
}

}  // extern "C"
