// The fault sweeps of the backups: the full backup with documents (a first one, and a second over
// an older one whose documents changed since, also where the file system cannot swap names), its import with documents
// (into an empty data folder and into one holding trusts, with the backup's passphrase and without), and the
// unencrypted backup. Every invariant of sweep_invariants.h holds at every kill and error point.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "explore/fault_sweep.h"
#include "explore/sweep_invariants.h"
#include "explore/sweep_world.h"
#include "support/sqlite_file.h"

namespace brindlemar::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

FaultSweep sweep_of(const std::string& operation, SweepWorld& world, std::vector<HostRequest> requests) {
  FaultSweep sweep;
  sweep.operation = operation;
  sweep.prepare = [&world] { world.restore(); };
  sweep.requests = std::move(requests);
  return sweep;
}

TEST(BackupSweep, ExportFullBackup) {
  SweepWorld world;
  fs::create_directories(backups_of(world));
  world.save();
  SweepPlaces places;
  places.data_dir = world.data();
  places.documents_folders = {backups_of(world) / "documents"};
  places.backups = {full_backup_of(world)};
  places.target = full_backup_of(world);
  places.whole_target = whole_json;
  sweep_with_every_invariant(sweep_of("export_full_backup", world,
                                      {{"export_full_backup", {{"outputPath", full_backup_of(world).string()}}}}),
                             world, places);
}

// Over an older backup, the new one swaps names with it; `no_exchange`: on a file system that
// cannot swap names, so it is renamed over the older one.
void sweep_export_over_an_older_backup(const std::string& operation, bool no_exchange) {
  SweepWorld world;
  make_full_backup(world);
  // The older backup holds the documents' first bytes; one has changed since.
  std::map<std::string, std::string> first_bytes;
  for (const auto& entry : fs::directory_iterator(world.files()))
    if (entry.is_regular_file()) first_bytes[entry.path().string()] = testing::read_file_bytes(entry.path());
  testing::write_bytes(world.files() / "deed 0.pdf", "%PDF-1.4 DEED 0, AMENDED");
  world.save();
  SweepPlaces places;
  places.data_dir = world.data();
  places.documents_folders = {backups_of(world) / "documents"};
  places.backups = {full_backup_of(world)};
  places.target = full_backup_of(world);
  places.old_target = testing::read_file_bytes(full_backup_of(world));
  places.whole_target = whole_json;
  places.old_sources[full_backup_of(world)] = first_bytes;
  // The older backup's copies stay beside the new one: a file in the folder is never removed.
  for (const auto& entry : fs::directory_iterator(backups_of(world) / "documents"))
    places.existing_documents.push_back(entry.path());
  FaultSweep sweep =
      sweep_of(operation, world, {{"export_full_backup", {{"outputPath", full_backup_of(world).string()}}}});
  sweep.no_exchange = no_exchange;
  sweep_with_every_invariant(sweep, world, places);
}

TEST(BackupSweep, ExportFullBackupOverAnOlderOne) {
  sweep_export_over_an_older_backup("export_full_backup over an older backup", false);
}

TEST(BackupSweep, ExportFullBackupOverAnOlderOneWhereNamesCannotBeSwapped) {
  sweep_export_over_an_older_backup("export_full_backup over an older backup", true);
}

TEST(BackupSweep, ExportUnencryptedBackup) {
  SweepWorld world;
  world.save();
  const fs::path target = world.out() / "plain.json";
  SweepPlaces places;
  places.data_dir = world.data();
  places.target = target;
  places.whole_target = whole_json;
  sweep_with_every_invariant(sweep_of("export_unencrypted_backup", world,
                                      {{"export_unencrypted_backup", {{"outputPath", target.string()}}}}),
                             world, places);
}

enum class Into { EmptyFolder, FolderWithTrusts, EmptiedFolderOfTheSameKey, ItsOwnFolder };

// An import of the world's full backup: into a data folder of its own (under another key, so the
// backup's passphrase opens its values), or into one under the backup's own key, where it needs none.
void sweep_import(const std::string& operation, Into into_kind, bool with_passphrase) {
  SweepWorld world;
  make_full_backup(world);
  const fs::path into = into_kind == Into::EmptyFolder                 ? world.second_data(0)
                        : into_kind == Into::FolderWithTrusts          ? world.second_data(1)
                        : into_kind == Into::EmptiedFolderOfTheSameKey ? world.emptied_copy()
                                                                       : world.data();
  world.save();
  json args = {{"backupPath", full_backup_of(world).string()}};
  if (with_passphrase) args["backupPassphrase"] = kSweepPassphrase;
  SweepPlaces places;
  places.data_dir = into;
  places.documents_folders = {backups_of(world) / "documents"};
  places.backups = {full_backup_of(world)};
  FaultSweep sweep = sweep_of(operation, world, {{"import_full_backup", args}});
  // The import's one transaction writes many pages: the points inside SQLite's own commit are
  // taken at a stride, those of the last stretch (the copies' names, the commit) in full.
  sweep.stride = 8;
  sweep_with_every_invariant(sweep, world, places);
}

TEST(BackupSweep, ImportFullBackupIntoAnEmptyFolder) {
  sweep_import("import_full_backup into an empty folder", Into::EmptyFolder, true);
}

TEST(BackupSweep, ImportFullBackupIntoAnEmptyFolderWithoutItsPassphrase) {
  sweep_import("import_full_backup into an empty folder, without the backup's passphrase",
               Into::EmptiedFolderOfTheSameKey, false);
}

TEST(BackupSweep, ImportFullBackupIntoAFolderWithTrusts) {
  sweep_import("import_full_backup into a folder with trusts", Into::FolderWithTrusts, true);
}

TEST(BackupSweep, ImportFullBackupIntoAFolderWithTrustsWithoutItsPassphrase) {
  sweep_import("import_full_backup into a folder with trusts, without the backup's passphrase", Into::ItsOwnFolder,
               false);
}

}  // namespace
}  // namespace brindlemar::test
