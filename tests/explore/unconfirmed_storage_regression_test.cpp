// Kept cases of the sweeps' folder flushes: a change that is stored when the flush of its folder
// fails (a commit whose journal is already deleted, a backup that took its name where the old one
// cannot come back) answers success with the warning that the disk did not confirm it, and the
// process goes on with the change: the new key after a passphrase change, the document copies an
// import's rows name, the new backup's copies. A failed swap back leaves no temporary file, and a
// new file whose rename back fails stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/unconfirmed_storage.h"
#include "explore/fault_sweep.h"
#include "explore/sweep_invariants.h"
#include "explore/sweep_world.h"
#include "platform/file_changes.h"
#include "support/host_process.h"
#include "support/sqlite_file.h"

namespace brindlemar::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kNewPassphrase = "another horse battery 2?";

const std::string kWarning(kUnconfirmedStorageText);

FaultSweep sweep_in(SweepWorld& world, const fs::path& data, std::vector<HostRequest> requests) {
  FaultSweep sweep;
  sweep.operation = "kept case";
  sweep.data_dir = data;
  sweep.prepare = [&world] { world.restore(); };
  sweep.requests = std::move(requests);
  return sweep;
}

// The last change of the operation that is a folder flush after a journal's deletion whose
// failure the operation answers with the warning; nothing when there is none. The commit's is
// the operation's last change or close to it.
std::optional<std::uint64_t> failed_commit_flush(const FaultSweep& sweep) {
  sweep.prepare();
  const std::uint64_t total = run_with_fault(sweep, SweepFault::None, 0).changes;
  for (std::uint64_t at = total; at > 0 && at + 12 > total; --at) {
    sweep.prepare();
    const SweepRun run = run_with_fault(sweep, SweepFault::Fail, at);
    if (run.change == "flush-folder" && run.all_succeeded() && reply_warning(run.replies.back())) return at;
  }
  return std::nullopt;
}

// The trace's "reached" lines, in order, as "<change> <n>".
std::vector<std::string> reached(const fs::path& trace) {
  std::vector<std::string> out;
  const std::string text = testing::read_file_bytes(trace);
  for (std::size_t at = text.find("reached "); at != std::string::npos; at = text.find("reached ", at + 1))
    out.push_back(text.substr(at + 8, text.find('\n', at) - at - 8));
  return out;
}

// The change of kind `kind` an operation makes first, found by a kill at each change in turn.
std::optional<std::uint64_t> first_change(SweepWorld& world, const FaultSweep& sweep, const std::string& kind) {
  for (std::uint64_t at = 1; at < 200; ++at) {
    world.restore();
    const SweepRun run = run_with_fault(sweep, SweepFault::Kill, at);
    if (!run.reached) return std::nullopt;
    if (run.change == kind) return at;
  }
  return std::nullopt;
}

TEST(UnconfirmedStorage, APassphraseChangeWhoseCommitFlushFailsGoesOnUnderTheNewKey) {
  SweepWorld world;
  world.save();
  const json change = {{"currentPassphrase", kSweepPassphrase}, {"newPassphrase", kNewPassphrase}};
  const auto at = failed_commit_flush(sweep_in(world, world.data(), {{"change_passphrase", change}}));
  ASSERT_TRUE(at) << "no failed flush after the commit's journal deletion was answered with the warning";

  world.restore();
  const fs::path trace = world.root() / "trace";
  const std::string trust = world.trusts()[0];
  json read_here;
  {
    const std::string fault = "fail:" + std::to_string(*at);
    testing::HostProcess host(world.data(), {.variables = testing::file_change_seam(trace, fault.c_str())});
    host.value("get_lock_state");
    const json reply = host.request("change_passphrase", change);
    EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
    EXPECT_EQ(reply.value("value", json()), "Passphrase changed successfully") << reply.dump();
    EXPECT_EQ(reply.value("warning", std::string()), kWarning) << reply.dump();
    EXPECT_EQ(reached(trace), std::vector<std::string>{"flush-folder " + std::to_string(*at)});
    // The process holds the new key: a value typed now is sealed under it.
    host.value("create_entity", {{"entityType", "grantor"},
                                 {"trustId", trust},
                                 {"name", "Typed after the change"},
                                 {"data", {{"address", "9 Typed Lane"}, {"email", "typed@example.org"}}}});
    read_here = host.value("get_entities", {{"trustId", trust}});
  }
  testing::HostProcess next(world.data());
  next.value("get_lock_state");
  EXPECT_EQ(next.value("get_entities", {{"trustId", trust}}), read_here)
      << "a value typed after the change does not read back after a new start";
  // The stored passphrase is the new one.
  EXPECT_FALSE(
      next.request("change_passphrase", {{"currentPassphrase", kSweepPassphrase}, {"newPassphrase", "third 3!"}})
          .value("ok", false));
  EXPECT_EQ(next.value("change_passphrase", {{"currentPassphrase", kNewPassphrase}, {"newPassphrase", "third 3!"}}),
            "Passphrase changed successfully");
}

TEST(UnconfirmedStorage, AnImportWhoseCommitFlushFailsKeepsTheCopiesItsRowsName) {
  SweepWorld world;
  const fs::path backup = make_full_backup(world);
  const fs::path into = world.second_data(0);
  world.save();
  FaultSweep sweep = sweep_in(
      world, into, {{"import_full_backup", {{"backupPath", backup.string()}, {"backupPassphrase", kSweepPassphrase}}}});
  const auto at = failed_commit_flush(sweep);
  ASSERT_TRUE(at) << "no failed flush after the commit's journal deletion was answered with the warning";
  world.restore();
  const SweepRun run = run_with_fault(sweep, SweepFault::Fail, *at);
  ASSERT_TRUE(run.all_succeeded()) << run.describe();
  EXPECT_EQ(json::parse(run.replies[0]["value"].get<std::string>())["imported"], 2) << run.replies[0].dump();
  // After a new start (its clean-up of claimed copies included) every row still has its file.
  testing::HostProcess host(into);
  host.value("get_lock_state");
  EXPECT_EQ(host.value("get_trusts").size(), 2u);
  document_files_exist(run, into / "brindlemar.db");
  testing::RawFile file(into / "brindlemar.db");
  EXPECT_EQ(testing::query_value(file.conn(), "SELECT count(*) FROM documents WHERE file_path LIKE '%documents%'"),
            "2");
}

// A full backup over an older one whose documents changed since.
struct OverAnOlderBackup {
  SweepWorld world;
  fs::path backup = make_full_backup(world);
  std::string older;
  OverAnOlderBackup() {
    older = testing::read_file_bytes(backup);
    testing::write_bytes(world.files() / "deed 0.pdf", "%PDF-1.4 DEED 0, AMENDED");
    world.save();
  }
  HostRequest request() const { return {"export_full_backup", {{"outputPath", backup.string()}}}; }
  // The new backup stands with its documents, and no temporary file is left beside it.
  void check_new_backup_stands(const SweepRun& run) {
    testing::HostProcess host(world.data());
    host.value("get_lock_state");
    EXPECT_NE(testing::read_file_bytes(backup), older) << run.describe();
    EXPECT_TRUE(whole_json(testing::read_file_bytes(backup))) << run.describe();
    backup_has_its_files(run, backup);
    for (const fs::path& folder : {backup.parent_path(), backup.parent_path() / "documents"})
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".brindlemar-"))
            << run.describe() << ": " << entry.path() << " is left";
  }
};

TEST(UnconfirmedStorage, ABackupRenamedOverTheOlderOneWhoseFolderFlushFailsStandsWithItsCopies) {
  OverAnOlderBackup scene;
  FaultSweep sweep = sweep_in(scene.world, scene.world.data(), {scene.request()});
  sweep.no_exchange = true;
  const auto at = failed_commit_flush(sweep);
  ASSERT_TRUE(at) << "no failed flush after the backup's rename was answered with the warning";
  scene.world.restore();
  const SweepRun run = run_with_fault(sweep, SweepFault::Fail, *at);
  ASSERT_TRUE(run.all_succeeded()) << run.describe();
  EXPECT_EQ(reply_warning(run.replies[0]), kWarning);
  EXPECT_TRUE(run.replies[0]["value"].get<std::string>().starts_with("Backup saved to: ")) << run.replies[0].dump();
  scene.check_new_backup_stands(run);
}

TEST(UnconfirmedStorage, ASwapBackRefusedAfterAFailedFolderFlushLeavesTheNewBackupAndNoTemporaryFile) {
  OverAnOlderBackup scene;
  FaultSweep sweep = sweep_in(scene.world, scene.world.data(), {scene.request()});
  // The swap that puts the new backup in place.
  const auto swap = first_change(scene.world, sweep, "exchange");
  ASSERT_TRUE(swap) << "the backup never swapped names with the older one";
  scene.world.restore();
  const fs::path trace = scene.world.root() / "trace";
  const std::string fault = "fail:" + std::to_string(*swap + 1) + ",fail:" + std::to_string(*swap + 2);
  SweepRun run;
  run.fault = SweepFault::Fail;
  run.at = *swap + 1;
  {
    testing::HostProcess host(scene.world.data(), {.variables = testing::file_change_seam(trace, fault.c_str())});
    host.value("get_lock_state");
    run.replies.push_back(host.request(scene.request().command, scene.request().args));
  }
  EXPECT_EQ(reached(trace), (std::vector<std::string>{"flush-folder " + std::to_string(*swap + 1),
                                                      "exchange " + std::to_string(*swap + 2)}));
  ASSERT_TRUE(run.all_succeeded()) << run.replies[0].dump();
  EXPECT_EQ(reply_warning(run.replies[0]), kWarning);
  scene.check_new_backup_stands(run);
}

TEST(UnconfirmedStorage, ANewFileWhoseFolderFlushAndRenameBackFailStandsWithTheWarning) {
  SweepWorld world;
  world.save();
  const fs::path target = world.out() / "terms.json";
  FaultSweep sweep =
      sweep_in(world, world.data(),
               {{"export_terms_json_to_file", {{"trustId", world.trusts()[0]}, {"outputPath", target.string()}}}});
  const auto rename = first_change(world, sweep, "rename");
  ASSERT_TRUE(rename) << "the export never renamed its file into place";
  world.restore();
  const fs::path trace = world.root() / "trace";
  const std::string fault = "fail:" + std::to_string(*rename + 1) + ",fail:" + std::to_string(*rename + 2);
  json reply;
  {
    testing::HostProcess host(world.data(), {.variables = testing::file_change_seam(trace, fault.c_str())});
    host.value("get_lock_state");
    reply = host.request(sweep.requests[0].command, sweep.requests[0].args);
  }
  EXPECT_EQ(reached(trace), (std::vector<std::string>{"flush-folder " + std::to_string(*rename + 1),
                                                      "rename " + std::to_string(*rename + 2)}));
  EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
  EXPECT_EQ(reply_warning(reply), kWarning) << reply.dump();
  EXPECT_TRUE(whole_json(testing::read_file_bytes(target)));
  for (const auto& entry : fs::directory_iterator(world.out()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".brindlemar-")) << entry.path() << " is left";
}

TEST(UnconfirmedStorage, OneWriteWhoseCommitFlushFailsAnswersItsValueWithTheWarning) {
  SweepWorld world;
  world.save();
  FaultSweep sweep = sweep_in(world, world.data(), {{"create_trust", {{"name", "Kept"}, {"trustType", "revocable"}}}});
  const auto at = failed_commit_flush(sweep);
  ASSERT_TRUE(at);
  world.restore();
  const SweepRun run = run_with_fault(sweep, SweepFault::Fail, *at);
  ASSERT_TRUE(run.all_succeeded()) << run.describe();
  EXPECT_EQ(run.replies[0]["value"]["name"], "Kept") << run.replies[0].dump();
  EXPECT_EQ(reply_warning(run.replies[0]), kWarning);
  // The clean run's reply is the value alone.
  world.restore();
  const SweepRun clean = run_with_fault(sweep, SweepFault::None, 0);
  EXPECT_FALSE(clean.replies[0].contains("warning")) << clean.replies[0].dump();
  testing::HostProcess host(world.data());
  host.value("get_lock_state");
  EXPECT_EQ(host.value("get_trusts").size(), 3u);
}

// A change of one statement outside a transaction: the statement's reset reports the step's
// failure again, which once turned the stored switch into "disk I/O error".
TEST(UnconfirmedStorage, AOneStatementChangeWhoseCommitFlushFailsAnswersSuccessWithTheWarning) {
  SweepWorld world;
  world.save();
  FaultSweep sweep = sweep_in(world, world.data(), {{"set_app_lock_enabled", {{"enabled", false}}}});
  const auto at = failed_commit_flush(sweep);
  ASSERT_TRUE(at) << "no failed folder flush of the switch's commit was answered with the warning";
  world.restore();
  const SweepRun run = run_with_fault(sweep, SweepFault::Fail, *at);
  ASSERT_TRUE(run.all_succeeded()) << run.describe();
  EXPECT_EQ(reply_warning(run.replies[0]), kWarning);
  testing::HostProcess host(world.data());
  host.value("get_lock_state");
  EXPECT_EQ(host.value("get_app_lock_enabled"), false);
}

}  // namespace
}  // namespace brindlemar::test
