/*
 * Keeps one process-wide pointer, atomic so that threads can read it during a replacement.
 */
#include "crypto/secret_protection.h"

#include <atomic>

namespace brindlemar {

namespace {

std::atomic<SecretProtection*> g_protection{nullptr};

}  // namespace

void use_secret_protection(SecretProtection* protection) { g_protection.store(protection); }

// Null until one is handed in.
SecretProtection* secret_protection() { return g_protection.load(); }

}  // namespace brindlemar
