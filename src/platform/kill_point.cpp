/*
 * Ends the process at a chosen pass of one named point, for crash tests. The setting is parsed
 * once into a function-local static, which C++ initializes under its own guard. After that threads
 * share only an atomic counter, so no lock is needed.
 */
#include "platform/kill_point.h"

#include <signal.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <string>

namespace brindlemar {

namespace {

// The point named in the environment, read once.
struct KillAt {
  std::string point;  // empty: no point is armed
  long long pass = 0;
  std::atomic<long long> passes{0};

  KillAt() {
    const char* text = std::getenv("BRINDLEMAR_KILL_AT");
    if (text == nullptr) return;
    const std::string_view value(text);
    const std::size_t colon = value.rfind(':');
    // The last colon splits the value, so a point's name may hold colons: "a:b:3" means pass 3 of
    // "a:b".
    if (colon == std::string_view::npos) return;
    const std::string_view count = value.substr(colon + 1);
    long long n = 0;
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
    // The fields are set only below this check, so a malformed count, or one below 1, leaves no
    // point armed.
    if (error != std::errc() || end != count.data() + count.size() || n < 1) return;
    point = value.substr(0, colon);
    pass = n;
  }
};

KillAt& armed() {
  static KillAt at;
  return at;
}

}  // namespace

void kill_point(std::string_view point) {
  KillAt& at = armed();
  if (at.point.empty() || at.point != point) return;
  // fetch_add returns the count before this pass: with pass 3, the third caller gets 2, and 2 + 1
  // matches.
  if (at.passes.fetch_add(1) + 1 == at.pass) ::raise(SIGKILL);
}

}  // namespace brindlemar
