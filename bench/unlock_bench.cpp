// Case "unlock": `unlock_app` with the right passphrase through the bridge, against the two bare
// PBKDF2-HMAC-SHA-256 derivations of 100,000 iterations it needs (the passphrase check, then the
// data key over its own salt). The unlock should cost its derivations and little else (its
// writes share one transaction).
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_cases.h"
#include "encryption/encryption_state.h"
#include "lib/bridge.h"
#include "lib/setup.h"

namespace brindlemar::bench {
namespace {

constexpr const char* kPassphrase = "correct horse 1!";
constexpr int kRuns = 15;

Timing unlock_case() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "brindlemar-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path dir = tmpl;
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  reset_encryption_state();
  Timing timing{0, 0, 1.1};
  {
    auto db = open_app_database(dir / "data");
    if (!db) throw std::runtime_error(db.error());
    AppState state{db->get()};
    const nlohmann::json args = {{"passphrase", kPassphrase}};
    bridge_invoke(state, "get_lock_state", Payload(nlohmann::json::object()));
    bridge_invoke(state, "set_passphrase", Payload(args));
    // The first unlock runs the one-time migration; time the everyday ones.
    Reply first = bridge_invoke(state, "unlock_app", Payload(args));
    if (!first.ok || first.text.find("\"success\":true") == std::string::npos)
      throw std::runtime_error("unlock failed: " + first.text);

    // Each timed unlock follows a lock, as in use, so it pays for storing the unlocked state.
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
      bridge_invoke(state, "lock_app", Payload(nlohmann::json::object()));
      const auto start = std::chrono::steady_clock::now();
      Reply reply = bridge_invoke(state, "unlock_app", Payload(args));
      times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (!reply.ok || reply.text.find("\"success\":true") == std::string::npos) std::abort();
    }
    std::sort(times.begin(), times.end());
    timing.ours = times[times.size() / 2];
    timing.baseline = median_seconds(kRuns, [] {
      unsigned char salt[32] = {1, 2, 3};
      unsigned char out[32];
      for (int derivation = 0; derivation < 2; ++derivation) {
        salt[31] = static_cast<unsigned char>(derivation);
        if (PKCS5_PBKDF2_HMAC(kPassphrase, 16, salt, sizeof salt, 100000, EVP_sha256(), sizeof out, out) != 1)
          std::abort();
      }
    });
  }
  reset_encryption_state();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return timing;
}

static Register r{"unlock", unlock_case};

}  // namespace
}  // namespace brindlemar::bench
