// Linked into brindlemar-explore-host only: every key derivation of the process, from its first
// request to its end, runs at the exploration's reduced count (explore/key_derivation_cost.h).
#include "explore/key_derivation_cost.h"

namespace {

// Constructed before main and never released while a request can still come.
const brindlemar::explore::CheapKeyDerivation kWholeLife;

}  // namespace
