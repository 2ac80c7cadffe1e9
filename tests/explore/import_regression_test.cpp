// Kept cases of the backup import's sweep: a kill at any of the changes that end an import (its
// copies taking their names, its commit, and what follows the commit) leaves, after the next
// start, either nothing of the import or every imported document with its file, and no copy that
// no row names.
#include <gtest/gtest.h>

#include <filesystem>

#include "explore/fault_sweep.h"
#include "explore/sweep_invariants.h"
#include "explore/sweep_world.h"
#include "support/sqlite_file.h"

namespace brindlemar::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(ImportRegression, AKillAroundTheCommitKeepsEveryImportedDocumentsFile) {
  SweepWorld world;
  const fs::path backups = world.out() / "backups", backup = backups / "full.json";
  fs::create_directories(backups);
  {
    testing::HostProcess host(world.data());
    host.value("get_lock_state");
    host.value("export_full_backup", {{"outputPath", backup.string()}});
  }
  const fs::path into = world.second_data(0);
  world.save();
  FaultSweep sweep;
  sweep.operation = "import";
  sweep.data_dir = into;
  sweep.requests = {{"import_full_backup", {{"backupPath", backup.string()}, {"backupPassphrase", kSweepPassphrase}}}};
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
    no_stray_files(run, into, {backups / "documents"}, {backup}, into / "brindlemar.db");
  }
  EXPECT_GT(imported, 0) << "no kill fell after the commit";
  EXPECT_LT(imported, 13) << "no kill fell before the commit";
}

}  // namespace
}  // namespace brindlemar::test
