// Case "unlock": `unlock_app` with the right passphrase through the bridge, against the two bare
// PBKDF2-HMAC-SHA-256 derivations of 100,000 iterations it needs (the passphrase check, then the
// data key over its own salt), one after the other. The unlock should cost its derivations and
// little else (its writes share one transaction).
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_cases.h"
#include "encryption/encryption_state.h"
#include "lib/bridge.h"
#include "lib/setup.h"

namespace brindlemar::bench {
namespace {

constexpr const char* kUnlockPassphrase = "correct horse 1!";

Result unlock_case() {
  const std::string method =
      "ours = unlock_app with the right passphrase through the bridge, after a lock_app that is not timed; "
      "baseline = the two bare PBKDF2-HMAC-SHA-256 derivations of 100,000 iterations it needs, one after the other";
  std::string tmpl = (std::filesystem::temp_directory_path() / "brindlemar-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return failed(method, "mkdtemp failed");
  const std::filesystem::path dir = tmpl;
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  reset_encryption_state();
  Result result;
  {
    auto db = open_app_database(dir / "data");
    if (!db) return failed(method, db.error());
    AppState state{db->get()};
    const nlohmann::json args = {{"passphrase", kUnlockPassphrase}};
    bridge_invoke(state, "get_lock_state", Payload(nlohmann::json::object()));
    bridge_invoke(state, "set_passphrase", Payload(args));
    // The first unlock runs the one-time migration; time the everyday ones.
    Reply first = bridge_invoke(state, "unlock_app", Payload(args));
    if (!first.ok || first.text.find("\"success\":true") == std::string::npos)
      return failed(method, "unlock failed: " + first.text);

    // Each timed unlock follows a lock, as in use, so it pays for storing the unlocked state.
    Reply locked{false, {}}, reply{false, {}};
    Side ours{
        .prepare = [&] { locked = bridge_invoke(state, "lock_app", Payload(nlohmann::json::object())); },
        .work = [&] { reply = bridge_invoke(state, "unlock_app", Payload(args)); },
        .check = [&]() -> Check {
          if (!locked.ok) return std::unexpected("lock_app answered " + locked.text);
          return expect(reply.ok && reply.text.find("\"success\":true") != std::string::npos,
                        "unlock_app answered " + reply.text);
        },
    };
    int derived = 0;
    unsigned char out[32] = {};
    Side bare{
        .work =
            [&] {
              unsigned char salt[32] = {1, 2, 3};
              derived = 0;
              for (unsigned char derivation = 0; derivation < 2; ++derivation) {
                salt[31] = derivation;
                derived +=
                    PKCS5_PBKDF2_HMAC(kUnlockPassphrase, 16, salt, sizeof salt, 100000, EVP_sha256(), sizeof out, out);
              }
            },
        .check = [&] { return expect(derived == 2, "PBKDF2 failed"); },
    };
    result = measure({.text = method, .limit = 1.1, .warmups = 2, .pairs = 15}, ours, bare);
  }
  reset_encryption_state();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return result;
}

const Register kUnlock{"unlock", unlock_case};

}  // namespace
}  // namespace brindlemar::bench
