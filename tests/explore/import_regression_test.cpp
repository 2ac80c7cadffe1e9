// Kept cases of the backup import's sweep: a kill at any of the changes that end an import (its
// copies taking their names, its commit, and what follows the commit) leaves, after the next
// start, either nothing of the import or every imported document with its file, and no copy that
// no row names; a copy of a backup's only document that fails once its temporary file was made
// answers success only with the backup's documents folder flushed, and says that the document
// names the backup's own file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "explore/fault_sweep.h"
#include "explore/sweep_invariants.h"
#include "explore/sweep_world.h"
#include "support/sqlite_file.h"

namespace brindlemar::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The import of `backup`, with its passphrase, into the folder `into`.
FaultSweep import_sweep(const fs::path& into, const fs::path& backup) {
  FaultSweep sweep;
  sweep.operation = "import";
  sweep.data_dir = into;
  sweep.requests = {{"import_full_backup", {{"backupPath", backup.string()}, {"backupPassphrase", kSweepPassphrase}}}};
  return sweep;
}

TEST(ImportRegression, AKillAroundTheCommitKeepsEveryImportedDocumentsFile) {
  SweepWorld world;
  const fs::path backup = make_full_backup(world);
  const fs::path into = world.second_data(0);
  world.save();
  const FaultSweep sweep = import_sweep(into, backup);
  world.restore();
  const std::uint64_t total = run_with_fault(sweep, SweepFault::None, 0).changes;
  ASSERT_GT(total, 12u);
  int imported = 0;
  for (std::uint64_t at = total - 12; at <= total; ++at) {
    world.restore();
    const SweepRun run = run_with_fault(sweep, SweepFault::Kill, at);
    ASSERT_TRUE(run.ended) << run.describe();
    testing::HostProcess host(into);
    host.value("get_lock_state");
    const json trusts = host.value("get_trusts");
    if (!trusts.empty()) ++imported;
    document_files_exist(run, into / "brindlemar.db");
    no_stray_files(run, into, {backups_of(world) / "documents"}, {backup}, into / "brindlemar.db");
  }
  EXPECT_GT(imported, 0) << "no kill fell after the commit";
  EXPECT_LT(imported, 13) << "no kill fell before the commit";
}

TEST(ImportRegression, AFailedCopyOfTheOnlyDocumentLeavesTheBackupsFolderFlushed) {
  SweepWorld world;
  const fs::path backups = world.out() / "backups", backup = backups / "full.json";
  const fs::path documents = backups / "documents";
  fs::create_directories(backups);
  {
    // A backup of one trust that holds only a document: no other copy's naming flushes the
    // folder, and few rows come before the copy.
    testing::HostProcess host(world.data());
    host.value("get_lock_state");
    for (const std::string& trust : world.trusts()) host.value("delete_trust", {{"id", trust}});
    const fs::path file = world.files() / "only.pdf";
    testing::write_bytes(file, "%PDF-1.4 ONLY");
    const json trust = host.value("create_trust", {{"name", "Only"}, {"trustType", "revocable"}});
    host.value("create_entity", {{"entityType", "document"},
                                 {"trustId", trust["id"]},
                                 {"name", "only.pdf"},
                                 {"data", {{"type", "deed"}, {"file_path", file.string()}}}});
    host.value("export_full_backup", {{"outputPath", backup.string()}});
  }
  const fs::path into = world.second_data(0);
  world.save();
  const FaultSweep sweep = import_sweep(into, backup);
  // The import's first flush of a folder is the one that puts the copy's temporary file in place
  // in the backup's documents folder; failed, the copy goes again and the import goes on.
  std::optional<SweepRun> failed;
  for (std::uint64_t at = 1; at <= 200 && !failed; ++at) {
    world.restore();
    SweepRun run = run_with_fault(sweep, SweepFault::Fail, at);
    ASSERT_TRUE(run.reached) << "the import flushed no folder";
    if (run.change == "flush-folder") failed = std::move(run);
  }
  ASSERT_TRUE(failed);
  ASSERT_TRUE(failed->all_succeeded()) << failed->describe() << ": " << failed->replies.back().dump();
  const json answer = json::parse(failed->replies[0]["value"].get<std::string>());
  ASSERT_EQ(answer["errors"].size(), 1u) << answer.dump();
  EXPECT_NE(answer["errors"][0].get<std::string>().find("naming the backup's own file"), std::string::npos)
      << answer.dump();
  const auto folder = folder_identity(documents);
  ASSERT_TRUE(folder);
  ASSERT_EQ(failed->unflushed.size(), 1u);
  for (const std::string& unflushed : failed->unflushed[0])
    EXPECT_NE(unflushed, *folder) << failed->describe() << ": success with the backup's documents folder not flushed";
  testing::HostProcess host(into);
  host.value("get_lock_state");
  document_files_exist(*failed, into / "brindlemar.db");
}

// A backup path written with "." and ".." parts (as a dialog or a typed path may give it) once
// wrote no claim for the copies: an import or export killed before its commit left copies that
// nothing named for good. Killed at every change, each leaves after the next start no copy that
// no row and no backup on disk names.
TEST(ImportRegression, AKillOfAnImportOrExportThroughADottedPathLeavesNoStrayCopy) {
  for (const bool importing : {false, true}) {
    SCOPED_TRACE(importing ? "import" : "export");
    SweepWorld world;
    const fs::path backups = world.out() / "backups", backup = backups / "full.json";
    fs::create_directories(backups);
    fs::create_directories(world.out() / "other");
    const fs::path dotted = world.out() / "other" / ".." / "backups" / "." / "full.json";
    FaultSweep sweep;
    if (importing) {
      ASSERT_EQ(make_full_backup(world), backup);
      sweep = import_sweep(world.second_data(0), dotted);
    } else {
      sweep.operation = "export";
      sweep.data_dir = world.data();
      sweep.requests = {{"export_full_backup", {{"outputPath", dotted.string()}}}};
    }
    world.save();
    world.restore();
    const std::uint64_t total = run_with_fault(sweep, SweepFault::None, 0).changes;
    ASSERT_GT(total, 0u);
    for (std::uint64_t at = 1; at <= total; ++at) {
      world.restore();
      const SweepRun run = run_with_fault(sweep, SweepFault::Kill, at);
      ASSERT_TRUE(run.ended) << run.describe();
      testing::HostProcess host(sweep.data_dir);
      host.value("get_lock_state");
      no_stray_files(run, sweep.data_dir, {backups / "documents"}, {backup}, sweep.data_dir / "brindlemar.db");
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace brindlemar::test
