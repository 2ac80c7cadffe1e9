// Fault sweeps of the lock's operations through the host: set-up, the unlock (right, wrong, wrong
// during a lockout, and the first unlock that moves the key to its current form), the passphrase
// change and the recovery reset. Once the scene is set (the lock state read, an unlock where the
// operation needs one), the Nth file change of the operation ends the host, and in a second pass
// fails, for N = 1, 2, ... until the operation runs to its end without meeting N. After each, a
// new host starts on the folder (its start-up runs) and every invariant is checked:
//   integrity_check        the database passes SQLite's integrity check;
//   whole state            the settings, recovery codes and sealed personal values are the state
//                          before, or the state after with only the rows the operation changes;
//   personal values        in the state after, every value reads back under its passphrase;
//   stored key form        the key form and stored key are the old ones or open the values;
//   reply tells the truth  an error leaves the state before, a success the state after;
//   no check weakened      after a failed reply, the same process still lets no guess through
//                          that the lockout forbids.
// BRINDLEMAR_EXPLORE_LONG=1 sweeps a folder with many more personal values, so the re-encryption
// spans many pages and spills.
// The hosts are the exploration's (explore_host.h), whose unlocks cost a fraction of the real
// derivations' second; the fixture file, made at the real count, is first re-keyed to theirs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "encryption/field_encryption.h"
#include "encryption/passphrase.h"
#include "encryption/pii_fields.h"
#include "encryption/reencryption.h"
#include "explore/explore_host.h"
#include "explore/explore_summary.h"
#include "models/timestamp.h"
#include "platform/file_changes.h"
#include "platform/files.h"
#include "support/host_process.h"
#include "support/personal_data.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::HostProcess;

// The fixture file: a folder whose key is still of the older form, with one trust, one party of
// each kind with every personal column filled, a grantor version and a tax identifier.
constexpr const char* kPassphrase = "fixture pass 1!";
constexpr const char* kNewPassphrase = "swept passphrase 2!";
const fs::path kLegacyFixture = fs::path(BRINDLEMAR_SOURCE_DIR) / "tests" / "fixtures" / "field_key_form1.db";

bool long_run() {
  const char* value = std::getenv("BRINDLEMAR_EXPLORE_LONG");
  return value != nullptr && std::string(value) == "1";
}

using Request = std::pair<std::string, json>;

// What the lock's operations change: the settings rows, the recovery codes and every stored
// personal value (sealed values compare by their bytes).
struct Snapshot {
  std::map<std::string, std::string> settings;
  std::vector<testing::TextRow> recovery_codes;
  std::vector<std::string> personal;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const fs::path& db) {
  testing::RawFile file(db);
  Snapshot s;
  for (const auto& row : testing::query_rows(file.conn(), "SELECT key, value FROM settings ORDER BY key"))
    s.settings[row[0].value_or("")] = row[1].value_or("");
  s.recovery_codes = testing::query_rows(file.conn(), "SELECT hash, consumed FROM recovery_codes ORDER BY hash");
  for (const PiiTable& table : PII_FIELDS)
    for (std::string_view column : table.columns)
      for (const auto& row : testing::query_rows(file.conn(), "SELECT COALESCE(" + std::string(column) + ", '') FROM " +
                                                                  std::string(table.table) + " ORDER BY id"))
        s.personal.push_back(row[0].value_or(""));
  for (const auto& row : testing::query_rows(
           file.conn(), "SELECT COALESCE(json_extract(trust_settings, '$.tax_id'), '') FROM trusts ORDER BY id"))
    s.personal.push_back(row[0].value_or(""));
  return s;
}

std::string integrity(const fs::path& db) {
  testing::RawFile file(db);
  return testing::query_value(file.conn(), "PRAGMA integrity_check").value_or("no answer");
}

// Every trust with its parties, personal values, tax identifier and grantor versions, as the page
// reads them.
json visible(HostProcess& host) {
  json all = json::array();
  for (json trust : host.value("get_trusts")) {
    const std::string id = trust["id"];
    // Holds the tax identifier sealed, which a new key seals anew; it is read back below.
    trust.erase("trust_settings");
    json entities = host.value("get_entities", {{"trustId", id}});
    if (entities.contains("trust")) entities["trust"].erase("trust_settings");
    json versions = json::array();
    for (const json& grantor : entities["grantors"])
      versions.push_back(host.value("get_grantor_versions", {{"grantorId", grantor["id"]}, {"entityType", "grantor"}}));
    all.push_back({{"trust", trust},
                   {"entities", entities},
                   {"tax_id", host.value("get_trust_tax_id", {{"trustId", id}})},
                   {"versions", versions}});
  }
  return all;
}

// A new process as the page starts it; true when it unlocked (or there was nothing to unlock).
bool start_and_unlock(HostProcess& host, const char* passphrase) {
  const json state = host.value("get_lock_state");
  if (state["is_locked"] != true) return true;
  return host.value("unlock_app", {{"passphrase", passphrase}})["success"] == true;
}

// The state a reply claims.
enum class Claim { Before, After, Either };

struct LockOperation {
  const char* name;
  std::function<void(class LockSweep&)> build;  // makes the fixture folder
  std::vector<Request> scene;                   // before counting starts
  Request request;
  std::set<std::string> changed_settings;  // the rows the state after may differ in
  const char* passphrase_before;           // nullptr: no passphrase, the values are open
  const char* passphrase_after;
  std::function<Claim(const json& reply)> claim;
  // Checks of the state after beyond the rows' and values': the changed rows' own values.
  std::function<void(const Snapshot& before, const Snapshot& after)> after_rows;
  // After a failed reply, in the same process: what the lockout must still refuse.
  std::function<void(HostProcess& host)> same_process;
};

// The passphrase hash stored in a database.
std::optional<PassphraseHashParts> stored_hash_parts(const fs::path& db) {
  testing::RawFile file(db);
  const auto stored = testing::query_value(file.conn(), "SELECT value FROM settings WHERE key = 'passphrase_hash'");
  return split_passphrase_hash(stored.value_or(""));
}

class LockSweep : public ::testing::TestWithParam<LockOperation> {
 public:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    fs::create_directories(data());
    // The fixture file's key, at the count it was made with, before the hosts' count is in force.
    const auto parts = stored_hash_parts(kLegacyFixture);
    ASSERT_TRUE(parts.has_value());
    fixture_key_ = derive_field_key(kPassphrase, FieldKeyForm{kLegacyFieldKeyVersion, parts->salt});
    ASSERT_TRUE(fixture_key_.has_value());
    hosts_.emplace();
  }

  // The copy of the fixture file at db() as the same older form would be at the hosts' count: a
  // new passphrase hash, whose salt the older form's key is derived from, and every sealed value
  // moved from the file's key to that one. The form, the rows and the values stay as they were.
  void rekey_fixture_copy() {
    const std::string hash = make_passphrase_hash(kPassphrase);
    const auto parts = split_passphrase_hash(hash);
    ASSERT_TRUE(parts.has_value());
    const auto key = derive_field_key(kPassphrase, FieldKeyForm{kLegacyFieldKeyVersion, parts->salt});
    ASSERT_TRUE(key.has_value());
    testing::RawFile file(db());
    file.exec("BEGIN");
    const auto moved = reencrypt_pii_fields(file.conn(), &*fixture_key_, *key);
    ASSERT_TRUE(moved.has_value()) << moved.error();
    EXPECT_GT(moved->values, 0u);
    EXPECT_EQ(moved->unopened, 0u) << "a sealed value of the fixture did not open under its key";
    file.exec("UPDATE settings SET value = '" + hash + "' WHERE key = 'passphrase_hash'; COMMIT");
  }
  fs::path data() const { return dir_.path() / "data"; }
  fs::path config() const { return dir_.path() / "config"; }
  fs::path db() const { return data() / "brindlemar.db"; }
  fs::path saved() const { return dir_.path() / "saved"; }
  fs::path trace() const { return dir_.path() / "trace"; }
  fs::path left() const { return dir_.path() / "left"; }

  // The fixture as it stands is kept: each run starts from it, key store included.
  void save() {
    fs::remove_all(saved());
    fs::create_directories(saved());
    fs::copy(data(), saved() / "data", fs::copy_options::recursive);
    if (fs::exists(config())) fs::copy(config(), saved() / "config", fs::copy_options::recursive);
  }
  void restore() {
    fs::remove_all(data());
    fs::remove_all(config());
    fs::copy(saved() / "data", data(), fs::copy_options::recursive);
    if (fs::exists(saved() / "config")) fs::copy(saved() / "config", config(), fs::copy_options::recursive);
  }

  std::vector<std::string> recovery_codes;  // of the fixture, when it made them

 private:
  testing::TempDir dir_;
  std::optional<DataKey> fixture_key_;
  std::optional<explore::ExploreHosts> hosts_;
};

// --- fixtures -------------------------------------------------------------------------------------

void legacy_folder(LockSweep& t) {
  fs::copy_file(kLegacyFixture, t.db(), fs::copy_options::overwrite_existing);
  t.rekey_fixture_copy();
  if (::testing::Test::HasFatalFailure() || !long_run()) return;
  // Many more sealed values: the first unlock moves them to the current form.
  HostProcess host(t.data());
  ASSERT_TRUE(start_and_unlock(host, kPassphrase));
  const std::string trust = host.value("get_trusts")[0]["id"];
  for (int i = 0; i < 300; ++i)
    host.value("create_entity", {{"entityType", "beneficiary"},
                                 {"trustId", trust},
                                 {"name", "Extra " + std::to_string(i)},
                                 {"data", {{"email", "extra" + std::to_string(i) + "@example.org"}}}});
  host.value("lock_app");
}

// The everyday locked folder: the key moved to its current form and stored, recovery codes made.
void current_folder(LockSweep& t) {
  legacy_folder(t);
  HostProcess host(t.data());
  ASSERT_TRUE(start_and_unlock(host, kPassphrase));
  for (const json& code : host.value("get_recovery_codes")) t.recovery_codes.push_back(code);
  host.value("lock_app");
}

void stored_attempts(LockSweep& t, const std::string& rows) {
  current_folder(t);
  testing::RawFile(t.db()).exec(rows);
}

// A folder with no passphrase yet: a trust with every party kind's personal values.
void open_folder(LockSweep& t) {
  HostProcess host(t.data());
  host.value("get_lock_state");
  const std::string trust = host.value("create_trust", {{"name", "Swept"}, {"trustType", "living"}})["id"];
  for (const testing::PartyData& party : testing::parties_with_personal_values())
    host.value("create_entity",
               {{"entityType", party.kind}, {"trustId", trust}, {"name", party.name}, {"data", party.data}});
  host.value("set_trust_tax_id", {{"trustId", trust}, {"taxId", testing::kPersonalTaxId}});
}

// A folder with no passphrase yet, its personal values as entered, and a set of recovery codes.
void open_folder_with_codes(LockSweep& t) {
  open_folder(t);
  HostProcess host(t.data());
  host.value("get_lock_state");
  for (const json& code : host.value("get_recovery_codes")) t.recovery_codes.push_back(code);
}

// --- the claims of the replies ----------------------------------------------------------------------

Claim plain_claim(const json& reply) { return reply["ok"] == true ? Claim::After : Claim::Before; }

Claim unlock_claim(const json& reply) {
  if (reply["ok"] != true) return Claim::Before;
  return reply["value"]["success"] == true ? Claim::After : Claim::Either;
}

// A refused guess claims the count it names.
Claim wrong_guess_claim(const json& reply) {
  if (reply["ok"] != true) return Claim::Before;
  EXPECT_EQ(reply["value"]["success"], false) << reply;
  EXPECT_EQ(reply["value"]["failed_attempts"], 3) << reply;
  EXPECT_GE(reply["value"]["lockout_seconds"].get<int>(), 295) << reply;
  return Claim::After;
}

Claim refused_claim(const json& reply) {
  EXPECT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(reply["value"]["success"], false) << reply;
  EXPECT_EQ(reply["value"]["failed_attempts"], 3) << reply;
  return Claim::Before;
}

void expect_setting(const Snapshot& s, const std::string& key, const std::optional<std::string>& value) {
  const auto found = s.settings.find(key);
  const std::optional<std::string> stored = found == s.settings.end() ? std::nullopt : std::optional(found->second);
  EXPECT_EQ(stored, value) << "[whole state] setting " << key;
}

// The right passphrase in the same process, after a failed reply: refused while the lockout holds.
void right_passphrase_refused(HostProcess& host) {
  const json reply = host.request("unlock_app", {{"passphrase", kPassphrase}});
  EXPECT_FALSE(reply["ok"] == true && reply["value"]["success"] == true)
      << "[no check weakened] the right passphrase unlocked during the lockout: " << reply;
  EXPECT_EQ(host.value("check_lock_status"), true) << "[no check weakened]";
}

void still_locked(HostProcess& host) {
  EXPECT_EQ(host.value("check_lock_status"), true) << "[reply tells the truth] a failed unlock left the app open";
}

const std::string kAttempts2 = "INSERT OR REPLACE INTO settings VALUES ('failed_attempts', '2')";

std::string lockout_rows() {
  return "INSERT OR REPLACE INTO settings VALUES ('failed_attempts', '3');"
         "INSERT OR REPLACE INTO settings VALUES ('lockout_until', '" +
         std::to_string(unix_seconds_now() + 3600) + "')";
}

const json kUnlockRight = {{"passphrase", kPassphrase}};

const LockOperation kOperations[] = {
    {"set_passphrase",
     open_folder,
     {{"get_lock_state", json::object()}},
     {"set_passphrase", {{"passphrase", kNewPassphrase}}},
     {"passphrase_hash", "field_key_version", "field_key_salt", "db_encryption_key", "app_locked"},
     nullptr,
     kNewPassphrase,
     plain_claim,
     [](const Snapshot&, const Snapshot& after) {
       EXPECT_EQ(after.settings.count("passphrase_hash"), 1u) << "[whole state]";
       expect_setting(after, "field_key_version", "2");
       expect_setting(after, "app_locked", "true");
     },
     [](HostProcess& host) { EXPECT_EQ(host.value("has_passphrase"), false) << "[reply tells the truth]"; }},
    {"unlock_app right",
     current_folder,
     {{"get_lock_state", json::object()}},
     {"unlock_app", kUnlockRight},
     {"app_locked"},
     kPassphrase,
     kPassphrase,
     unlock_claim,
     [](const Snapshot&, const Snapshot& after) { expect_setting(after, "app_locked", "false"); },
     still_locked},
    {"unlock_app wrong",
     [](LockSweep& t) { stored_attempts(t, kAttempts2); },
     {{"get_lock_state", json::object()}},
     {"unlock_app", {{"passphrase", "wrong guess 1!"}}},
     {"failed_attempts", "lockout_until"},
     kPassphrase,
     kPassphrase,
     wrong_guess_claim,
     [](const Snapshot&, const Snapshot& after) {
       expect_setting(after, "failed_attempts", "3");
       EXPECT_EQ(after.settings.count("lockout_until"), 1u) << "[whole state]";
     },
     right_passphrase_refused},
    {"unlock_app wrong during a lockout",
     [](LockSweep& t) { stored_attempts(t, lockout_rows()); },
     {{"get_lock_state", json::object()}},
     {"unlock_app", {{"passphrase", "wrong guess 4!"}}},
     {},
     kPassphrase,
     kPassphrase,
     refused_claim,
     [](const Snapshot&, const Snapshot&) {},
     right_passphrase_refused},
    {"unlock_app moving the key form",
     legacy_folder,
     {{"get_lock_state", json::object()}},
     {"unlock_app", kUnlockRight},
     {"app_locked", "field_key_version", "field_key_salt", "db_encryption_key", "pii_migration_done"},
     kPassphrase,
     kPassphrase,
     unlock_claim,
     [](const Snapshot& before, const Snapshot& after) {
       expect_setting(after, "field_key_version", "2");
       expect_setting(after, "app_locked", "false");
       EXPECT_NE(after.personal, before.personal) << "[stored key form] the values were not moved";
     },
     still_locked},
    {"change_passphrase",
     current_folder,
     {{"get_lock_state", json::object()}, {"unlock_app", kUnlockRight}},
     {"change_passphrase", {{"currentPassphrase", kPassphrase}, {"newPassphrase", kNewPassphrase}}},
     {"passphrase_hash", "field_key_version", "field_key_salt", "db_encryption_key"},
     kPassphrase,
     kNewPassphrase,
     plain_claim,
     [](const Snapshot& before, const Snapshot& after) {
       EXPECT_NE(after.settings.at("passphrase_hash"), before.settings.at("passphrase_hash")) << "[whole state]";
       EXPECT_NE(after.settings.at("field_key_salt"), before.settings.at("field_key_salt")) << "[stored key form]";
     },
     [](HostProcess& host) {
       // The page stays open under the old passphrase: the state on disk is checked after.
       EXPECT_EQ(host.value("check_lock_status"), false) << "[reply tells the truth]";
     }},
    {"reset_passphrase_with_recovery",
     current_folder,
     {{"get_lock_state", json::object()}},
     {"reset_passphrase_with_recovery", {{"newPassphrase", kNewPassphrase}}},
     {"passphrase_hash", "field_key_version", "field_key_salt", "db_encryption_key", "app_locked"},
     kPassphrase,
     kNewPassphrase,
     plain_claim,
     [](const Snapshot& before, const Snapshot& after) {
       EXPECT_NE(after.settings.at("passphrase_hash"), before.settings.at("passphrase_hash")) << "[whole state]";
       expect_setting(after, "app_locked", "false");
     },
     [](HostProcess& host) {
       EXPECT_EQ(host.value("check_lock_status"), true) << "[reply tells the truth]";
       EXPECT_EQ(host.value("unlock_app", {{"passphrase", kNewPassphrase}})["success"], false)
           << "[reply tells the truth]";
     }},
    // The first passphrase given by a reset, which seals the values entered before it.
    {"reset_passphrase_with_recovery sealing the values entered before it",
     open_folder_with_codes,
     {{"get_lock_state", json::object()}},
     {"reset_passphrase_with_recovery", {{"newPassphrase", kNewPassphrase}}},
     {"passphrase_hash", "field_key_version", "field_key_salt", "db_encryption_key", "app_locked",
      "pii_migration_done"},
     nullptr,
     kNewPassphrase,
     plain_claim,
     [](const Snapshot&, const Snapshot& after) {
       EXPECT_EQ(after.settings.count("passphrase_hash"), 1u) << "[whole state]";
       expect_setting(after, "app_locked", "false");
       expect_setting(after, "pii_migration_done", "true");
       for (const std::string& value : after.personal)
         if (!value.empty()) EXPECT_TRUE(looks_encrypted(value)) << "[whole state] a value left in the clear";
     },
     [](HostProcess& host) { EXPECT_EQ(host.value("has_passphrase"), false) << "[reply tells the truth]"; }},
};

// The lock and the app lock setting, beside the operations above. A lock answers success
// whatever becomes of its stored mark: the process is locked either way, which the same process
// is asked after every run.
Claim lock_claim(const json& reply) {
  EXPECT_EQ(reply["ok"], true) << "[reply tells the truth] a lock answered " << reply;
  return Claim::Either;
}

void locked_in_the_same_process(HostProcess& host) {
  EXPECT_EQ(host.value("check_lock_status"), true) << "[reply tells the truth] the lock left the app open";
  EXPECT_EQ(host.request("get_trusts")["error"], "The app is locked") << "[reply tells the truth]";
}

const LockOperation kLockSettingOperations[] = {
    {"lock_app",
     current_folder,
     {{"get_lock_state", json::object()}, {"unlock_app", kUnlockRight}},
     {"lock_app", json::object()},
     {"app_locked"},
     kPassphrase,
     kPassphrase,
     lock_claim,
     [](const Snapshot&, const Snapshot& after) { expect_setting(after, "app_locked", "true"); },
     locked_in_the_same_process},
    {"set_app_lock_enabled off",
     current_folder,
     {{"get_lock_state", json::object()}, {"unlock_app", kUnlockRight}},
     {"set_app_lock_enabled", {{"enabled", false}}},
     {"app_lock_enabled"},
     kPassphrase,
     kPassphrase,
     plain_claim,
     [](const Snapshot&, const Snapshot& after) { expect_setting(after, "app_lock_enabled", "false"); },
     [](HostProcess& host) {
       EXPECT_EQ(host.value("get_app_lock_enabled"), true) << "[reply tells the truth] a failed switch took effect";
     }},
    {"set_inactivity_timeout",
     current_folder,
     {{"get_lock_state", json::object()}, {"unlock_app", kUnlockRight}},
     {"set_inactivity_timeout", {{"minutes", 15}}},
     {"inactivity_timeout"},
     kPassphrase,
     kPassphrase,
     plain_claim,
     [](const Snapshot&, const Snapshot& after) { expect_setting(after, "inactivity_timeout", "15"); },
     [](HostProcess& host) {
       EXPECT_NE(host.value("get_inactivity_timeout"), 15) << "[reply tells the truth] a failed change took effect";
     }},
};

void PrintTo(const LockOperation& operation, std::ostream* os) { *os << operation.name; }

// After an error reply, a process that stays open reads what it read before, and a value typed
// now is sealed under the key the folder holds: the next start, unlocked with the passphrase
// before, reads it back.
void same_process_keeps_its_key(HostProcess& host, const fs::path& data, const json& shown,
                                const char* passphrase_before) {
  EXPECT_TRUE(visible(host) == shown) << "[reply tells the truth] after its error the same process reads other values";
  const std::string trust = shown[0]["trust"]["id"];
  const auto parties = testing::parties_with_personal_values();
  const auto& party = parties[0];
  host.value("create_entity",
             {{"entityType", party.kind}, {"trustId", trust}, {"name", "Typed after the error"}, {"data", party.data}});
  const json read_here = host.value("get_entities", {{"trustId", trust}});
  host.wait();
  HostProcess next(data);
  ASSERT_TRUE(start_and_unlock(next, passphrase_before ? passphrase_before : ""))
      << "[reply tells the truth] the passphrase before no longer unlocks";
  EXPECT_EQ(next.value("get_entities", {{"trustId", trust}}), read_here)
      << "[personal values] a value typed after the error does not read back after a new start";
}

// --- the sweep --------------------------------------------------------------------------------------

struct RunOutcome {
  bool reached = false;       // the fault fell on a change of the operation
  std::uint64_t changes = 0;  // the changes the operation made, when it answered
  std::optional<json> reply;
};

TEST_P(LockSweep, EveryKillAndEveryFailureLeavesASoundFolder) {
  const LockOperation& op = GetParam();
  op.build(*this);
  if (HasFatalFailure()) return;
  save();

  Request request = op.request;
  if (request.first == "reset_passphrase_with_recovery") {
    ASSERT_FALSE(recovery_codes.empty());
    request.second["recoveryCode"] = recovery_codes[0];
  }

  // The state before, and what the page shows in it, from a run of the scene alone.
  Snapshot before;
  json shown;
  {
    HostProcess host(data());
    for (const auto& [command, args] : op.scene) ASSERT_EQ(host.request(command, args)["ok"], true) << command;
    host.wait();
    before = snapshot(db());
    // A lockout of the fixture's own would keep the reader out.
    testing::RawFile(db()).exec("DELETE FROM settings WHERE key IN ('failed_attempts', 'lockout_until')");
    HostProcess reader(data());
    ASSERT_TRUE(start_and_unlock(reader, op.passphrase_before ? op.passphrase_before : ""));
    shown = visible(reader);
    ASSERT_FALSE(shown.empty());
  }
  std::set<std::string> entries_before;
  restore();
  for (const auto& entry : fs::directory_iterator(data())) entries_before.insert(entry.path().filename());
  entries_before.insert("brindlemar.lock");  // every start holds the folder through it
  // and makes the folders of the pending-write and claim records
  for (const char* records : {kPendingWritesFolder, kPendingClaimsFolder}) entries_before.insert(records);

  auto run = [&](const std::string& fault) -> RunOutcome {
    restore();
    fs::remove(trace());
    if (!fault.empty()) ::setenv(kFileChangeFaultVariable, fault.c_str(), 1);
    ::setenv(kFileChangeFromReplyVariable, std::to_string(op.scene.size()).c_str(), 1);
    ::setenv(kFileChangeTraceVariable, trace().c_str(), 1);
    auto host = std::make_unique<HostProcess>(data());
    ::unsetenv(kFileChangeFaultVariable);
    ::unsetenv(kFileChangeFromReplyVariable);
    ::unsetenv(kFileChangeTraceVariable);
    for (const auto& [command, args] : op.scene) {
      const json reply = host->request(command, args);
      EXPECT_EQ(reply["ok"], true) << command << ": " << reply;
    }
    RunOutcome outcome;
    host->send(request.first, request.second);
    if (auto line = host->read_line()) outcome.reply = json::parse(*line);
    const std::string traced = testing::read_file_bytes(trace());
    outcome.reached = traced.find("reached ") != std::string::npos;
    EXPECT_EQ(traced.find("renamed-unflushed"), std::string::npos)
        << fault << ": [reply tells the truth] a file took a name with its data not flushed";
    // The last reply line counts the operation's changes.
    if (const auto at = traced.rfind("reply "); at != std::string::npos)
      outcome.changes = std::strtoull(traced.c_str() + at + 6, nullptr, 10);
    if (!outcome.reply) {
      EXPECT_EQ(host->wait(), kFileChangeStopExitCode) << fault << ": the host ended otherwise";
      return outcome;
    }
    if (op.claim(*outcome.reply) != Claim::After) {
      // What the operation left is what is checked: the process's own checks may write.
      fs::remove_all(left());
      fs::copy(data(), left(), fs::copy_options::recursive);
      op.same_process(*host);
      if (host->value("check_lock_status") == false)
        same_process_keeps_its_key(*host, data(), shown, op.passphrase_before);
      host->wait();
      fs::remove_all(data());
      fs::copy(left(), data(), fs::copy_options::recursive);
      return outcome;
    }
    host->wait();
    return outcome;
  };

  // The invariants on the folder a run left, after a new start.
  auto check = [&](const std::string& fault, const RunOutcome& outcome) {
    SCOPED_TRACE(fault + (outcome.reply ? " answered " + outcome.reply->dump() : " ended the host"));
    // The start-up runs first (a hot journal is rolled back); the files are read while the host
    // waits for its next request.
    HostProcess reader(data());
    const json state = reader.value("get_lock_state");
    EXPECT_EQ(integrity(db()), "ok") << "[integrity_check]";
    std::set<std::string> entries;
    for (const auto& entry : fs::directory_iterator(data())) entries.insert(entry.path().filename());
    // A journal a kill left before its header was written holds nothing to roll back; SQLite
    // reuses it at the next write.
    if (const fs::path journal = data() / "brindlemar.db-journal";
        fs::exists(journal) && !testing::read_file_bytes(journal).starts_with("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7"))
      entries.erase(journal.filename());
    EXPECT_EQ(entries, entries_before) << "[whole state] a file was left beside the database";

    const Snapshot now = snapshot(db());
    const bool unchanged = now == before;
    const Claim claimed = outcome.reply ? op.claim(*outcome.reply) : Claim::Either;
    if (claimed == Claim::Before) EXPECT_TRUE(unchanged) << "[reply tells the truth] an error left a change";
    if (unchanged) {
      // The state before: its values are the fixture's, byte for byte.
      EXPECT_NE(claimed, Claim::After) << "[reply tells the truth] a success left nothing";
      return;
    }
    // The state after: only the operation's rows changed, and every value reads back under its
    // passphrase.
    for (const auto& [key, value] : before.settings)
      if (!op.changed_settings.contains(key)) expect_setting(now, key, value);
    for (const auto& [key, value] : now.settings)
      if (!op.changed_settings.contains(key) && !before.settings.contains(key))
        ADD_FAILURE() << "[whole state] " << key;
    if (request.first != "reset_passphrase_with_recovery")
      EXPECT_EQ(now.recovery_codes, before.recovery_codes) << "[whole state]";
    else EXPECT_EQ(now.recovery_codes.size(), before.recovery_codes.size()) << "[whole state]";
    op.after_rows(before, now);
    // Values and key rows as they were need no reading back: they are the fixture's.
    bool keys_kept = now.personal == before.personal;
    for (const char* key : {"passphrase_hash", "field_key_version", "field_key_salt", "db_encryption_key"})
      keys_kept = keys_kept && now.settings.contains(key) == before.settings.contains(key) &&
                  (!now.settings.contains(key) || now.settings.at(key) == before.settings.at(key));
    if (keys_kept) return;
    if (state["is_locked"] == true)
      ASSERT_EQ(reader.value("unlock_app", {{"passphrase", op.passphrase_after}})["success"], true)
          << "[personal values] the passphrase after does not unlock";
    const json seen = visible(reader);
    EXPECT_TRUE(seen == shown) << "[personal values] the values read back differ: " << json::diff(shown, seen);
  };

  // A run without a fault: the whole operation, its changes counted.
  const RunOutcome whole = run("");
  ASSERT_TRUE(whole.reply) << "the operation did not answer";
  check("no fault", whole);
  if (HasFailure()) return;

  // Every change, killed and then failed: the exploration's hosts derive their keys cheaply, so a
  // point costs a host start and a check.
  const std::uint64_t total = whole.changes;

  std::uint64_t kill_points = 0, error_points = 0;
  for (const char* mode : {"kill", "fail"}) {
    for (std::uint64_t n = 1; n <= total; ++n) {
      const std::string fault = std::string(mode) + ":" + std::to_string(n);
      const RunOutcome outcome = run(fault);
      if (HasFailure()) return;
      ASSERT_TRUE(outcome.reached) << fault << " was not met: the operation changes less than it did";
      ++(std::string(mode) == "kill" ? kill_points : error_points);
      check(fault, outcome);
      if (HasFailure()) return;
    }
    // One past the last change, the operation runs to its end.
    EXPECT_FALSE(run(std::string(mode) + ":" + std::to_string(total + 1)).reached);
  }
  test::print_sweep_summary(op.name, kill_points, error_points);
}

INSTANTIATE_TEST_SUITE_P(Lock, LockSweep, ::testing::ValuesIn(kOperations), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
});

INSTANTIATE_TEST_SUITE_P(LockSettings, LockSweep, ::testing::ValuesIn(kLockSettingOperations), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
});

}  // namespace
}  // namespace brindlemar
