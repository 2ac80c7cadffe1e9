// The full backup end to end through build/brindlemar-host: a round trip into a fresh data
// directory, a host killed in the middle of a large import, and an import of more documents than
// the host may hold files open.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/host_process.h"
#include "support/large_backup.h"
#include "support/personal_data.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

using brindlemar::testing::HostProcess;
using brindlemar::testing::query_rows;
using brindlemar::testing::query_value;
using brindlemar::testing::RawFile;
using brindlemar::testing::read_file_bytes;
using brindlemar::testing::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace brindlemar {
namespace {

// Builds three trusts with every kind of entity, asset addresses, links set on the page and
// documents whose files exist.
void fill(HostProcess& host, const fs::path& files) {
  fs::create_directories(files);
  for (int t = 0; t < 3; ++t) {
    const std::string suffix = std::to_string(t);
    const std::string trust = host.value("create_trust", {{"name", "Trust " + suffix},
                                                          {"trustType", "revocable"},
                                                          {"state", "CA"},
                                                          {"effectiveDate", "2024-01-0" + suffix}})["id"];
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
      if (party.kind == "meeting_minute")
        data.update({{"meeting_date", "2024-05-01"}, {"votes_for", 2}, {"votes_against", 0}});
      if (party.kind == "asset") data.update({{"value", 125000.5}, {"allocated_to", ""}});
      if (party.kind == "beneficiary") data.update({{"is_primary", true}});
      const std::string name = party.name + (party.kind == "document" ? suffix + ".pdf" : "");
      const std::string id =
          host.value("create_entity", {{"entityType", party.kind}, {"trustId", trust}, {"name", name}, {"data", data}});
      if (party.kind == "beneficiary") beneficiaries.push_back(id);
      if (party.kind == "trustee") trustee = id;
    }
    beneficiaries.push_back(host.value(
        "create_entity",
        {{"entityType", "beneficiary"}, {"trustId", trust}, {"name", "Second"}, {"data", {{"percentage", 12.5}}}}));
    host.value("create_entity", {{"entityType", "trustee"},
                                 {"trustId", trust},
                                 {"name", "Successor"},
                                 {"data", {{"role", "successor"}, {"successor_for", trustee}}}});
    const std::string asset =
        host.value("create_entity", {{"entityType", "asset"},
                                     {"trustId", trust},
                                     {"name", "Shares"},
                                     {"data", {{"type", "investment"}, {"allocated_to", beneficiaries[0]}}}});
    host.value("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", beneficiaries}});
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
    a.value("export_full_backup", {{"outputPath", exported.string()}});
  }
  {
    HostProcess b(dir.path() / "b");
    EXPECT_EQ(b.value("import_full_backup", {{"backupPath", exported.string()}}), R"({"errors":[],"imported":3})");
    b.value("export_full_backup", {{"outputPath", again.string()}});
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

constexpr const char* kFirstPassphrase = "first pass 1!";
constexpr const char* kSecondPassphrase = "second pass 2!";
constexpr const char* kThird = "third pass 3!";
constexpr const char* kNeedsPassphrase =
    "This backup was made with another passphrase. Enter the passphrase it was made with to import it.";
constexpr const char* kWrongPassphrase = "That is not the passphrase this backup was made with. Nothing was imported.";

// A host past the lock screen, as the page gets there: the passphrase set first when the folder
// has none.
std::unique_ptr<HostProcess> unlocked_host(const fs::path& data, const char* passphrase) {
  auto host = std::make_unique<HostProcess>(data);
  if (host->value("get_lock_state")["has_passphrase"] != true)
    host->value("set_passphrase", {{"passphrase", passphrase}});
  EXPECT_EQ(host->value("unlock_app", {{"passphrase", passphrase}})["success"], true);
  return host;
}

// Every trust's personal values as the page reads them, by trust name: each party's personal
// columns and the tax identifier.
std::map<std::string, json> personal_values(HostProcess& host) {
  std::map<std::string, json> seen;
  for (const json& trust : host.value("get_trusts")) {
    const std::string id = trust["id"];
    json values = json::object();
    const json entities = host.value("get_entities", {{"trustId", id}});
    for (const auto& [kind_list, rows] : entities.items()) {
      if (!rows.is_array()) continue;
      for (const json& row : rows)
        for (const auto& [column, value] : row.items())
          if (value.is_string() && value.get<std::string>().starts_with("PII<"))
            values[column + "@" + kind_list] = value;
    }
    values["tax_id"] = host.value("get_trust_tax_id", {{"trustId", id}});
    seen[trust["name"]] = values;
  }
  return seen;
}

// No personal value is in the database file in the clear.
void expect_sealed(const fs::path& data) {
  EXPECT_EQ(read_file_bytes(data / "brindlemar.db").find("PII<"), std::string::npos);
}

class BackupPersonalValues : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(out_);
    auto host = unlocked_host(source_, kFirstPassphrase);
    fill(*host, dir_.path() / "files");
    for (const json& trust : host->value("get_trusts"))
      host->value("set_trust_tax_id", {{"trustId", trust["id"]}, {"taxId", testing::kPersonalTaxId}});
    expected_ = personal_values(*host);
    ASSERT_EQ(expected_.size(), 3u);
    ASSERT_GE(expected_.begin()->second.size(), 30u) << "every kind's personal columns and the tax ID";
    host->value("export_full_backup", {{"outputPath", backup_.string()}});
  }
  json import(HostProcess& host, std::optional<std::string> passphrase = std::nullopt) {
    json args = {{"backupPath", backup_.string()}};
    if (passphrase) args["backupPassphrase"] = *passphrase;
    return host.request("import_full_backup", args);
  }

  testing::HostFolder dir_;
  fs::path source_ = dir_.path() / "source";
  fs::path out_ = dir_.path() / "out";
  fs::path backup_ = out_ / "backup.json";
  std::map<std::string, json> expected_;
};

TEST_F(BackupPersonalValues, RecordsTheKeyFormAndNeverTheKey) {
  const json backup = json::parse(read_file_bytes(backup_));
  ASSERT_TRUE(backup.contains("field_key"));
  EXPECT_EQ(backup["field_key"]["version"], "2");
  EXPECT_EQ(backup["field_key"].size(), 2u);
  RawFile file(source_ / "brindlemar.db");
  EXPECT_EQ(backup["field_key"]["salt"],
            query_value(file.conn(), "SELECT value FROM settings WHERE key = 'field_key_salt'").value());
  const std::string text = read_file_bytes(backup_);
  EXPECT_EQ(text.find("PII<"), std::string::npos);
  EXPECT_EQ(text.find(query_value(file.conn(), "SELECT value FROM settings WHERE key = 'passphrase_hash'").value()),
            std::string::npos);
}

TEST_F(BackupPersonalValues, ANewFolderAsksForTheBackupsPassphraseThenRestores) {
  for (const char* passphrase : {kFirstPassphrase, kSecondPassphrase}) {  // the same passphrase and another one
    const fs::path data = dir_.path() / ("new-" + std::string(passphrase).substr(0, 5));
    {
      auto host = unlocked_host(data, passphrase);
      const json asked = import(*host);
      EXPECT_EQ(asked["ok"], false);
      EXPECT_EQ(asked["error"], kNeedsPassphrase);
      const json wrong = import(*host, kThird);
      EXPECT_EQ(wrong["error"], kWrongPassphrase);
      EXPECT_EQ(host->value("get_trusts"), json::array()) << "nothing imported";
      EXPECT_EQ(import(*host, kFirstPassphrase)["value"], R"({"errors":[],"imported":3})");
    }
    auto host = unlocked_host(data, passphrase);  // a new process reads them under the folder's key
    EXPECT_EQ(personal_values(*host), expected_) << passphrase;
    host.reset();
    expect_sealed(data);
  }
}

TEST_F(BackupPersonalValues, TheSameFolderAfterTwoPassphraseChangesRestoresEveryValue) {
  {
    auto host = unlocked_host(source_, kFirstPassphrase);
    host->value("change_passphrase", {{"currentPassphrase", kFirstPassphrase}, {"newPassphrase", kSecondPassphrase}});
    host->value("change_passphrase", {{"currentPassphrase", kSecondPassphrase}, {"newPassphrase", kThird}});
    for (const json& trust : host->value("get_trusts")) host->value("delete_trust", {{"id", trust["id"]}});
    EXPECT_EQ(import(*host)["error"], kNeedsPassphrase);
    EXPECT_EQ(import(*host, kThird)["error"], kWrongPassphrase) << "the current passphrase is not the backup's";
    EXPECT_EQ(import(*host, kFirstPassphrase)["value"], R"({"errors":[],"imported":3})");
  }
  auto host = unlocked_host(source_, kThird);
  EXPECT_EQ(personal_values(*host), expected_);
  host.reset();
  expect_sealed(source_);
}

// A backup whose trusts alternate between values under the folder's own key and values under the
// key the backup records: each value is read by whichever key opens it, whatever the key of the
// value before it. Its 72 trusts are more than are ever parsed ahead of the import at once.
TEST_F(BackupPersonalValues, ValuesUnderEitherKeyInTurnAreAllRestored) {
  const fs::path data = dir_.path() / "mixed";
  const fs::path own = out_ / "own.json";
  {
    auto host = unlocked_host(data, kSecondPassphrase);
    EXPECT_EQ(import(*host, kFirstPassphrase)["value"], R"({"errors":[],"imported":3})");
    host->value("export_full_backup", {{"outputPath", own.string()}});
    for (const json& trust : host->value("get_trusts")) host->value("delete_trust", {{"id", trust["id"]}});
  }
  json mixed = json::parse(read_file_bytes(backup_));  // the first passphrase's key form
  const json theirs = mixed["trusts"];
  const json ours = json::parse(read_file_bytes(own))["trusts"];
  ASSERT_EQ(theirs.size(), ours.size());
  mixed["trusts"] = json::array();
  std::map<std::string, json> expected;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round)
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      const std::string name = theirs[i]["trust"]["name"];
      for (json trust : {theirs[i], ours[i]}) {
        const std::string copy = fmt::format("{} {}{}", name, trust == ours[i] ? "copy " : "", round);
        trust["trust"]["name"] = copy;
        mixed["trusts"].push_back(trust);
        expected[copy] = expected_.at(name);
      }
    }
  const fs::path mixed_file = out_ / "mixed.json";
  const fs::path broken_file = out_ / "broken.json";
  {
    // One trust well into the file that does not parse: the import stops there and adds nothing.
    json broken = mixed;
    broken["trusts"][66] = "@BROKEN@";
    std::string text = broken.dump(2);
    text.replace(text.find("\"@BROKEN@\""), 10, R"({"trust": {"name": "C"}, "entities": {"x": [1 2]}})");
    std::ofstream(broken_file) << text;
  }
  std::ofstream(mixed_file) << mixed.dump(2);
  {
    auto host = unlocked_host(data, kSecondPassphrase);
    EXPECT_EQ(host->request("import_full_backup", {{"backupPath", mixed_file.string()}})["error"], kNeedsPassphrase);
    const json broken = host->request("import_full_backup",
                                      {{"backupPath", broken_file.string()}, {"backupPassphrase", kFirstPassphrase}});
    EXPECT_TRUE(broken["error"].get<std::string>().starts_with("Invalid JSON: ")) << broken;
    EXPECT_EQ(host->value("get_trusts"), json::array());
    const json reply = host->request("import_full_backup",
                                     {{"backupPath", mixed_file.string()}, {"backupPassphrase", kFirstPassphrase}});
    EXPECT_EQ(reply["value"], fmt::format(R"({{"errors":[],"imported":{}}})", 2 * kRounds * theirs.size())) << reply;
  }
  auto host = unlocked_host(data, kSecondPassphrase);
  EXPECT_EQ(personal_values(*host), expected);
  host.reset();
  expect_sealed(data);
}

// A backup written before the key form was recorded imports as it always did: what the folder's
// key does not read stays as stored, and each trust names its unreadable values.
TEST_F(BackupPersonalValues, ABackupWithoutAKeyFormImportsAndNamesWhatItCannotRead) {
  json backup = json::parse(read_file_bytes(backup_));
  backup.erase("field_key");
  const fs::path old_form = out_ / "old-form.json";
  std::ofstream(old_form) << backup.dump(2);
  const fs::path data = dir_.path() / "other";
  auto host = unlocked_host(data, kSecondPassphrase);
  const json reply =
      host->request("import_full_backup", {{"backupPath", old_form.string()}, {"backupPassphrase", kFirstPassphrase}});
  ASSERT_EQ(reply["ok"], true) << reply;
  const json result = json::parse(reply["value"].get<std::string>());
  EXPECT_EQ(result["imported"], 3);
  ASSERT_EQ(result["errors"].size(), 3u);
  for (const json& error : result["errors"]) {
    const std::string text = error;
    EXPECT_TRUE(text.starts_with("Trust 'Trust ")) << text;
    EXPECT_NE(text.find("these personal details could not be read and were kept as they were: "), std::string::npos);
    for (const char* named : {"beneficiary 'Party beneficiary' (address)", "asset 'Party asset' (account_number)",
                              "trust protector 'Party trust_protector' (phone)", "the trust's tax ID"})
      EXPECT_NE(text.find(named), std::string::npos) << named << " in " << text;
  }
}

// A backup made before any passphrase existed holds plain values: they are sealed on import.
TEST(BackupHost, PlainPersonalValuesAreSealedOnImport) {
  testing::HostFolder dir;
  const fs::path backup = dir.path() / "out" / "plain.json";
  fs::create_directories(backup.parent_path());
  std::map<std::string, json> expected;
  {
    HostProcess plain(dir.path() / "plain");
    plain.value("get_lock_state");
    fill(plain, dir.path() / "files");
    for (const json& trust : plain.value("get_trusts"))
      plain.value("set_trust_tax_id", {{"trustId", trust["id"]}, {"taxId", testing::kPersonalTaxId}});
    expected = personal_values(plain);
    plain.value("export_full_backup", {{"outputPath", backup.string()}});
  }
  EXPECT_FALSE(json::parse(read_file_bytes(backup)).contains("field_key"));
  const fs::path data = dir.path() / "sealed";
  {
    auto host = unlocked_host(data, kFirstPassphrase);
    EXPECT_EQ(host->value("import_full_backup", {{"backupPath", backup.string()}}), R"({"errors":[],"imported":3})");
    EXPECT_EQ(personal_values(*host), expected);
  }
  expect_sealed(data);
}

TEST(BackupHost, AHostKilledDuringAnImportLeavesTheDatabaseAsItWas) {
  TempDir dir;
  const fs::path backup = dir.path() / "large.json";
  {
    // 60,000 rows printed as they are: built as a JSON tree and printed, they take most of this
    // test's time in a sanitizer build.
    std::string text = R"({"backup_version":"1.0","trusts":[)";
    for (int t = 0; t < 6000; ++t) {
      text += t == 0 ? R"({"entities":{"beneficiaries":[)" : R"(,{"entities":{"beneficiaries":[)";
      for (int p = 0; p < 10; ++p)
        text += fmt::format(R"({}{{"address":"100 Long Road, Apartment 12","id":"b{}","name":"Beneficiary {} of {}",)"
                            R"("percentage":10.0,"relationship":"child"}})",
                            p == 0 ? "" : ",", p, p, t);
      text += fmt::format(R"(]}},"trust":{{"name":"Trust {}"}}}})", t);
    }
    text += "]}";
    std::ofstream(backup) << text;
  }
  const fs::path data = dir.path() / "data";
  const fs::path db = data / "brindlemar.db";
  HostProcess host(data);
  host.value("create_trust", {{"name", "Kept"}, {"trustType", "living"}});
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

// The names of the files in `folder`.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
  return names;
}

// Hosts started while it lives end themselves at the nth pass of a kill point.
class KillAt {
 public:
  KillAt(std::string_view point, int pass) {
    ::setenv("BRINDLEMAR_KILL_AT", fmt::format("{}:{}", point, pass).c_str(), 1);
  }
  KillAt(const KillAt&) = delete;
  KillAt& operator=(const KillAt&) = delete;
  ~KillAt() { ::unsetenv("BRINDLEMAR_KILL_AT"); }
};

// Hosts started while it lives start in `folder`, so a relative path they are given is read from there.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  ~WorkingFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// Hosts started while it lives may hold at most `most` files open at once.
class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t most) {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
    struct rlimit lowered = saved_;
    lowered.rlim_cur = std::min(most, saved_.rlim_cur);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;
  ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  struct rlimit saved_ {};
};

// A host killed at a chosen document copy of a large import, the first, one half way or the
// last, with the backup's path absolute or relative with dot components: after the next start
// the database is as it was and the backup's documents folder holds only its own files.
// Unkilled, the same import names every copy and leaves no record.
TEST(BackupHost, AHostKilledDuringAnImportWithDocumentsLeavesNoCopy) {
  constexpr int kTrusts = 300;
  TempDir dir;
  const fs::path backup = dir.path() / "backup" / "large.json";
  const fs::path documents = backup.parent_path() / "documents";
  fs::create_directories(documents);
  {
    json trusts = json::array();
    for (int t = 0; t < kTrusts; ++t) {
      const std::string file = fmt::format("deed {}.pdf", t);
      std::ofstream(documents / file) << "DEED " << t;
      trusts.push_back({{"trust", {{"name", fmt::format("Trust {}", t)}}},
                        {"entities",
                         {{"documents", {{{"name", file}, {"original_file_path", "/old/" + file}}}},
                          {"grantors", {{{"name", fmt::format("Grantor {}", t)}}}}}}});
    }
    std::ofstream(backup) << json{{"backup_version", "1.0"}, {"trusts", trusts}}.dump();
  }
  const std::set<std::string> originals = names_in(documents);
  const fs::path data = dir.path() / "data";
  {
    HostProcess host(data);
    host.value("create_trust", {{"name", "Kept"}, {"trustType", "living"}});
  }
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  const fs::path relative = fs::path("..") / "backup" / "." / backup.filename();
  const struct {
    fs::path path;  // as the host is given it, in `elsewhere`
    int copies;
  } kills[] = {{backup, 1}, {backup, kTrusts / 2}, {backup, kTrusts}, {relative, 1}};
  for (const auto& [path, copies] : kills) {
    SCOPED_TRACE(path.string());
    {
      const KillAt kill_at("import-document-copied", copies);
      const WorkingFolder working_folder(elsewhere);
      HostProcess host(data);
      EXPECT_THROW(host.request("import_full_backup", {{"backupPath", path.string()}}), std::runtime_error)
          << "the host answered instead of ending at copy " << copies;
    }
    EXPECT_GT(names_in(documents).size(), originals.size()) << "copy " << copies << " was left until the next start";
    HostProcess host(data);
    EXPECT_EQ(host.value("get_trusts", json::object()).size(), 1u) << copies;
    EXPECT_EQ(names_in(documents), originals) << "after a kill at copy " << copies;
    EXPECT_EQ(names_in(data / "pending-writes"), std::set<std::string>{});
  }

  HostProcess host(data);
  EXPECT_EQ(
      json::parse(host.value("import_full_backup", {{"backupPath", backup.string()}}).get<std::string>())["imported"],
      kTrusts);
  const std::set<std::string> after = names_in(documents);
  EXPECT_EQ(after.size(), originals.size() + kTrusts);
  for (const std::string& name : after) EXPECT_FALSE(name.starts_with(".")) << name;
  EXPECT_EQ(names_in(data / "pending-writes"), std::set<std::string>{});
}

// An import keeps every copy it makes until it commits: a host that may hold fewer files open
// than the backup has documents copies each of them and answers as it would without the limit.
TEST(BackupHost, AnImportWithMoreDocumentsThanTheHostMayOpenCopiesEveryOne) {
  constexpr int kDocuments = 300;
  constexpr rlim_t kOpenFiles = 128;
  TempDir dir;
  const fs::path backup = dir.path() / "backup" / "many.json";
  const fs::path documents = backup.parent_path() / "documents";
  fs::create_directories(documents);
  json rows = json::array();
  for (int d = 0; d < kDocuments; ++d) {
    const std::string file = fmt::format("deed {}.pdf", d);
    std::ofstream(documents / file) << file;
    rows.push_back({{"name", file}, {"original_file_path", "/old/" + file}});
  }
  const json trust = {{"trust", {{"name", "Many"}}}, {"entities", {{"documents", rows}}}};
  std::ofstream(backup) << json{{"backup_version", "1.0"}, {"trusts", json::array({trust})}}.dump();

  const fs::path data = dir.path() / "data";
  {
    std::optional<HostProcess> host;
    {
      const OpenFileLimit limit(kOpenFiles);
      host.emplace(data);
    }
    EXPECT_EQ(json::parse(host->value("import_full_backup", {{"backupPath", backup.string()}}).get<std::string>()),
              json({{"errors", json::array()}, {"imported", 1}}));
  }
  EXPECT_EQ(names_in(documents).size(), 2u * kDocuments);
  EXPECT_EQ(names_in(data / "pending-writes"), std::set<std::string>{});
  RawFile file(data / "brindlemar.db");
  const auto stored = query_rows(file.conn(), "SELECT name, file_path FROM documents");
  ASSERT_EQ(stored.size(), std::size_t{kDocuments});
  for (const auto& row : stored) {
    const std::string name = row[0].value_or("");
    const fs::path copy = row[1].value_or("");
    EXPECT_EQ(copy.parent_path(), documents) << name;
    EXPECT_NE(copy.filename(), name) << "the copy's path, not the backup's own file";
    EXPECT_EQ(read_file_bytes(copy), name);
  }
}

}  // namespace
}  // namespace brindlemar

namespace brindlemar {
namespace {

// A trust of 600 parties: its element outgrows the writer's buffer, wherever the text before it
// ends (a first trust's name of each length moves the point), in the middle of a text or not.
// The file is the trust as it was, and a fresh folder reads every value back from it.
TEST(BackupHost, ATrustOf600PartiesRoundTripsIntoAFreshFolder) {
  constexpr const char* kPassphrase = "Quill-1 lantern %10";
  testing::HostFolder source, target;
  const fs::path large = source.path() / "large.json", out = source.path() / "full.json";
  HostProcess first(source.data());
  ASSERT_EQ(testing::first_unlock(first, kPassphrase)["success"], true);
  const json lead = first.value("create_trust", {{"name", "Lead"}, {"trustType", "living"}});
  const testing::LargeBackup written = testing::write_large_backup(large, 1, 600, 2);
  first.value("import_full_backup", {{"backupPath", large.string()}});
  for (int length = 0; length < 40; ++length) {
    first.value("update_trust", {{"id", lead["id"]}, {"name", "Lead" + std::string(length, '.')}});
    first.value("export_full_backup", {{"outputPath", out.string()}});
    const std::string text = read_file_bytes(out);
    ASSERT_EQ(text.find('\0'), std::string::npos) << "a zero byte at " << text.find('\0') << ", a name of " << length;
  }

  HostProcess second(target.data());
  ASSERT_EQ(testing::first_unlock(second, kPassphrase)["success"], true);
  const json imported =
      json::parse(second.value("import_full_backup", {{"backupPath", out.string()}, {"backupPassphrase", kPassphrase}})
                      .get<std::string>());
  EXPECT_EQ(imported["imported"], 2) << imported;
  EXPECT_TRUE(imported["errors"].empty()) << imported;
  const json trusts = second.value("get_trusts");
  ASSERT_EQ(trusts.size(), 2u);
  const json& big = trusts[0]["id"] == lead["id"] ? trusts[1] : trusts[0];
  const json entities = second.value("get_entities", {{"trustId", big["id"]}});
  EXPECT_EQ(entities["beneficiaries"].size(), 600u);
  const std::string read =
      entities.dump() + second.value("get_trust_tax_id", {{"trustId", big["id"]}}).get<std::string>();
  for (const std::string& value : written.values) EXPECT_TRUE(read.contains(value)) << value;
}

}  // namespace
}  // namespace brindlemar
