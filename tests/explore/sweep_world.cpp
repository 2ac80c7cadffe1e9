/*
 * Builds a folder tree of real application data through host commands, then checks sweep runs
 * against it. The tree under `world` is filled first, copied by `save` to `pristine`, and copied
 * back by `restore`, so anything a sweep needs must be made before `save`. For a sweep, the states
 * after each request are recorded first, and every killed or failed run is then judged against
 * that list.
 */
#include "explore/sweep_world.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "explore/explore_summary.h"
#include "explore/sweep_invariants.h"
#include "support/personal_data.h"
#include "support/sqlite_file.h"

namespace brindlemar::test {

namespace fs = std::filesystem;
using nlohmann::json;

// The key store variable has to be set before the first host is started. Afterwards `entities_[i]`
// holds the entities of `trusts_[i]`, as a snapshot that later changes do not refresh.
SweepWorld::SweepWorld() {
  // Every host of the test, the sweeps' too, keeps its key store here.
  ::setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
  fs::create_directories(files());
  fs::create_directories(out());
  testing::HostProcess host(data());
  host.value("get_lock_state");
  host.value("set_passphrase", {{"passphrase", kSweepPassphrase}});
  host.value("unlock_app", {{"passphrase", kSweepPassphrase}});
  host.value("set_app_lock_enabled", {{"enabled", false}});
  fill(host, files(), 2, &trusts_);
  for (const std::string& trust : trusts_) entities_.push_back(host.value("get_entities", {{"trustId", trust}}));
}

// `ids` may be null when the caller has no use for the new trusts' ids.
void SweepWorld::fill(testing::HostProcess& host, const fs::path& files, int trusts, std::vector<std::string>* ids) {
  for (int t = 0; t < trusts; ++t) {
    const std::string suffix = std::to_string(t);
    const std::string trust = host.value("create_trust", {{"name", "Trust " + suffix},
                                                          {"trustType", "revocable"},
                                                          {"state", "CA"},
                                                          {"effectiveDate", "2024-01-0" + suffix}})["id"];
    if (ids != nullptr) ids->push_back(trust);
    for (const auto& party : testing::parties_with_personal_values()) {
      // A copy, because the table of parties is shared and the path and date below are added per
      // trust.
      json data = party.data;
      std::string name = party.name;
      if (party.kind == "document") {
        // The name serves as entity name and file name: trust 0 gets "deed 0.pdf", holding
        // "%PDF-1.4 DEED 0".
        name = fmt::format("deed {}.pdf", suffix);
        const fs::path file = files / name;
        testing::write_bytes(file, "%PDF-1.4 DEED " + suffix);
        data["file_path"] = file.string();
      }
      if (party.kind == "meeting_minute") data.update({{"meeting_date", "2024-05-01"}});
      host.value("create_entity", {{"entityType", party.kind}, {"trustId", trust}, {"name", name}, {"data", data}});
    }
  }
}

fs::path SweepWorld::second_data(int trusts) {
  // Named by the count, so `second_data(0)` is `data-0` and two calls with the same count share a
  // folder.
  const fs::path data = root() / "world" / fmt::format("data-{}", trusts);
  // Deed names start again at 0 here; without a subfolder they would overwrite the first world's
  // deeds.
  fs::create_directories(files() / "second");
  testing::HostProcess host(data);
  host.value("get_lock_state");
  host.value("set_passphrase", {{"passphrase", kSweepPassphrase}});
  host.value("unlock_app", {{"passphrase", kSweepPassphrase}});
  host.value("set_app_lock_enabled", {{"enabled", false}});
  fill(host, files() / "second", trusts, nullptr);
  return data;
}

fs::path SweepWorld::emptied_copy() {
  const fs::path copy = root() / "world" / "data-emptied";
  restore_tree(data(), copy);
  testing::HostProcess host(copy);
  host.value("get_lock_state");
  // The ids recorded for the original hold in the copy, since the database was copied with them.
  for (const std::string& trust : trusts_) host.value("delete_trust", {{"id", trust}});
  return copy;
}

// Only `world` is copied. `config` and `pristine` are its siblings, so the copy never contains
// itself.
void SweepWorld::save() { restore_tree(root() / "world", root() / "pristine"); }

void SweepWorld::restore() { restore_tree(root() / "pristine", root() / "world"); }

std::string SweepWorld::state(testing::HostProcess& host, const fs::path& db_path, Terms terms) const {
  return read_state(host, db_path, terms);
}

fs::path backups_of(const SweepWorld& world) { return world.out() / "backups"; }
fs::path full_backup_of(const SweepWorld& world) { return backups_of(world) / "full.json"; }

fs::path make_full_backup(const SweepWorld& world) {
  fs::create_directories(backups_of(world));
  testing::HostProcess host(world.data());
  host.value("get_lock_state");
  host.value("export_full_backup", {{"outputPath", full_backup_of(world).string()}});
  return full_backup_of(world);
}

}  // namespace brindlemar::test

namespace brindlemar::test {

void check_every_invariant(const SweepRun& run, testing::HostProcess& host, const SweepWorld& world,
                           const SweepStates& all_states, const SweepPlaces& places) {
  const fs::path db = places.data_dir / "brindlemar.db";
  database_is_whole(run, db);
  const std::vector<std::string>& states = all_states.for_run(run);
  // This choice must match `for_run`: a failed run is compared without terms on both sides, any
  // other run with them.
  const std::string state = world.state(host, db, run.fault == SweepFault::Fail ? Terms::LeftOut : Terms::Compared);
  state_is_before_or_after(run, state, states);
  document_files_exist(run, db);
  no_stray_files(run, places.data_dir, places.documents_folders, places.backups, db, places.existing_documents);
  if (places.target) target_is_old_or_new(run, *places.target, places.old_target, places.whole_target);
  for (const fs::path& backup : places.backups) {
    // A backup still as it was has the documents it had; a new one, the documents as they are.
    const auto old = places.old_sources.find(backup);
    // True only when this backup is the target, had old bytes and now differs from them. If the
    // old bytes were "A", a file still holding "A" keeps its `old_sources` entry, while one
    // holding "B" gets the empty map, so its documents are compared with their sources as they are
    // now.
    const bool replaced =
        places.target == backup && places.old_target && testing::read_file_bytes(backup) != *places.old_target;
    backup_has_its_files(
        run, backup, old != places.old_sources.end() && !replaced ? old->second : std::map<std::string, std::string>{});
  }
  std::vector<fs::path> known = {places.data_dir, world.out(), world.out() / "backups", world.files()};
  known.insert(known.end(), places.documents_folders.begin(), places.documents_folders.end());
  reply_tells_the_truth(run, state, states, {places.data_dir / "pending-writes", places.data_dir / "pending-claims"},
                        known);
}

// `sweep` is taken by value, so the folder and callbacks set here, which replace any the caller
// gave, stay out of the caller's copy.
void sweep_with_every_invariant(FaultSweep sweep, const SweepWorld& world, const SweepPlaces& places) {
  sweep.data_dir = places.data_dir;
  const fs::path db = places.data_dir / "brindlemar.db";
  SweepStates states;
  // Each call adds one state to both lists, so the same index means the same number of answered
  // requests in either.
  states.with_terms = states_after_each_request(sweep, [&](testing::HostProcess& host) {
    states.without_terms.push_back(world.state(host, db, Terms::LeftOut));
    return world.state(host, db, Terms::Compared);
  });
  // Without sound reference states, every later comparison would only repeat the first failure.
  if (::testing::Test::HasFailure()) return;
  sweep.check = [&](const SweepRun& run, testing::HostProcess& host, const json&) {
    check_every_invariant(run, host, world, states, places);
  };
  sweep.after_error = [&](const SweepRun& run, testing::HostProcess& same_host) {
    // Asked in its own statement because C++ leaves the order of argument evaluation open, and the
    // lock state is to be read before the host is queried further.
    const json lock_state = same_host.request("get_lock_state");
    same_process_as_before(run, lock_state, world.state(same_host, db, Terms::LeftOut), states.without_terms);
  };
  const SweepCounts counts = run_fault_sweep(sweep);
  if (!::testing::Test::HasFailure())
    print_sweep_summary(sweep.no_exchange ? sweep.operation + ", without swaps" : sweep.operation, counts.kill_points,
                        counts.error_points);
}

}  // namespace brindlemar::test
