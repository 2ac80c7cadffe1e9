// The passphrase key derivation at a small fraction of its cost, for the explorations that run
// hundreds of sequences in this process: each one sets, proves and changes passphrases dozens of
// times, and at the real count the derivations alone would take most of the budget.
//
// Only this process's derivations are cheapened, and only while a CheapKeyDerivation is alive;
// the host runs its own, at the real count. Every count is divided by the same factor (at least
// one iteration left), so forms of different counts still derive different keys.
#pragma once

#include <cstdint>

namespace brindlemar::explore {

inline constexpr std::uint32_t kKeyDerivationCostDivisor = 1000;

class CheapKeyDerivation {
 public:
  CheapKeyDerivation();
  ~CheapKeyDerivation();
  CheapKeyDerivation(const CheapKeyDerivation&) = delete;
  CheapKeyDerivation& operator=(const CheapKeyDerivation&) = delete;
};

// How many derivations ran cheapened since the program started.
std::uint64_t cheap_derivations();

}  // namespace brindlemar::explore
