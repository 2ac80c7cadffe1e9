// The hosts of the sweeps and of the lock model's host runs. While an ExploreHosts lives, every
// host this process starts is brindlemar-explore-host (the product's host with the derivation of
// key_derivation_cost.h for its whole life), and this process's own derivations run at the same
// count, so a key it derives to check a host's files is the key that host made. A test holds one
// from before its first host starts until its last has ended, and reads only files its own hosts
// made: a file made at the real count (a fixture kept in the tree) opens under no host of it.
#pragma once

#include "explore/key_derivation_cost.h"
#include "support/host_process.h"

namespace brindlemar::explore {

class ExploreHosts {
 public:
  ExploreHosts();
  ExploreHosts(const ExploreHosts&) = delete;
  ExploreHosts& operator=(const ExploreHosts&) = delete;

 private:
  CheapKeyDerivation cheap_;
  testing::ScopedHostProgram program_;
};

}  // namespace brindlemar::explore
