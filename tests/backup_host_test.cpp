// The full backup end to end through build/brindlemar-host: a round trip into a fresh data
// directory, and a host killed in the middle of a large import.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/host_process.h"
#include "support/personal_data.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

using brindlemar::testing::HostProcess;
using brindlemar::testing::RawFile;
using brindlemar::testing::TempDir;
using brindlemar::testing::query_value;
using brindlemar::testing::read_file_bytes;
using nlohmann::json;
namespace fs = std::filesystem;

namespace brindlemar {
namespace {

json ok(HostProcess& host, std::string_view cmd, const json& args) { return host.value(cmd, args); }

// Builds three trusts with every kind of entity, asset addresses, links set on the page and
// documents whose files exist.
void fill(HostProcess& host, const fs::path& files) {
  fs::create_directories(files);
  for (int t = 0; t < 3; ++t) {
    const std::string suffix = std::to_string(t);
    const std::string trust = ok(host, "create_trust", {{"name", "Trust " + suffix}, {"trustType", "revocable"},
                                                        {"state", "CA"}, {"effectiveDate", "2024-01-0" + suffix}})["id"];
    std::vector<std::string> beneficiaries;
    std::string trustee;
    for (const auto& party : testing::parties_with_personal_values()) {
      json data = party.data;
      if (party.kind == "document") {
        const fs::path file = files / ("deed" + suffix + ".pdf");
        std::ofstream(file) << "DEED " << suffix;
        data["file_path"] = file.string();
        data["is_notarized"] = true;
      }
      if (party.kind == "meeting_minute") data.update({{"meeting_date", "2024-05-01"}, {"votes_for", 2}, {"votes_against", 0}});
      if (party.kind == "asset") data.update({{"value", 125000.5}, {"allocated_to", ""}});
      if (party.kind == "beneficiary") data.update({{"is_primary", true}});
      const std::string name = party.name + (party.kind == "document" ? suffix + ".pdf" : "");
      const std::string id = ok(host, "create_entity", {{"entityType", party.kind}, {"trustId", trust}, {"name", name}, {"data", data}});
      if (party.kind == "beneficiary") beneficiaries.push_back(id);
      if (party.kind == "trustee") trustee = id;
    }
    beneficiaries.push_back(ok(host, "create_entity", {{"entityType", "beneficiary"}, {"trustId", trust}, {"name", "Second"},
                                                       {"data", {{"percentage", 12.5}}}}));
    ok(host, "create_entity", {{"entityType", "trustee"}, {"trustId", trust}, {"name", "Successor"},
                               {"data", {{"role", "successor"}, {"successor_for", trustee}}}});
    const std::string asset = ok(host, "create_entity", {{"entityType", "asset"}, {"trustId", trust}, {"name", "Shares"},
                                                         {"data", {{"type", "investment"}, {"allocated_to", beneficiaries[0]}}}});
    ok(host, "set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", beneficiaries}});
  }
}

// The backup with what must differ taken out: ids (links become positions), the import's
// timestamps and the document paths, which are checked on their own.
json comparable(json backup, std::vector<std::string>& document_paths) {
  backup.erase("exported_at");
  std::sort(backup["trusts"].begin(), backup["trusts"].end(),
            [](const json& a, const json& b) { return a["trust"]["name"] < b["trust"]["name"]; });
  for (json& trust : backup["trusts"]) {
    for (const char* key : {"id", "created_at", "updated_at"}) trust["trust"].erase(key);
    std::map<std::string, int> position;
    int n = 0;
    for (const json& b : trust["entities"]["beneficiaries"]) position[b["id"]] = n++;
    for (json& asset : trust["entities"]["assets"]) {
      // A set of links: its order is the database's.
      for (json& id : asset["beneficiary_ids"]) id = position.at(id.get<std::string>());
      std::sort(asset["beneficiary_ids"].begin(), asset["beneficiary_ids"].end());
    }
    for (auto& [kind, rows] : trust["entities"].items())
      for (json& row : rows) {
        for (const char* key : {"id", "trust_id", "created_at", "updated_at"}) row.erase(key);
        if (kind == "documents") {
          document_paths.push_back(row["original_file_path"]);
          row.erase("original_file_path");
        }
      }
  }
  return backup;
}

TEST(BackupHost, RoundTripIntoAFreshDataDirectoryKeepsEveryField) {
  TempDir dir;
  const fs::path exported = dir.path() / "exported" / "backup.json";
  const fs::path again = dir.path() / "again" / "backup.json";
  fs::create_directories(exported.parent_path());
  fs::create_directories(again.parent_path());
  {
    HostProcess a(dir.path() / "a");
    fill(a, dir.path() / "files");
    ok(a, "export_full_backup", {{"outputPath", exported.string()}});
  }
  {
    HostProcess b(dir.path() / "b");
    EXPECT_EQ(ok(b, "import_full_backup", {{"backupPath", exported.string()}}), R"({"errors":[],"imported":3})");
    ok(b, "export_full_backup", {{"outputPath", again.string()}});
  }
  std::vector<std::string> original_paths, imported_paths;
  const json before = comparable(json::parse(read_file_bytes(exported)), original_paths);
  const json after = comparable(json::parse(read_file_bytes(again)), imported_paths);
  EXPECT_EQ(after, before);
  // Every asset's links came back (the page's links and the allocated one).
  for (const json& trust : after["trusts"]) {
    EXPECT_EQ(trust["entities"]["assets"][1]["beneficiary_ids"], json::array({0, 1}));
    EXPECT_EQ(trust["entities"]["assets"][0]["address"], testing::personal_value("asset", "address"));
  }
  ASSERT_EQ(imported_paths.size(), 3u);
  for (std::size_t i = 0; i < imported_paths.size(); ++i) {
    const fs::path copy = imported_paths[i];
    EXPECT_EQ(copy.parent_path(), exported.parent_path() / "documents");
    EXPECT_EQ(read_file_bytes(copy), read_file_bytes(original_paths[i]));
  }
}

TEST(BackupHost, AHostKilledDuringAnImportLeavesTheDatabaseAsItWas) {
  TempDir dir;
  const fs::path backup = dir.path() / "large.json";
  {
    json trusts = json::array();
    for (int t = 0; t < 6000; ++t) {
      json beneficiaries = json::array();
      for (int p = 0; p < 10; ++p)
        beneficiaries.push_back({{"id", fmt::format("b{}", p)}, {"name", fmt::format("Beneficiary {} of {}", p, t)},
                                 {"relationship", "child"}, {"address", "100 Long Road, Apartment 12"}, {"percentage", 10.0}});
      trusts.push_back({{"trust", {{"name", fmt::format("Trust {}", t)}}}, {"entities", {{"beneficiaries", beneficiaries}}}});
    }
    std::ofstream(backup) << json{{"backup_version", "1.0"}, {"trusts", trusts}}.dump();
  }
  const fs::path data = dir.path() / "data";
  const fs::path db = data / "brindlemar.db";
  HostProcess host(data);
  ok(host, "create_trust", {{"name", "Kept"}, {"trustType", "living"}});
  const auto size_before = fs::file_size(db);
  host.send("import_full_backup", {{"backupPath", backup.string()}});
  // Half way: rows of the import have reached the database file itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fs::file_size(db) < size_before + 1024 * 1024 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_GT(fs::file_size(db), size_before) << "the import never wrote to the file";
  host.kill();

  RawFile file(db);
  EXPECT_EQ(query_value(file.conn(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(query_value(file.conn(), "SELECT group_concat(name) FROM trusts"), "Kept");
  EXPECT_EQ(query_value(file.conn(), "SELECT count(*) FROM beneficiaries"), "0");
}

}  // namespace
}  // namespace brindlemar
