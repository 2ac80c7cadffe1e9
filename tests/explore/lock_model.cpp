#include "explore/lock_model.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

#include <fmt/format.h>
#include <rapidcheck/Check.h>
#include <rapidcheck/detail/Configuration.h>

#include "crypto/secret_protection.h"
#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "encryption/lock_settings.h"
#include "encryption/passphrase.h"
#include "explore/explore_host.h"
#include "explore/key_derivation_cost.h"
#include "lib/bridge.h"
#include "lib/setup.h"
#include "platform/user_key_store.h"
#include "services/backup_service/unencrypted_backup.h"
#include "services/security_service/security_service.h"
#include "support/host_process.h"
#include "support/large_backup.h"
#include "support/process_memory.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar::explore {

namespace {

using nlohmann::json;

// The router's refusal while the lock screen is in force.
constexpr std::string_view kGateText = "The app is locked";
constexpr std::string_view kLockoutTextStart = "Too many failed attempts. Try again in ";

// --- drivers --------------------------------------------------------------------------------

// The key store's wrapping key made before the first command, so that refusing can be switched
// on and off by its mode: a key file that is not 0600 protects and unprotects nothing.
void make_key_store(const std::filesystem::path& root) {
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  const std::uint8_t probe[1] = {0};
  if (!protect_for_user(probe)) throw std::runtime_error("cannot create the key store");
}

// A key store and a created, migrated database, made once in this process; each in-process
// sequence starts from a copy of them, as a first start would leave them.
const std::filesystem::path& first_start_template() {
  static const testing::TempDir dir;
  static const bool made = [] {
    make_key_store(dir.path());
    auto db = open_app_database(dir.path() / "data");
    if (!db) throw std::runtime_error("open failed: " + db.error());
    return true;
  }();
  (void)made;
  return dir.path();
}

class InProcessDriver final : public LockDriver {
 public:
  InProcessDriver() {
    std::filesystem::copy(first_start_template(), dir_.path(), std::filesystem::copy_options::recursive);
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    open();
  }
  ~InProcessDriver() override { reset_encryption_state(); }

  Answer call(std::string_view command, const json& args) override {
    Reply reply = bridge_invoke(*state_, command, Payload(args));
    if (!reply.ok) return Answer{false, nullptr, std::move(reply.text)};
    return Answer{true, json::parse(reply.text), {}};
  }
  bool pass_lockout_time() override {
    reset_failed_attempts();
    return true;
  }
  void restart() override {
    state_.reset();
    db_.reset();
    open();
  }
  std::optional<bool> holds_key() override { return has_encryption_key(); }
  std::optional<int> scanned_pid() override { return std::nullopt; }
  const std::filesystem::path& root() const override { return dir_.path(); }

 private:
  // A new process as far as the lock goes: nothing of the old one's lock state survives.
  void open() {
    reset_encryption_state();
    auto db = open_app_database(data_dir());
    if (!db) throw std::runtime_error("open failed: " + db.error());
    db_ = std::move(*db);
    state_ = std::make_unique<AppState>();
    state_->db = db_.get();
  }

  // Before the first command: every derivation of this driver's life at the same count.
  CheapKeyDerivation cheap_derivation_;
  testing::TempDir dir_;
  std::unique_ptr<Database> db_;
  std::unique_ptr<AppState> state_;
};

class HostDriver final : public LockDriver {
 public:
  HostDriver() {
    make_key_store(dir_.path());
    host_ = std::make_unique<testing::HostProcess>(data_dir());
  }
  Answer call(std::string_view command, const json& args) override {
    const json reply = host_->request(command, args);
    if (reply.value("ok", false)) return Answer{true, reply.value("value", json()), {}};
    return Answer{false, nullptr, reply.value("error", std::string("no reply"))};
  }
  // A crash: the host is killed, so only what it committed survives.
  bool pass_lockout_time() override { return false; }
  void restart() override {
    host_->kill();
    host_.reset();
    host_ = std::make_unique<testing::HostProcess>(data_dir());
  }
  std::optional<bool> holds_key() override { return std::nullopt; }
  std::optional<int> scanned_pid() override { return host_->pid(); }
  const std::filesystem::path& root() const override { return dir_.path(); }

 private:
  // Before the first host starts: the exploration's host, and this process's checks deriving
  // the same keys it does.
  ExploreHosts explore_hosts_;
  // Its build whose allocator clears what it frees, as the product's does: the sanitizer tree's
  // has the sanitizer's allocator.
  testing::ScopedHostProgram clearing_host_{BRINDLEMAR_CLEARED_EXPLORE_HOST_PATH};
  testing::TempDir dir_;
  std::unique_ptr<testing::HostProcess> host_;
};

// --- what the files hold ------------------------------------------------------------------------

std::vector<std::string> stored_addresses(const LockSystem& sut) {
  testing::RawFile file(sut.driver->db_path());
  std::vector<std::string> stored;
  for (const auto& row : testing::query_rows(
           file.conn(), "SELECT address FROM beneficiaries WHERE trust_id = ? AND address IS NOT NULL ORDER BY rowid",
           {sut.trust_id}))
    stored.push_back(row[0].value_or(""));
  return stored;
}

std::optional<std::string> stored_setting(const LockSystem& sut, std::string_view key) {
  testing::RawFile file(sut.driver->db_path());
  const auto rows = testing::query_rows(file.conn(), "SELECT value FROM settings WHERE key = ?", {key});
  if (rows.empty()) return std::nullopt;
  return rows[0][0];
}

// The data key the current passphrase gives under the stored key form, as the program derives
// it; derived once per passphrase and salt.
std::optional<DataKey> current_key(const LockModel& model, LockSystem& sut) {
  static std::map<std::pair<std::string, std::string>, DataKey> derived;
  if (!model.has_passphrase) return std::nullopt;
  const auto salt = stored_setting(sut, "field_key_salt");
  RC_ASSERT(salt.has_value());
  const std::string passphrase = passphrase_text(model.passphrase);
  const auto found = derived.find({passphrase, *salt});
  if (found != derived.end()) return found->second;
  auto key = derive_field_key(passphrase, FieldKeyForm{kFieldKeyVersion, *salt});
  RC_ASSERT(key.has_value());
  if (sut.driver->scanned_pid()) {
    const auto& bytes = key->bytes();
    sut.secrets.emplace_back(bytes.begin(), bytes.end());
    sut.secrets.emplace_back(key->hex().view());
  }
  derived.emplace(std::make_pair(passphrase, *salt), *key);
  return key;
}

// Every stored personal value opens under the current passphrase (or is the value as entered),
// and the stored key row, where the key store can read it, holds that same key.
void check_stored_values(const LockModel& model, LockSystem& sut) {
  const std::vector<std::string> stored = stored_addresses(sut);
  RC_ASSERT(stored.size() == model.values.size());
  const auto key = current_key(model, sut);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const std::string expected = value_text(model.values[i]);
    // Once a passphrase has let the user in, no value is left in the clear.
    if (model.migrated) RC_ASSERT(stored[i] != expected);
    if (stored[i] == expected) continue;
    RC_ASSERT(key.has_value());
    const auto opened = decrypt_with_key(*key, stored[i]);
    RC_ASSERT(opened.has_value());
    RC_ASSERT(*opened == expected);
  }
  if (!model.has_passphrase || model.store_refuses) return;
  const auto row = stored_setting(sut, "db_encryption_key");
  RC_ASSERT(row.has_value() == model.key_stored);
  if (!row) return;
  static UserKeyStore store;
  if (secret_protection() == nullptr) use_secret_protection(&store);
  const auto read = lock_settings::read_stored_data_key(*row);
  RC_ASSERT(read.has_value());
  RC_ASSERT(read->key.same_as(*key));
}

std::string file_text(const std::filesystem::path& path) { return testing::read_file_bytes(path); }

// No stored form of a personal value, and no base64 run as long as the shortest one, in a text
// meant to be read.
void check_no_ciphertext(const LockSystem& sut, const std::string& text) {
  for (const std::string& stored : stored_addresses(sut))
    if (looks_encrypted(stored)) RC_ASSERT(text.find(stored.substr(0, 24)) == std::string::npos);
}

void scan_memory(const LockModel& model, LockSystem& sut, std::string_view when) {
  const auto pid = sut.driver->scanned_pid();
  if (!pid) return;
  std::vector<testing::MemoryNeedle> needles;
  for (std::size_t i = 0; i < sut.secrets.size(); ++i)
    needles.push_back({fmt::format("secret #{}", i), sut.secrets[i]});
  // A value still stored as entered (before any passphrase let the user in) is in the database's
  // pages in the clear, as on disk; once sealed, nothing of it may be left in memory either.
  std::vector<std::string> stored_clear;
  for (std::size_t i = 0; i < model.values.size(); ++i)
    if (!model.value_encrypted[i]) stored_clear.push_back(value_text(model.values[i]));
  const auto look_for = [&](const std::string& value, const char* what) {
    if (std::find(stored_clear.begin(), stored_clear.end(), value) == stored_clear.end())
      needles.push_back({what + value, value});
  };
  for (const std::string& value : sut.personal_values) look_for(value, "personal value ");
  for (const std::string& value : sut.clear_in_process) look_for(value, "value once stored in the clear ");
  ++sut.scans;
  for (const testing::MemoryFinding& found : testing::scan_process_memory(*pid, needles)) {
    std::cerr << found.what << " is in the locked host's memory " << when << ", in " << found.mapping << "\n";
    RC_FAIL("a locked process holds a secret or a decrypted personal value");
  }
}

// --- commands -------------------------------------------------------------------------------

// One command: its effect on the model and its run against the system, which checks the reply
// against the model and then the invariants of the state after it.
class Step : public LockCommand {
 public:
  void run(const LockModel& s0, LockSystem& sut) const final {
    ++sut.steps;
    LockModel s1 = s0;
    apply(s1);
    try {
      perform(s0, s1, sut);
      check_invariants(s1, sut);
    } catch (const nlohmann::json::exception& e) {
      std::ostringstream step;
      show(step);
      RC_FAIL(step.str() + ": a reply of an unexpected form: " + e.what());
    }
  }

 protected:
  virtual void perform(const LockModel& s0, const LockModel& s1, LockSystem& sut) const = 0;
};

// A reply's value as the model says; a mismatch names both (RapidCheck cannot print a JSON tree).
void expect_json(const json& got, const json& want, std::string_view what) {
  if (got != want) RC_FAIL(fmt::format("{}: {} where the model says {}", what, got.dump(), want.dump()));
}

// A success; a failure names its text, which the shrunk sequence alone would not show.
void expect_ok(const Answer& answer) {
  if (!answer.ok) RC_FAIL("the command failed: " + answer.error);
}

void expect_gate(const Answer& answer) {
  RC_ASSERT(!answer.ok);
  RC_ASSERT(answer.error == kGateText);
}

class SetPassphrase final : public Step {
 public:
  void apply(LockModel& m) const override {
    const int number = m.next_passphrase++;
    if (m.has_passphrase) return;
    m.has_passphrase = true;
    m.passphrase = number;
    m.proven = false;
    m.setup_window = true;
  }
  void perform(const LockModel& s0, const LockModel& s1, LockSystem& sut) const override {
    const std::string text = passphrase_text(s0.next_passphrase);
    sut.secrets.push_back(text);
    const Answer a = sut.call("set_passphrase", {{"passphrase", text}});
    if (s0.has_passphrase) {
      RC_ASSERT(!a.ok);
      RC_ASSERT(a.error == kPassphraseAlreadySetText);
      return;
    }
    expect_ok(a);
    expect_json(a.value, "Passphrase set successfully", "a reply");
    check_stored_values(s1, sut);
  }
  void show(std::ostream& os) const override { os << "set_passphrase"; }
};

class Unlock final : public Step {
 public:
  explicit Unlock(bool right) : right_(right) {}
  void checkPreconditions(const LockModel& m) const override { RC_PRE(!right_ || m.has_passphrase); }
  void apply(LockModel& m) const override {
    // Whoever tries the passphrase at the lock screen, right or wrong, ends the set-up's one issue
    // of recovery codes there: an attempt that does not let in may be anybody's, and the owner
    // gets codes once unlocked.
    m.setup_window = false;
    if (m.locked_out) return;
    // A first unlock whose key nothing could hold is refused and changes nothing.
    if (right_ && m.store_refuses && !m.key_stored) return;
    if (right_) {
      m.setup_window = false;
      m.proven = true;
      m.key_loaded = true;
      m.failed = 0;
      if (!m.store_refuses) m.key_stored = true;
      if (!m.migrated) {
        m.value_encrypted.assign(m.value_encrypted.size(), true);
        m.migrated = true;
      }
      return;
    }
    ++m.failed;
    if (m.failed >= kLockoutAttempts) m.locked_out = true;
  }
  void perform(const LockModel& s0, const LockModel& s1, LockSystem& sut) const override {
    const std::string text =
        right_ ? passphrase_text(s0.passphrase) : fmt::format("Wrong guess {} %{}", sut.steps, s0.failed);
    sut.secrets.push_back(text);
    const Answer a = sut.call("unlock_app", {{"passphrase", text}});
    if (!s0.locked_out && right_ && s0.store_refuses && !s0.key_stored) {
      RC_ASSERT(!a.ok);
      RC_ASSERT(a.error == kProtectNewKeyFailedText);
      check_stored_values(s1, sut);
      return;
    }
    expect_ok(a);
    if (s0.locked_out) {
      // Never a successful unlock during the lockout, and no attempt counted.
      expect_json(a.value["success"], false, "a success");
      expect_json(a.value["failed_attempts"], s0.failed, "a failed_attempts");
      RC_ASSERT(a.value["lockout_seconds"].is_number());
      return;
    }
    if (right_) {
      expect_json(a.value, testing::unlock_reply(true, 0), "a reply");
      check_stored_values(s1, sut);
      return;
    }
    expect_json(a.value["success"], false, "a success");
    expect_json(a.value["failed_attempts"], s1.failed, "a failed_attempts");
    RC_ASSERT(a.value["lockout_seconds"].is_number() == s1.locked_out);
  }
  void show(std::ostream& os) const override { os << "unlock_app(" << (right_ ? "right" : "wrong") << ")"; }

 private:
  bool right_;
};

class Lock final : public Step {
 public:
  void apply(LockModel& m) const override {
    m.proven = false;
    m.setup_window = false;
    m.reveal = false;
    if (m.lock_enabled) m.key_loaded = false;
  }
  void perform(const LockModel&, const LockModel& s1, LockSystem& sut) const override {
    const Answer a = sut.call("lock_app");
    expect_ok(a);
    RC_ASSERT(a.value.is_null());
    // What a lock leaves behind, before anything else runs.
    if (s1.locked()) scan_memory(s1, sut, "after a lock");
  }
  void show(std::ostream& os) const override { os << "lock_app"; }
};

class AppLock final : public Step {
 public:
  explicit AppLock(bool enabled) : enabled_(enabled) {}
  void apply(LockModel& m) const override {
    if (enabled_) {
      m.lock_enabled = true;
      // The lock screen comes into force at once: the key goes with it, and so does the
      // set-up's window for the recovery codes.
      if (m.locked()) {
        m.key_loaded = false;
        m.setup_window = false;
        m.reveal = false;
      }
      return;
    }
    if (m.locked() && m.lock_enabled) return;
    m.lock_enabled = false;
    if (m.has_passphrase && !m.key_loaded && m.key_stored && !m.store_refuses) m.key_loaded = true;
  }
  void perform(const LockModel& s0, const LockModel&, LockSystem& sut) const override {
    const Answer a = sut.call("set_app_lock_enabled", {{"enabled", enabled_}});
    if (!enabled_ && s0.locked() && s0.lock_enabled) {
      RC_ASSERT(!a.ok);
      RC_ASSERT(a.error == kAppLockOffWhileLockedText);
      return;
    }
    expect_ok(a);
    RC_ASSERT(a.value.is_null());
  }
  void show(std::ostream& os) const override { os << "set_app_lock_enabled(" << (enabled_ ? "on" : "off") << ")"; }

 private:
  bool enabled_;
};

class Inactivity final : public Step {
 public:
  explicit Inactivity(std::uint32_t minutes) : minutes_(minutes) {}
  void apply(LockModel& m) const override {
    if (!m.locked()) m.timeout = minutes_;
  }
  void perform(const LockModel& s0, const LockModel&, LockSystem& sut) const override {
    const Answer a = sut.call("set_inactivity_timeout", {{"minutes", minutes_}});
    if (s0.locked()) return expect_gate(a);
    expect_ok(a);
    RC_ASSERT(a.value.is_null());
  }
  void show(std::ostream& os) const override { os << "set_inactivity_timeout(" << minutes_ << ")"; }

 private:
  std::uint32_t minutes_;
};

// A load of the lock state, as a start of the page does.
void load_state(LockModel& m) {
  if (!m.lock_enabled) {
    if (m.has_passphrase && m.key_stored && !m.store_refuses) m.key_loaded = true;
    // Without the lock the page opens at once, but only where the values open: a key that
    // cannot be loaded leaves the passphrase to be asked for.
    m.proven = !m.has_passphrase || m.key_loaded;
    return;
  }
  if (m.has_passphrase) {
    m.proven = false;
    m.setup_window = false;
    m.key_loaded = false;
    m.reveal = false;
  }
}

class LoadLockState final : public Step {
 public:
  explicit LoadLockState(bool init) : init_(init) {}
  void apply(LockModel& m) const override { load_state(m); }
  void perform(const LockModel&, const LockModel& s1, LockSystem& sut) const override {
    const Answer a = sut.call(init_ ? "init_lock_state" : "get_lock_state");
    expect_ok(a);
    if (init_) {
      expect_json(a.value, s1.locked(), "a reply");
      return;
    }
    expect_json(a.value["has_passphrase"], s1.has_passphrase, "a has_passphrase");
    expect_json(a.value["is_locked"], s1.locked(), "a is_locked");
    RC_ASSERT(a.value["lockout_until"].is_number() == s1.locked_out);
  }
  void show(std::ostream& os) const override { os << (init_ ? "init_lock_state" : "get_lock_state"); }

 private:
  bool init_;
};

class RecoveryCodes final : public Step {
 public:
  void apply(LockModel& m) const override {
    if (!m.may_issue_codes()) return;
    ++m.code_set;
    m.code_used = {};
    m.setup_window = false;
  }
  void perform(const LockModel& s0, const LockModel&, LockSystem& sut) const override {
    const Answer a = sut.call("get_recovery_codes");
    if (!s0.may_issue_codes()) {
      // A locked process never issues recovery codes.
      RC_ASSERT(!a.ok);
      RC_ASSERT(a.error == kRecoveryCodesWhileLockedText);
      return;
    }
    expect_ok(a);
    RC_ASSERT(a.value.is_array() && a.value.size() == std::size_t{kCodesPerSet});
    std::vector<std::string> codes;
    for (const json& code : a.value) {
      codes.push_back(code.get<std::string>());
      sut.secrets.push_back(codes.back());
    }
    sut.code_sets.push_back(std::move(codes));
  }
  void show(std::ostream& os) const override { os << "get_recovery_codes"; }
};

// A code of the current set by its number, one used already, one of an earlier set, or one
// nobody was given.
std::string code_text(step::Code kind, int index, const LockSystem& sut) {
  switch (kind) {
    case step::Code::valid:
    case step::Code::used: return sut.code_sets.back().at(static_cast<std::size_t>(index));
    case step::Code::stale: return sut.code_sets.at(sut.code_sets.size() - 2).at(static_cast<std::size_t>(index));
    case step::Code::wrong: break;
  }
  return "ABCD-EFGH-JKLM";
}

void check_code_precondition(step::Code kind, int index, const LockModel& m) {
  const auto i = static_cast<std::size_t>(index);
  switch (kind) {
    case step::Code::valid: RC_PRE(m.code_set > 0 && !m.code_used[i]); break;
    case step::Code::used: RC_PRE(m.code_set > 0 && m.code_used[i]); break;
    case step::Code::stale: RC_PRE(m.code_set > 1); break;
    case step::Code::wrong: break;
  }
}

const char* code_name(step::Code kind) {
  switch (kind) {
    case step::Code::valid: return "valid";
    case step::Code::used: return "used";
    case step::Code::stale: return "stale";
    case step::Code::wrong: break;
  }
  return "wrong";
}

class VerifyCode final : public Step {
 public:
  VerifyCode(step::Code kind, int index) : kind_(kind), index_(index) {}
  void checkPreconditions(const LockModel& m) const override { check_code_precondition(kind_, index_, m); }
  void apply(LockModel&) const override {}
  void perform(const LockModel&, const LockModel&, LockSystem& sut) const override {
    const Answer a = sut.call("verify_recovery_code", {{"code", code_text(kind_, index_, sut)}});
    expect_ok(a);
    expect_json(a.value, (kind_ == step::Code::valid), "a reply");
  }
  void show(std::ostream& os) const override {
    os << "verify_recovery_code(" << code_name(kind_) << " #" << index_ << ")";
  }

 private:
  step::Code kind_;
  int index_;
};

bool any_encrypted(const LockModel& m) {
  return std::any_of(m.value_encrypted.begin(), m.value_encrypted.end(), [](bool e) { return e; });
}

class Reset final : public Step {
 public:
  Reset(step::Code kind, int index) : kind_(kind), index_(index) {}
  void checkPreconditions(const LockModel& m) const override { check_code_precondition(kind_, index_, m); }
  void apply(LockModel& m) const override {
    const int number = m.next_passphrase++;
    if (m.store_refuses || kind_ != step::Code::valid) return;
    if (!m.key_stored && any_encrypted(m)) return;
    m.has_passphrase = true;
    m.passphrase = number;
    m.proven = true;
    m.key_loaded = true;
    m.key_stored = true;
    m.failed = 0;
    m.locked_out = false;
    m.setup_window = false;
    m.code_used[static_cast<std::size_t>(index_)] = true;
    // A reset lets the user in, so it seals what was entered before any passphrase, as an
    // unlock does.
    if (!m.migrated) {
      m.value_encrypted.assign(m.value_encrypted.size(), true);
      m.migrated = true;
    }
  }
  void perform(const LockModel& s0, const LockModel& s1, LockSystem& sut) const override {
    const std::string next = passphrase_text(s0.next_passphrase);
    sut.secrets.push_back(next);
    const Answer a = sut.call("reset_passphrase_with_recovery",
                              {{"recoveryCode", code_text(kind_, index_, sut)}, {"newPassphrase", next}});
    if (s0.store_refuses) {
      RC_ASSERT(!a.ok);
      RC_ASSERT(a.error == kProtectNewKeyFailedText);
    } else if (kind_ != step::Code::valid) {
      // No reset without a code the owner was given and has not used.
      RC_ASSERT(!a.ok);
      RC_ASSERT(a.error == kInvalidRecoveryCodeText);
    } else if (!s0.key_stored && any_encrypted(s0)) {
      RC_ASSERT(!a.ok);
      RC_ASSERT(a.error == kResetKeyDoesNotOpenText);
    } else {
      expect_ok(a);
      expect_json(a.value, "Passphrase reset successfully", "a reply");
    }
    check_stored_values(s1, sut);
  }
  void show(std::ostream& os) const override {
    os << "reset_passphrase_with_recovery(" << code_name(kind_) << " #" << index_ << ")";
  }

 private:
  step::Code kind_;
  int index_;
};

class Change final : public Step {
 public:
  explicit Change(bool right) : right_(right) {}
  void checkPreconditions(const LockModel& m) const override { RC_PRE(!right_ || m.has_passphrase); }
  void apply(LockModel& m) const override {
    const int number = m.next_passphrase++;
    if (m.locked() || m.locked_out) return;
    // The new key is made and protected before the current passphrase is compared, so a key store
    // that cannot protect it refuses the change either way, and nothing is compared or counted.
    if (m.store_refuses) return;
    if (!right_) {
      ++m.failed;
      if (m.failed >= kLockoutAttempts) m.locked_out = true;
      return;
    }
    m.passphrase = number;
    m.proven = true;
    m.key_loaded = true;
    m.key_stored = true;
    m.failed = 0;
  }
  void perform(const LockModel& s0, const LockModel& s1, LockSystem& sut) const override {
    const std::string current = right_ ? passphrase_text(s0.passphrase) : fmt::format("Wrong current {} %", sut.steps);
    const std::string next = passphrase_text(s0.next_passphrase);
    sut.secrets.push_back(current);
    sut.secrets.push_back(next);
    const Answer a = sut.call("change_passphrase", {{"currentPassphrase", current}, {"newPassphrase", next}});
    if (s0.locked()) return expect_gate(a);
    if (s0.locked_out) {
      RC_ASSERT(!a.ok);
      RC_ASSERT(a.error.starts_with(kLockoutTextStart));
    } else if (s0.store_refuses) {
      RC_ASSERT(!a.ok);
      RC_ASSERT(a.error == kProtectNewKeyFailedText);
    } else if (!right_) {
      RC_ASSERT(!a.ok);
      RC_ASSERT(a.error == kCurrentPassphraseIncorrectText);
    } else {
      expect_ok(a);
      expect_json(a.value, "Passphrase changed successfully", "a reply");
    }
    check_stored_values(s1, sut);
  }
  void show(std::ostream& os) const override { os << "change_passphrase(" << (right_ ? "right" : "wrong") << ")"; }

 private:
  bool right_;
};

// A new process, and the page's first call in it.
class Restart final : public Step {
 public:
  void apply(LockModel& m) const override {
    m.proven = false;
    m.key_loaded = false;
    m.setup_window = false;
    m.reveal = false;
    load_state(m);
  }
  void perform(const LockModel&, const LockModel& s1, LockSystem& sut) const override {
    sut.driver->restart();
    sut.clear_in_process.clear();
    for (std::size_t i = 0; i < s1.values.size(); ++i)
      if (!s1.value_encrypted[i]) sut.clear_in_process.push_back(value_text(s1.values[i]));
    const Answer a = sut.call("init_lock_state");
    expect_ok(a);
    expect_json(a.value, s1.locked(), "a reply");
  }
  void show(std::ostream& os) const override { os << "restart"; }
};

class KeyStore final : public Step {
 public:
  explicit KeyStore(bool refuses) : refuses_(refuses) {}
  void checkPreconditions(const LockModel& m) const override { RC_PRE(m.store_refuses != refuses_); }
  void apply(LockModel& m) const override { m.store_refuses = refuses_; }
  void perform(const LockModel&, const LockModel&, LockSystem& sut) const override {
    RC_ASSERT(::chmod(sut.driver->key_file().c_str(), refuses_ ? 0644 : 0600) == 0);
  }
  void show(std::ostream& os) const override { os << (refuses_ ? "key store refuses" : "key store works"); }

 private:
  bool refuses_;
};

// The lockout's time passes: its stored end moves into the past.
class EndLockout final : public Step {
 public:
  void checkPreconditions(const LockModel& m) const override { RC_PRE(m.locked_out && m.lockout_time_movable); }
  void apply(LockModel& m) const override {
    m.locked_out = false;
    m.failed = 0;
  }
  void perform(const LockModel&, const LockModel&, LockSystem& sut) const override {
    testing::RawFile file(sut.driver->db_path());
    file.exec("UPDATE settings SET value = '1' WHERE key = 'lockout_until'");
    // A host holds its lockout until the restart before this step at a sequence's end.
    (void)sut.driver->pass_lockout_time();
  }
  void show(std::ostream& os) const override { os << "lockout runs out"; }
};

// Values a command decrypted are looked for in memory once the process is locked.
void note_decrypted(const LockModel& m, LockSystem& sut) {
  if (!m.key_loaded) return;
  for (int number : m.values) {
    const std::string text = value_text(number);
    if (std::find(sut.personal_values.begin(), sut.personal_values.end(), text) == sut.personal_values.end())
      sut.personal_values.push_back(text);
  }
}

class CreateParty final : public Step {
 public:
  void apply(LockModel& m) const override {
    const int number = m.next_value++;
    if (m.locked() || (m.has_passphrase && !m.key_loaded)) return;
    m.values.push_back(number);
    m.value_encrypted.push_back(m.key_loaded);
  }
  void perform(const LockModel& s0, const LockModel& s1, LockSystem& sut) const override {
    const std::string value = value_text(s0.next_value);
    const Answer a = sut.call("create_entity", {{"entityType", "beneficiary"},
                                                {"trustId", sut.trust_id},
                                                {"name", fmt::format("Beneficiary {}", s0.next_value)},
                                                {"data", {{"address", value}}}});
    if (s0.locked()) return expect_gate(a);
    if (s0.has_passphrase && !s0.key_loaded) {
      // Nothing typed is stored in the clear once a passphrase exists.
      RC_ASSERT(!a.ok);
      RC_ASSERT(a.error == kNoKeyForPersonalValueText);
      return;
    }
    expect_ok(a);
    if (s1.has_passphrase) sut.personal_values.push_back(value);
    else sut.clear_in_process.push_back(value);
  }
  void show(std::ostream& os) const override { os << "create party"; }
};

class ReadParties final : public Step {
 public:
  void apply(LockModel&) const override {}
  void perform(const LockModel& s0, const LockModel&, LockSystem& sut) const override {
    const Answer a = sut.call("get_entities", {{"trustId", sut.trust_id}});
    if (s0.locked()) return expect_gate(a);
    expect_ok(a);
    std::vector<std::string> read;
    for (const json& party : a.value["beneficiaries"])
      if (party.contains("address") && party["address"].is_string()) read.push_back(party["address"]);
    std::vector<std::string> expected;
    for (int number : s0.values) expected.push_back(value_text(number));
    std::sort(read.begin(), read.end());
    std::sort(expected.begin(), expected.end());
    // Every value reads back as stored: never a ciphertext in place of a value.
    RC_ASSERT(read == expected);
    note_decrypted(s0, sut);
  }
  void show(std::ostream& os) const override { os << "read parties"; }
};

class ExportTerms final : public Step {
 public:
  explicit ExportTerms(bool reveal) : reveal_(reveal) {}
  void apply(LockModel& m) const override {
    if (!m.locked()) m.reveal = reveal_;
  }
  void perform(const LockModel& s0, const LockModel&, LockSystem& sut) const override {
    const Answer set = sut.call("set_export_reveal", {{"reveal", reveal_}});
    const auto path = sut.driver->root() / fmt::format("terms-{}.json", sut.steps);
    const Answer a = sut.call("export_terms_json_to_file", {{"trustId", sut.trust_id}, {"outputPath", path.string()}});
    if (s0.locked()) {
      expect_gate(set);
      return expect_gate(a);
    }
    RC_ASSERT(set.ok);
    expect_ok(a);
    const std::string text = file_text(path);
    std::filesystem::remove(path);
    check_no_ciphertext(sut, text);
    bool shown = false;
    for (int number : s0.values) shown = shown || text.find(value_text(number)) != std::string::npos;
    if (!reveal_) RC_ASSERT(!shown);
    else if (s0.key_loaded && !s0.values.empty()) RC_ASSERT(shown);
    // The other documents a user prints: what they hold is the document tests' concern, what they
    // leave in the process is the lock's.
    const json file_args = {{"trustId", sut.trust_id}, {"includeAssets", true}, {"includeDocuments", true}};
    for (const auto& [command, name] :
         {std::pair{"export_terms_pdf", "terms.pdf"}, std::pair{"export_terms_docx", "terms.docx"},
          std::pair{"export_certificate_pdf", "certificate.pdf"}}) {
      json args = file_args;
      args["outputPath"] = (sut.driver->root() / fmt::format("{}-{}", sut.steps, name)).string();
      const Answer written = sut.call(command, args);
      RC_ASSERT(written.ok);
      std::filesystem::remove(args["outputPath"].get<std::string>());
    }
    RC_ASSERT(sut.call("generate_certificate", {{"trustId", sut.trust_id}}).ok);
    note_decrypted(s0, sut);
  }
  void show(std::ostream& os) const override { os << "export documents (reveal " << (reveal_ ? "on" : "off") << ")"; }

 private:
  bool reveal_;
};

class UnencryptedBackup final : public Step {
 public:
  void apply(LockModel&) const override {}
  void perform(const LockModel& s0, const LockModel&, LockSystem& sut) const override {
    const auto path = sut.driver->root() / fmt::format("plain-{}.json", sut.steps);
    const Answer a = sut.call("export_unencrypted_backup", {{"outputPath", path.string()}});
    if (s0.locked()) return expect_gate(a);
    if (!s0.key_loaded) {
      RC_ASSERT(!a.ok);
      RC_ASSERT(a.error == kUnlockForUnencryptedBackupText);
      return;
    }
    expect_ok(a);
    const std::string text = file_text(path);
    std::filesystem::remove(path);
    check_no_ciphertext(sut, text);
    for (int number : s0.values) RC_ASSERT(text.find(value_text(number)) != std::string::npos);
    note_decrypted(s0, sut);
  }
  void show(std::ostream& os) const override { os << "unencrypted backup"; }
};

// A full backup, as written unlocked; the passphrase of the moment opens it later.
class FullBackup final : public Step {
 public:
  void checkPreconditions(const LockModel& m) const override { RC_PRE(m.key_loaded && !m.locked()); }
  void apply(LockModel& m) const override { m.backup_passphrase = m.passphrase; }
  void perform(const LockModel&, const LockModel&, LockSystem& sut) const override {
    sut.full_backup = sut.driver->root() / fmt::format("full-{}.json", sut.steps);
    const Answer a = sut.call("export_full_backup", {{"outputPath", sut.full_backup.string()}});
    expect_ok(a);
  }
  void show(std::ostream& os) const override { os << "full backup"; }
};

// The last full backup imported with the passphrase it was written under (which may no longer be
// the folder's): every trust comes in as a new one, its values sealed under the current key.
class ImportBackup final : public Step {
 public:
  void checkPreconditions(const LockModel& m) const override {
    RC_PRE(m.key_loaded && !m.locked() && m.backup_passphrase > 0);
  }
  void apply(LockModel&) const override {}
  void perform(const LockModel& s0, const LockModel&, LockSystem& sut) const override {
    const std::string passphrase = passphrase_text(s0.backup_passphrase);
    const Answer a =
        sut.call("import_full_backup", {{"backupPath", sut.full_backup.string()}, {"backupPassphrase", passphrase}});
    expect_ok(a);
    const json imported = json::parse(a.value.get<std::string>());
    if (!imported["errors"].empty()) RC_FAIL("the import reported errors: " + imported["errors"].dump());
    RC_ASSERT(imported["imported"].get<int>() >= 1);
    note_decrypted(s0, sut);
  }
  void show(std::ostream& os) const override { os << "import the full backup with its passphrase"; }
};

// What a user with a lot of data reads: a trust of 600 parties, or 5,000 trusts, brought in from
// a backup and read. Through the host only: in this process the sanitizers make it seconds.
class ImportLarge final : public Step {
 public:
  explicit ImportLarge(bool many_trusts) : many_trusts_(many_trusts) {}
  void checkPreconditions(const LockModel& m) const override {
    RC_PRE(m.large_reads && !m.large_imported && m.key_loaded && !m.locked());
  }
  void apply(LockModel& m) const override { m.large_imported = true; }
  void perform(const LockModel&, const LockModel&, LockSystem& sut) const override {
    const int trusts = many_trusts_ ? 5000 : 1;
    const int parties = many_trusts_ ? 1 : 600;
    const auto file = sut.driver->root() / "large.json";
    testing::LargeBackup backup = testing::write_large_backup(file, trusts, parties, sut.steps);
    const Answer a = sut.call("import_full_backup", {{"backupPath", file.string()}});
    std::filesystem::remove(file);
    expect_ok(a);
    RC_ASSERT(json::parse(a.value.get<std::string>())["imported"].get<int>() == trusts);
    const Answer list = sut.call("get_trusts");
    RC_ASSERT(list.ok);
    RC_ASSERT(list.value.size() >= std::size_t(trusts));
    for (const json& trust : list.value) {
      if (trust["id"] == sut.trust_id || !trust["name"].get<std::string>().starts_with("Large Trust")) continue;
      if (many_trusts_) continue;
      const Answer read = sut.call("get_entities", {{"trustId", trust["id"]}});
      RC_ASSERT(read.ok);
      RC_ASSERT(read.value["beneficiaries"].size() == std::size_t(parties));
    }
    for (std::string& value : backup.values) sut.personal_values.push_back(std::move(value));
    ++sut.large_imports;
  }
  void show(std::ostream& os) const override {
    os << (many_trusts_ ? "import and read 5,000 trusts" : "import and read a trust of 600 parties");
  }

 private:
  bool many_trusts_;
};

template <class T, class... Args>
std::shared_ptr<const LockCommand> make(Args... args) {
  return std::make_shared<const T>(args...);
}

}  // namespace

// --- the system -------------------------------------------------------------------------------

std::unique_ptr<LockDriver> make_in_process_driver() { return std::make_unique<InProcessDriver>(); }
std::unique_ptr<LockDriver> make_host_driver() { return std::make_unique<HostDriver>(); }

std::string passphrase_text(int number) { return fmt::format("Quill-{} lantern %{}", number, number * 7 + 3); }
// No twelve bytes of one value are those of another, so a scan names the very value it found.
std::string value_text(int number) {
  const auto n = static_cast<std::uint64_t>(number);
  return fmt::format("{} Lane {}", testing::distinct_letters(n, 8), testing::distinct_letters(n + (1ull << 40), 8));
}

LockSystem::LockSystem(std::unique_ptr<LockDriver> d) : driver(std::move(d)) {
  // The page's start, then a trust whose terms print a beneficiary's address, made while no
  // passphrase exists.
  (void)value("get_lock_state");
  trust_id = value("create_trust", {{"name", "Model Trust"}, {"trustType", "living"}})["id"];
  const json clauses = json::array({{{"clause_id", "custom_parties"},
                                     {"category", "core"},
                                     {"is_included", true},
                                     {"custom_text", "Beneficiary of {{BENEFICIARY_ADDRESS}}."},
                                     {"order", 1}}});
  (void)value("save_trust_clause_configs", {{"trustId", trust_id}, {"clauses", clauses.dump()}});
}

LockSystem::~LockSystem() = default;

Answer LockSystem::call(std::string_view command, const json& args) { return driver->call(command, args); }

json LockSystem::value(std::string_view command, const json& args) {
  Answer a = call(command, args);
  if (!a.ok) throw std::runtime_error(std::string(command) + ": " + a.error);
  return a.value;
}

void check_invariants(const LockModel& model, LockSystem& sut) {
  // The three lock answers and the gate agree with each other and with the model.
  const Answer status = sut.call("check_lock_status");
  RC_ASSERT(status.ok);
  expect_json(status.value, model.locked(), "check_lock_status");
  const Answer has = sut.call("has_passphrase");
  RC_ASSERT(has.ok);
  expect_json(has.value, model.has_passphrase, "has_passphrase");
  // A small reply: the folder may hold thousands of trusts.
  const Answer gate = sut.call("get_trust", {{"id", sut.trust_id}});
  RC_ASSERT(gate.ok == !model.locked());
  if (!gate.ok) RC_ASSERT(gate.error == kGateText);
  const Answer enabled = sut.call("get_app_lock_enabled");
  RC_ASSERT(enabled.ok);
  expect_json(enabled.value, model.lock_enabled, "get_app_lock_enabled");
  const Answer timeout = sut.call("get_inactivity_timeout");
  RC_ASSERT(timeout.ok);
  expect_json(timeout.value, model.timeout, "get_inactivity_timeout");
  // With the lock on and the state locked, the process holds no key.
  if (const auto holds = sut.driver->holds_key()) {
    RC_ASSERT(*holds == model.key_loaded);
    if (model.locked()) RC_ASSERT(!*holds);
  }
}

void check_sequence_end(const LockModel& model, LockSystem& sut) {
  check_stored_values(model, sut);
  LockModel end = model;
  if (sut.driver->scanned_pid() && end.has_passphrase) {
    RC_ASSERT(sut.call("lock_app").ok);
    Lock().apply(end);
    if (end.locked()) scan_memory(end, sut, "at the end of the sequence");
  }
  // Every value ever stored reads back as stored in a new process, after unlocking with the
  // current passphrase; with the lock off it shows no ciphertext even before.
  sut.driver->restart();
  if (end.store_refuses) RC_ASSERT(::chmod(sut.driver->key_file().c_str(), 0600) == 0);
  end.store_refuses = false;
  end.proven = false;
  end.key_loaded = false;
  load_state(end);
  const Answer locked = sut.call("init_lock_state");
  RC_ASSERT(locked.ok);
  expect_json(locked.value, end.locked(), "init_lock_state");
  ReadParties().run(end, sut);
  if (!end.has_passphrase) return;
  if (end.locked_out) {
    EndLockout().run(end, sut);
    end.locked_out = false;
    end.failed = 0;
  }
  Unlock(true).run(end, sut);
  Unlock(true).apply(end);
  ReadParties().run(end, sut);
}

rc::Gen<std::shared_ptr<const LockCommand>> lock_command(const LockModel& m) {
  using G = rc::Gen<std::shared_ptr<const LockCommand>>;
  std::vector<std::pair<std::size_t, G>> choices;
  const auto add = [&](std::size_t weight, G gen) {
    if (weight > 0) choices.emplace_back(weight, std::move(gen));
  };
  const auto just = [](std::shared_ptr<const LockCommand> c) { return rc::gen::just(std::move(c)); };
  const auto code_gen = [&m](bool reset) -> G {
    std::vector<step::Code> kinds = {step::Code::wrong};
    std::vector<int> unused, used;
    for (int i = 0; i < kCodesPerSet; ++i) (m.code_used[static_cast<std::size_t>(i)] ? used : unused).push_back(i);
    if (m.code_set > 0 && !unused.empty()) kinds.insert(kinds.end(), {step::Code::valid, step::Code::valid});
    if (m.code_set > 0 && !used.empty()) kinds.push_back(step::Code::used);
    if (m.code_set > 1) kinds.push_back(step::Code::stale);
    return rc::gen::mapcat(rc::gen::elementOf(kinds), [=](step::Code kind) -> G {
      const std::vector<int>& pool = kind == step::Code::valid ? unused : kind == step::Code::used ? used : unused;
      const auto index = pool.empty() ? rc::gen::just(0) : rc::gen::elementOf(pool);
      return rc::gen::map(index, [=](int i) { return reset ? step::reset(kind, i) : step::verify_code(kind, i); });
    });
  };
  add(m.has_passphrase ? 1 : 8, just(step::set_passphrase()));
  add(m.has_passphrase ? 6 : 0, just(step::unlock(true)));
  add(3, just(step::unlock(false)));
  add(4, just(step::lock()));
  add(3, just(step::app_lock(true)));
  add(3, just(step::app_lock(false)));
  add(1, rc::gen::map(rc::gen::elementOf(std::vector<std::uint32_t>{0, 5, 15, 4294967295u}),
                      [](std::uint32_t minutes) { return step::inactivity(minutes); }));
  add(2, just(step::lock_state()));
  add(2, just(step::init_lock_state()));
  add(3, just(step::recovery_codes()));
  add(2, code_gen(false));
  add(3, code_gen(true));
  add(m.has_passphrase ? 2 : 0, just(step::change(true)));
  add(1, just(step::change(false)));
  add(2, just(step::restart()));
  add(2, just(step::key_store(!m.store_refuses)));
  add(m.locked_out ? 4 : 0, just(step::end_lockout()));
  add(4, just(step::create_party()));
  add(3, just(step::read_parties()));
  add(1, just(step::export_terms(true)));
  add(1, just(step::export_terms(false)));
  add(2, just(step::unencrypted_backup()));
  const bool unlocked_with_key = m.key_loaded && !m.locked();
  add(unlocked_with_key ? 2 : 0, just(step::full_backup()));
  add(unlocked_with_key && m.backup_passphrase > 0 ? 2 : 0, just(step::import_backup()));
  add(unlocked_with_key && m.large_reads && !m.large_imported ? 10 : 0,
      rc::gen::map(rc::gen::arbitrary<bool>(), [](bool many) { return step::import_large(many); }));
  // A choice by weight: each generator's number as often as its weight.
  std::vector<std::size_t> slots;
  std::vector<G> gens;
  for (auto& [weight, gen] : choices) {
    slots.insert(slots.end(), weight, gens.size());
    gens.push_back(std::move(gen));
  }
  return rc::gen::mapcat(rc::gen::elementOf(slots), [gens](std::size_t i) { return gens[i]; });
}

namespace step {
std::shared_ptr<const LockCommand> set_passphrase() { return make<SetPassphrase>(); }
std::shared_ptr<const LockCommand> unlock(bool right) { return make<Unlock>(right); }
std::shared_ptr<const LockCommand> lock() { return make<Lock>(); }
std::shared_ptr<const LockCommand> app_lock(bool enabled) { return make<AppLock>(enabled); }
std::shared_ptr<const LockCommand> inactivity(std::uint32_t minutes) { return make<Inactivity>(minutes); }
std::shared_ptr<const LockCommand> lock_state() { return make<LoadLockState>(false); }
std::shared_ptr<const LockCommand> init_lock_state() { return make<LoadLockState>(true); }
std::shared_ptr<const LockCommand> recovery_codes() { return make<RecoveryCodes>(); }
std::shared_ptr<const LockCommand> verify_code(Code kind, int index) { return make<VerifyCode>(kind, index); }
std::shared_ptr<const LockCommand> reset(Code kind, int index) { return make<Reset>(kind, index); }
std::shared_ptr<const LockCommand> change(bool right) { return make<Change>(right); }
std::shared_ptr<const LockCommand> restart() { return make<Restart>(); }
std::shared_ptr<const LockCommand> key_store(bool refuses) { return make<KeyStore>(refuses); }
std::shared_ptr<const LockCommand> end_lockout() { return make<EndLockout>(); }
std::shared_ptr<const LockCommand> create_party() { return make<CreateParty>(); }
std::shared_ptr<const LockCommand> read_parties() { return make<ReadParties>(); }
std::shared_ptr<const LockCommand> export_terms(bool reveal) { return make<ExportTerms>(reveal); }
std::shared_ptr<const LockCommand> unencrypted_backup() { return make<UnencryptedBackup>(); }
std::shared_ptr<const LockCommand> full_backup() { return make<FullBackup>(); }
std::shared_ptr<const LockCommand> import_backup() { return make<ImportBackup>(); }
std::shared_ptr<const LockCommand> import_large(bool many_trusts) { return make<ImportLarge>(many_trusts); }
}  // namespace step

namespace {

LockModel initial_model(std::unique_ptr<LockDriver> (*make_driver)()) {
  LockModel model;
  model.lockout_time_movable = make_driver == &make_in_process_driver;
  model.large_reads = make_driver == &make_host_driver;
  return model;
}

LockModel final_model(LockModel model, const LockCommands& commands) {
  for (const auto& command : commands) command->apply(model);
  return model;
}

bool passed(const rc::detail::TestResult& result) {
  rc::detail::printResultMessage(result, std::cerr);
  std::cerr << std::endl;
  return result.is<rc::detail::SuccessResult>();
}

}  // namespace

bool sequence_holds(std::unique_ptr<LockDriver> (*make_driver)(), const LockCommands& commands) {
  rc::detail::TestParams params = rc::detail::configuration().testParams;
  params.maxSuccess = 1;
  params.disableShrinking = true;
  rc::detail::TestMetadata metadata;
  const auto property = [&] {
    LockSystem sut(make_driver());
    rc::state::runAll(commands, initial_model(make_driver), sut);
    check_sequence_end(final_model(initial_model(make_driver), commands), sut);
  };
  return passed(rc::detail::checkTestable(property, metadata, params));
}

ExplorationRun explore_lock(std::unique_ptr<LockDriver> (*make_driver)(), int sequences, int max_steps,
                            std::uint64_t seed) {
  rc::detail::TestParams params = rc::detail::configuration().testParams;
  params.maxSuccess = sequences;
  params.seed = seed;
  ExplorationRun run;
  run.seed = seed;
  rc::detail::TestMetadata metadata;
  const auto property = [&] {
    const LockModel initial = initial_model(make_driver);
    const auto commands = *rc::gen::resize(max_steps - 1, rc::state::gen::commands(initial, &lock_command));
    LockSystem sut(make_driver());
    rc::state::runAll(commands, initial, sut);
    check_sequence_end(final_model(initial, commands), sut);
    ++run.sequences;
    run.steps += commands.size();
    run.scans += static_cast<std::uint64_t>(sut.scans);
    run.large_imports += static_cast<std::uint64_t>(sut.large_imports);
  };
  run.passed = passed(rc::detail::checkTestable(property, metadata, params));
  return run;
}

}  // namespace brindlemar::explore
