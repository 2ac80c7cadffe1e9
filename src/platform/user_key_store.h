// The per-user protection of small secrets at rest (the stored data key): the Linux stand-in
// for the operating system's per-user data protection.
//
// A 32-byte wrapping key from the system random source lives in its own file,
// `$XDG_CONFIG_HOME/org.brindlemar.Brindlemar/user-key` (`~/.config/...` when the variable is
// unset, empty or relative), deliberately away from the data directory. The directory is kept at
// mode 0700 and the file at 0600. The file is created atomically and never replaced, so two
// processes starting at once end with the same key. A key file that is not a regular file owned
// by the user with mode 0600 and exactly 32 bytes is refused: nothing protected can be unprotected
// and nothing new is protected until the user repairs it.
//
// Protected blob: version byte 1, a 12-byte nonce, AES-256-GCM of the bytes and the 16-byte tag,
// with a fixed context label as associated data.
//
// Errors are texts for the log; they never contain the secret. Safe to call from any thread; no
// state is kept in memory between calls.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "crypto/secret_protection.h"

namespace brindlemar {

// The application identifier, the directory name under the per-user configuration directory.
inline constexpr const char* kUserKeyStoreAppDir = "org.brindlemar.Brindlemar";
inline constexpr const char* kUserKeyFileName = "user-key";

// Creates the wrapping key on first use.
std::expected<std::vector<std::uint8_t>, std::string> protect_for_user(std::span<const std::uint8_t> data);
// Never creates a key: a missing key file means nothing can be unprotected.
std::expected<std::vector<std::uint8_t>, std::string> unprotect_for_user(std::span<const std::uint8_t> blob);

// The key store as the encryption layer uses it; start-up hands it in (use_secret_protection).
class UserKeyStore : public SecretProtection {
 public:
  std::expected<std::vector<std::uint8_t>, std::string> protect(std::span<const std::uint8_t> data) override {
    return protect_for_user(data);
  }
  std::expected<std::vector<std::uint8_t>, std::string> unprotect(std::span<const std::uint8_t> blob) override {
    return unprotect_for_user(blob);
  }
};

// Where the wrapping key lives for the current environment.
std::filesystem::path user_key_store_dir();

}  // namespace brindlemar
