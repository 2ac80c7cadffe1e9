// The per-user protection of small secrets at rest (the stored data key), as this layer sees it.
// The operating-system seam that does the work (platform/user_key_store.h) is handed in once at
// start-up, before any command runs; a test may hand in one that fails at will. With none handed
// in, protecting and unprotecting fail.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace brindlemar {

class SecretProtection {
 public:
  virtual ~SecretProtection() = default;
  virtual std::expected<std::vector<std::uint8_t>, std::string> protect(std::span<const std::uint8_t> data) = 0;
  virtual std::expected<std::vector<std::uint8_t>, std::string> unprotect(std::span<const std::uint8_t> blob) = 0;
};

// Not owned: it must live until the process ends. Replaces the one handed in before.
void use_secret_protection(SecretProtection* protection);
SecretProtection* secret_protection();

}  // namespace brindlemar
