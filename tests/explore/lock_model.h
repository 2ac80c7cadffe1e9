// A model of the app lock and the commands that drive it, for the random-sequence tests of the
// lock: what the lock should answer in every state (no passphrase, set-up just done, unlocked,
// locked, locked out; app lock on or off; data key stored or not; key store able to protect or
// not), and the system under test behind one small driver, in this process through the bridge or
// through the headless host with real restarts.
//
// After every step the invariants are checked against the running program: the lock answers
// and the command gate agree with the model and with each other, a locked process with the app
// lock on holds no key, recovery codes are issued only where they may be, every stored personal
// value opens under the current passphrase and reads back as written, the lockout lets no more
// than its wrong guesses through. At the end of a sequence (and after some locks) the host's
// memory is scanned for keys, passphrases, recovery codes and decrypted personal values.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidcheck.h>
#include <rapidcheck/state.h>
#include <nlohmann/json.hpp>

namespace brindlemar::explore {

// One answer of a command as the page gets it.
struct Answer {
  bool ok = false;
  nlohmann::json value;  // the value when ok
  std::string error;     // the error text otherwise
};

// The program under test: one process at a time over one data folder and one key store.
class LockDriver {
 public:
  virtual ~LockDriver() = default;
  virtual Answer call(std::string_view command, const nlohmann::json& args) = 0;
  // Ends the process (or, in-process, everything a process holds) and starts a new one.
  virtual void restart() = 0;
  // The time of a lockout the process holds in memory passes, as its stored end was moved past;
  // false where the process's clock cannot be moved (another process), which then sees the end
  // only over a restart.
  virtual bool pass_lockout_time() = 0;
  // Whether the process holds a data key, where the driver can see it.
  virtual std::optional<bool> holds_key() = 0;
  // The process whose memory is scanned; none when the driver cannot scan.
  virtual std::optional<int> scanned_pid() = 0;
  virtual const std::filesystem::path& root() const = 0;
  std::filesystem::path data_dir() const { return root() / "data"; }
  std::filesystem::path db_path() const { return data_dir() / "brindlemar.db"; }
  std::filesystem::path key_file() const { return root() / "config" / "org.brindlemar.Brindlemar" / "user-key"; }
};

std::unique_ptr<LockDriver> make_in_process_driver();
std::unique_ptr<LockDriver> make_host_driver();

constexpr int kCodesPerSet = 8;

// What the lock should be. Everything here is what a user could know; the texts themselves
// (passphrases, codes, values) live in the system under test, found by these numbers.
struct LockModel {
  bool has_passphrase = false;
  int passphrase = 0;  // the number of the current passphrase
  int next_passphrase = 1;
  bool lock_enabled = true;
  bool proven = false;        // the passphrase was proven in this process since the last lock
  bool key_loaded = false;    // the process holds the data key
  bool setup_window = false;  // set-up just stored the passphrase; its codes are not yet issued
  bool key_stored = false;    // the stored key row holds the current key
  bool store_refuses = false;
  int code_set = 0;  // 0: none issued yet
  std::array<bool, kCodesPerSet> code_used{};
  std::uint32_t failed = 0;
  bool locked_out = false;
  bool lockout_time_movable = true;  // see LockDriver::pass_lockout_time
  std::uint32_t timeout = 5;
  bool reveal = false;
  int backup_passphrase = 0;  // the passphrase the last full backup was written under; 0: none
  bool large_reads = false;   // the driver reads a folder of many values (the host's)
  bool large_imported = false;
  // The personal values written, by number, and whether each is stored encrypted; the first
  // unlock encrypts those written before a key existed.
  std::vector<int> values;
  std::vector<bool> value_encrypted;
  bool migrated = false;
  int next_value = 1;

  // The lock screen: the passphrase exists and is not proven, and either the lock is on or,
  // with it off, no key is loaded that would open the values.
  bool locked() const { return has_passphrase && !proven && (lock_enabled || !key_loaded); }
  bool may_issue_codes() const { return !locked() || setup_window; }
};

struct LockSystem;
using LockCommand = rc::state::Command<LockModel, LockSystem>;
using LockCommands = std::vector<std::shared_ptr<const LockCommand>>;

// The system under test and what it has learnt: the codes it was given, the texts behind the
// model's numbers, the needles the memory scan looks for.
struct LockSystem {
  explicit LockSystem(std::unique_ptr<LockDriver> driver);
  ~LockSystem();
  LockSystem(const LockSystem&) = delete;
  LockSystem& operator=(const LockSystem&) = delete;

  Answer call(std::string_view command, const nlohmann::json& args = nlohmann::json::object());
  // The value of a command that must succeed (an assertion otherwise).
  nlohmann::json value(std::string_view command, const nlohmann::json& args = nlohmann::json::object());

  std::unique_ptr<LockDriver> driver;
  std::string trust_id;
  std::vector<std::vector<std::string>> code_sets;  // every set issued, the current one last
  std::vector<std::string> secrets;                 // passphrases, codes, keys' bytes and hex
  std::vector<std::string> personal_values;         // decrypted values a command read or wrote
  // Values this process has seen in the clear in the database (entered before any passphrase, or
  // still unsealed when it started): SQLite's own buffers held them, and once they are sealed the
  // scan looks for what is left of them there too.
  std::vector<std::string> clear_in_process;
  std::filesystem::path full_backup;  // the last one written
  std::uint64_t steps = 0;
  int scans = 0;
  int large_imports = 0;
};

std::string passphrase_text(int number);
std::string value_text(int number);

// The invariants of a model state that hold between commands; checked after every step.
void check_invariants(const LockModel& model, LockSystem& sut);
// The end of a sequence: the lock, the memory scan, and every value read back after a restart.
void check_sequence_end(const LockModel& model, LockSystem& sut);

// A random command for the state.
rc::Gen<std::shared_ptr<const LockCommand>> lock_command(const LockModel& model);

// Commands by name for the regression sequences.
namespace step {
std::shared_ptr<const LockCommand> set_passphrase();
std::shared_ptr<const LockCommand> unlock(bool right);
std::shared_ptr<const LockCommand> lock();
std::shared_ptr<const LockCommand> app_lock(bool enabled);
std::shared_ptr<const LockCommand> inactivity(std::uint32_t minutes);
std::shared_ptr<const LockCommand> lock_state();
std::shared_ptr<const LockCommand> init_lock_state();
std::shared_ptr<const LockCommand> recovery_codes();
enum class Code { valid, used, stale, wrong };
std::shared_ptr<const LockCommand> verify_code(Code kind, int index);
std::shared_ptr<const LockCommand> reset(Code kind, int index);
std::shared_ptr<const LockCommand> change(bool right);
std::shared_ptr<const LockCommand> restart();
std::shared_ptr<const LockCommand> key_store(bool refuses);
std::shared_ptr<const LockCommand> end_lockout();
std::shared_ptr<const LockCommand> create_party();
std::shared_ptr<const LockCommand> read_parties();
std::shared_ptr<const LockCommand> export_terms(bool reveal);
std::shared_ptr<const LockCommand> unencrypted_backup();
std::shared_ptr<const LockCommand> full_backup();
std::shared_ptr<const LockCommand> import_backup();
std::shared_ptr<const LockCommand> import_large(bool many_trusts);
}  // namespace step

// Runs one fixed sequence over a fresh system, as a random one would run; false (with the
// failure printed) when an invariant breaks.
bool sequence_holds(std::unique_ptr<LockDriver> (*make_driver)(), const LockCommands& commands);

struct ExplorationRun {
  std::uint64_t sequences = 0;
  std::filesystem::path full_backup;  // the last one written
  std::uint64_t steps = 0;
  std::uint64_t seed = 0;
  std::uint64_t scans = 0;          // memory scans of a locked host
  std::uint64_t large_imports = 0;  // sequences that read 600 parties or 5,000 trusts
  bool passed = false;
};

// `sequences` random sequences of 1 to `max_steps` steps, each over a fresh system.
ExplorationRun explore_lock(std::unique_ptr<LockDriver> (*make_driver)(), int sequences, int max_steps,
                            std::uint64_t seed);

}  // namespace brindlemar::explore
