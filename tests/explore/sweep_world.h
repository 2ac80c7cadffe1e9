// A small world for the fault sweeps, built once per test in a temporary folder: the user key
// store's folder, a data folder with a passphrase set and two trusts, each with every kind of
// party (personal values in each personal column), an asset and a document whose small file lies
// in `files`; `out` is where exports go. The app lock is off, so a host starts with the data key
// loaded from the user key store and needs no unlock (whose key derivation takes a second and
// more in the sanitizer build). `save` keeps the whole tree as it is, and `restore` brings it
// back before each run of a sweep. Every host started while a world lives is the exploration's
// (explore_host.h): the world's passphrase, keys and backups are all made and read by it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "explore/explore_host.h"
#include "explore/fault_sweep.h"
#include "explore/sweep_invariants.h"
#include "support/host_process.h"
#include "support/test_db.h"

namespace brindlemar::test {

inline constexpr const char* kSweepPassphrase = "correct horse battery 1!";

class SweepWorld {
 public:
  SweepWorld();
  SweepWorld(const SweepWorld&) = delete;
  SweepWorld& operator=(const SweepWorld&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path data() const { return root() / "world" / "data"; }
  std::filesystem::path files() const { return root() / "world" / "files"; }
  std::filesystem::path out() const { return root() / "world" / "out"; }
  std::filesystem::path db() const { return data() / "brindlemar.db"; }

  // A data folder of its own beside the first, with a passphrase set and nothing else, or with
  // `trusts` trusts of the same kind as the world's.
  std::filesystem::path second_data(int trusts);
  // A copy of the world's data folder, under the same key, with every trust deleted.
  std::filesystem::path emptied_copy();

  void save();
  void restore();

  // The trusts' ids, in the order they were made.
  const std::vector<std::string>& trusts() const { return trusts_; }
  // Each trust's entities as get_entities answered once the world was built.
  const std::vector<nlohmann::json>& entities() const { return entities_; }

  // The state the invariants compare, read by a host of the world (unlocked from its start).
  std::string state(testing::HostProcess& host, const std::filesystem::path& db_path, Terms terms) const;

 private:
  void fill(testing::HostProcess& host, const std::filesystem::path& files, int trusts, std::vector<std::string>* ids);
  // First, so that it is in force before the world's first host starts and after its last.
  explore::ExploreHosts hosts_;
  testing::TempDir dir_;
  std::vector<std::string> trusts_;
  std::vector<nlohmann::json> entities_;
};

// The folder the world's backups go to, and its full backup there.
std::filesystem::path backups_of(const SweepWorld& world);
std::filesystem::path full_backup_of(const SweepWorld& world);
// Makes the world's full backup with its documents, by a host of the world; its path.
std::filesystem::path make_full_backup(const SweepWorld& world);

}  // namespace brindlemar::test

namespace brindlemar::test {

// Where the invariants look after a run.
struct SweepPlaces {
  std::filesystem::path data_dir;                        // the folder the operation works on
  std::vector<std::filesystem::path> documents_folders;  // backups' documents folders
  std::vector<std::filesystem::path> backups;            // backup files that may be on disk
  // The file the operation writes, if it writes one: its bytes before (nothing: none) and what a
  // whole new one looks like.
  std::optional<std::filesystem::path> target;
  std::optional<std::string> old_target;
  std::function<bool(const std::string&)> whole_target;
  // The bytes each backup's documents must have where they are not their sources' bytes now,
  // by backup file and then by source path (an older backup's documents).
  std::map<std::filesystem::path, std::map<std::string, std::string>> old_sources;
  // Files in the documents folders before the operation, which it may leave.
  std::vector<std::filesystem::path> existing_documents;
};

// The states once the first k requests were answered (states_after_each_request), with the
// trusts' terms and without them.
struct SweepStates {
  std::vector<std::string> with_terms;
  std::vector<std::string> without_terms;
  // Those a run's checks compare: a kill (or no fault) cannot fail a terms rebuild, a failure can.
  const std::vector<std::string>& for_run(const SweepRun& run) const {
    return run.fault == SweepFault::Fail ? without_terms : with_terms;
  }
};

// Every invariant of sweep_invariants.h, in order, on `places`.
void check_every_invariant(const SweepRun& run, testing::HostProcess& host, const SweepWorld& world,
                           const SweepStates& states, const SweepPlaces& places);

// The whole sweep over `sweep` with every invariant checked on `places`, its summary printed.
void sweep_with_every_invariant(FaultSweep sweep, const SweepWorld& world, const SweepPlaces& places);

}  // namespace brindlemar::test
