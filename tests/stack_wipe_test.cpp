// The stack below the caller cleared: what a finished call left in its frame is gone, in the main
// thread and in another, and the caller's own frame is untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/stack_wipe.h"

namespace brindlemar {
namespace {

constexpr char kLeftBehind[] = "left-behind personal value 7301";

// Frames of their own, `depth` below the caller's, each keeping the text in a local buffer; the
// deepest one's place in `where`. Not instrumented, so the buffers are on the thread's own stack.
[[gnu::noinline]] __attribute__((no_sanitize("address"))) void leave_text_in_a_frame(int depth, std::uintptr_t& where) {
  volatile char buffer[512];
  for (std::size_t i = 0; i < sizeof kLeftBehind; ++i) buffer[i] = kLeftBehind[i];
  where = reinterpret_cast<std::uintptr_t>(&buffer[0]);
  if (depth > 0) leave_text_in_a_frame(depth - 1, where);
}

// The bytes at a dead frame's place, read without the sanitizer's view of them.
__attribute__((no_sanitize("address"))) bool still_there(std::uintptr_t at) {
  const auto* bytes = reinterpret_cast<const volatile char*>(at);
  for (std::size_t i = 0; i < sizeof kLeftBehind; ++i)
    if (bytes[i] != kLeftBehind[i]) return false;
  return true;
}

// Planted, found, cleared; the caller's own local kept.
void expect_cleared_below_the_caller() {
  volatile std::uint64_t own = 0x0123456789abcdefull;
  std::uintptr_t deep = 0, shallow = 0;
  leave_text_in_a_frame(40, deep);
  leave_text_in_a_frame(8, shallow);
  ASSERT_TRUE(still_there(deep)) << "the planted text did not stay where its frame was";
  ASSERT_TRUE(still_there(shallow));
  wipe_unused_stack();
  EXPECT_FALSE(still_there(deep));
  EXPECT_FALSE(still_there(shallow));
  EXPECT_EQ(own, 0x0123456789abcdefull);
}

TEST(StackWipe, ClearsWhatFinishedCallsLeftOnTheMainThread) { expect_cleared_below_the_caller(); }

TEST(StackWipe, ClearsWhatFinishedCallsLeftOnAnotherThread) {
  std::thread other([] { expect_cleared_below_the_caller(); });
  other.join();
}

}  // namespace
}  // namespace brindlemar
