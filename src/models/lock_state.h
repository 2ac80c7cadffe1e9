// What the app lock tells the page: LockState (the reply of the lock-state query) and
// UnlockResult (the outcome of one unlock attempt). Text form only; built by the lock service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/record_fields.h"

namespace brindlemar {

struct LockState {
  static constexpr std::string_view kRecordName = "LockState";

  bool has_passphrase = false;
  bool is_locked = false;
  // End of a lockout in force, Unix seconds; absent when none is in force.
  std::optional<std::uint64_t> lockout_until;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("has_passphrase", self.has_passphrase);
    v("is_locked", self.is_locked);
    v("lockout_until", self.lockout_until);
  }

  bool operator==(const LockState&) const = default;
};

struct UnlockResult {
  static constexpr std::string_view kRecordName = "UnlockResult";

  bool success = false;
  std::uint32_t failed_attempts = 0;
  // Seconds left of a lockout in force after this attempt; absent when none.
  std::optional<std::uint64_t> lockout_seconds;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("success", self.success);
    v("failed_attempts", self.failed_attempts);
    v("lockout_seconds", self.lockout_seconds);
  }

  bool operator==(const UnlockResult&) const = default;
};

void to_json_text(std::string& out, const LockState& state);
void to_json_text(std::string& out, const UnlockResult& result);

}  // namespace brindlemar
