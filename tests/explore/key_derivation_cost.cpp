#include "explore/key_derivation_cost.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace brindlemar::explore {

namespace {

std::atomic<int> g_cheap{0};
std::atomic<std::uint64_t> g_count{0};

using Pbkdf2 = int (*)(const char*, int, const unsigned char*, int, int, const EVP_MD*, int, unsigned char*);

Pbkdf2 library_pbkdf2() {
  // The library's own definition, behind the one this program puts in front of it.
  static const Pbkdf2 real = [] {
    auto* found = reinterpret_cast<Pbkdf2>(::dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC"));
    if (found == nullptr) {
      std::fputs("PKCS5_PBKDF2_HMAC not found behind the exploration's definition\n", stderr);
      std::abort();
    }
    return found;
  }();
  return real;
}

}  // namespace

CheapKeyDerivation::CheapKeyDerivation() { ++g_cheap; }
CheapKeyDerivation::~CheapKeyDerivation() { --g_cheap; }

std::uint64_t cheap_derivations() { return g_count.load(); }

}  // namespace brindlemar::explore

// Every derivation of the core linked into this program comes here first (an executable's own
// definition binds before the shared library's).
extern "C" int PKCS5_PBKDF2_HMAC(const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter,
                                 const EVP_MD* digest, int keylen, unsigned char* out) {
  using namespace brindlemar::explore;
  if (g_cheap.load() > 0 && iter > 0) {
    ++g_count;
    iter = std::max(1, iter / static_cast<int>(kKeyDerivationCostDivisor));
  }
  return library_pbkdf2()(pass, passlen, salt, saltlen, iter, digest, keylen, out);
}
