/*
 * Lowers the derivation count first, then switches the host program, following member order.
 */
#include "explore/explore_host.h"

namespace brindlemar::explore {

ExploreHosts::ExploreHosts() : program_(BRINDLEMAR_EXPLORE_HOST_PATH) {}

}  // namespace brindlemar::explore
