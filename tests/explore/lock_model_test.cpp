// The app lock driven through random sequences of its commands, in this process through the
// bridge and through the headless host with restarts, every invariant checked after every step;
// and the sequences that found each fault, kept as they were shrunk.
//
// `make test` runs 300 sequences in this process and a few through the host.
// BRINDLEMAR_EXPLORE_SCALE=<n> runs n times as many; RC_PARAMS="seed=<s>" fixes the seed (the
// host's run adds 100 to it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <rapidcheck/detail/Configuration.h>

#include "explore/explore_summary.h"
#include "explore/key_derivation_cost.h"
#include "explore/lock_model.h"

namespace brindlemar::explore {
namespace {

constexpr int kMaxSteps = 40;

int scale() {
  const char* text = std::getenv("BRINDLEMAR_EXPLORE_SCALE");
  const int n = text ? std::atoi(text) : 1;
  return n > 0 ? n : 1;
}

void explore_run(std::unique_ptr<LockDriver> (*make_driver)(), std::string_view name, int sequences,
                 std::uint64_t seed_offset) {
  const std::uint64_t seed = rc::detail::configuration().testParams.seed + seed_offset;
  const ExplorationRun run = explore_lock(make_driver, sequences * scale(), kMaxSteps, seed);
  ASSERT_TRUE(run.passed) << "seed " << seed;
  test::print_model_summary(name, run.sequences, run.steps, run.seed);
  if (run.scans > 0)
    std::printf("%.*s: %llu scans of a locked host, %llu sequences reading 600 parties or 5,000 trusts\n",
                static_cast<int>(name.size()), name.data(), static_cast<unsigned long long>(run.scans),
                static_cast<unsigned long long>(run.large_imports));
}

// The bulk of the sequences in this process, where a sequence costs a fraction of a second with
// the key derivation cheapened; one test, so that its summary line counts them all.
TEST(LockModelInProcess, EveryInvariantHolds) {
  const std::uint64_t before = cheap_derivations();
  explore_run(&make_in_process_driver, "lock model", 300, 0);
  // A definition of the derivation that did not come first would leave every sequence at the
  // real cost: the run would still pass, far over its budget.
  EXPECT_GT(cheap_derivations(), before);
}

// Through the exploration's host (explore_host.h), each restart a new process: a few sequences,
// each some seconds of the host's start-ups and memory scans.
TEST(LockModelHost, EveryInvariantHoldsAcrossRestarts) { explore_run(&make_host_driver, "lock model host", 16, 100); }

}  // namespace
}  // namespace brindlemar::explore

namespace brindlemar::explore {
namespace {

// The shortest sequences the model found for each fault, each in this process and, where the
// fault lies in what a new process loads, through the host.
struct Regression {
  const char* name;
  LockCommands steps;
};

void PrintTo(const Regression& regression, std::ostream* os) { *os << regression.name; }

class LockModelRegression : public ::testing::TestWithParam<Regression> {};

TEST_P(LockModelRegression, HoldsInProcess) { EXPECT_TRUE(sequence_holds(&make_in_process_driver, GetParam().steps)); }

const Regression kRegressions[] = {
    // The lock switched on where the passphrase is not proven brought the lock screen into
    // force with the set-up's window for recovery codes still open.
    {"SetUpCodesEndWhenTheLockIsSwitchedOn", {step::set_passphrase(), step::app_lock(true), step::recovery_codes()}},
    {"SetUpCodesEndWhenTheLockIsSwitchedOnAfterASetUpWithItOff",
     {step::app_lock(false), step::set_passphrase(), step::app_lock(true), step::recovery_codes()}},
    // The set-up's issue of codes at the lock screen outlived an attempt to unlock there: whoever
    // sat at the window after set-up got codes the owner never saw, after a wrong guess, after
    // a lockout, and with the lock off, whose set-up leaves the lock screen until the key loads.
    {"SetUpCodesEndAtAFailedUnlock", {step::set_passphrase(), step::unlock(false), step::recovery_codes()}},
    {"SetUpCodesEndAtALockout",
     {step::set_passphrase(), step::unlock(false), step::unlock(false), step::unlock(false), step::create_party(),
      step::unlock(true), step::recovery_codes()}},
    {"SetUpCodesEndAtAFailedUnlockWithTheLockOff",
     {step::app_lock(false), step::set_passphrase(), step::unlock(false), step::read_parties(), step::recovery_codes(),
      step::reset(step::Code::wrong, 0)}},
    // A lock with the lock off keeps the key; switching the lock on then left it loaded behind
    // the lock screen.
    {"SwitchingTheLockOnAfterALockWithItOffDropsTheKey",
     {step::set_passphrase(), step::unlock(true), step::app_lock(false), step::lock(), step::app_lock(true)}},
    // With the lock off, a process that could not read the stored key opened without asking and
    // showed the values' stored forms.
    {"LockOffWithTheKeyStoreRefusingAsksForThePassphrase",
     {step::set_passphrase(), step::unlock(true), step::create_party(), step::app_lock(false), step::key_store(true),
      step::restart(), step::read_parties()}},
    {"LockOffWithTheKeyNeverStoredAsksForThePassphrase",
     {step::set_passphrase(), step::key_store(true), step::unlock(true), step::create_party(), step::key_store(false),
      step::app_lock(false), step::restart(), step::read_parties(), step::unlock(true), step::read_parties()}},
    // Set-up with the lock off left no key and no lock screen: personal details could not be
    // saved and nothing asked for the passphrase that would let them.
    {"SetUpWithTheLockOffAsksForThePassphrase",
     {step::app_lock(false), step::set_passphrase(), step::create_party(), step::unlock(true), step::create_party(),
      step::read_parties()}},
    // A recovery reset that gave the first passphrase let the user in with the values entered
    // before it still in the clear, until some later unlock sealed them.
    {"ARecoveryResetSealsTheValuesEnteredBeforeAnyPassphrase",
     {step::create_party(), step::recovery_codes(), step::reset(step::Code::valid, 0), step::read_parties()}},
};

INSTANTIATE_TEST_SUITE_P(Faults, LockModelRegression, ::testing::ValuesIn(kRegressions),
                         [](const ::testing::TestParamInfo<Regression>& info) { return std::string(info.param.name); });

class LockModelHostRegression : public ::testing::TestWithParam<Regression> {};
TEST_P(LockModelHostRegression, HoldsThroughTheHost) {
  EXPECT_TRUE(sequence_holds(&make_host_driver, GetParam().steps));
}
// The unencrypted backup left its rows' decrypted values in the freed buffers of its tree and of
// its growing text; the scan of the locked host's memory found them.
const Regression kBackupMemory = {"TheUnencryptedBackupLeavesNoDecryptedValueBehindTheLock",
                                  {step::set_passphrase(), step::unlock(true), step::create_party(), step::restart(),
                                   step::unlock(true), step::unencrypted_backup(), step::lock()}};

// The revealed terms export left the values it printed in the freed buffers of its placeholder
// values, of the filled text as it grew and of the JSON tree and text.
const Regression kTermsMemory = {"ARevealedTermsExportLeavesNoDecryptedValueBehindTheLock",
                                 {step::set_passphrase(), step::unlock(true), step::create_party(), step::restart(),
                                  step::unlock(true), step::export_terms(true), step::lock()}};

// Found by a random host sequence: a recovery reset over values stored before any passphrase
// left them in the clear, so the unencrypted backup's read of them stayed in the locked host's
// memory with the database's pages.
const Regression kResetMemory = {"ARecoveryResetLeavesNoDecryptedValueBehindTheLock",
                                 {step::create_party(), step::recovery_codes(), step::reset(step::Code::valid, 0),
                                  step::unencrypted_backup()}};

// Found by the host's random sequences: a value entered before the passphrase was set, sealed at
// the first unlock and read back. The sealing pass wipes what it read; what SQLite itself held of
// the value while it was stored in the clear is not looked for in that process.
const Regression kSealedAtFirstUnlock = {"AValueSealedAtTheFirstUnlockAndReadLeavesNothingBehindTheLock",
                                         {step::create_party(), step::set_passphrase(), step::unlock(true),
                                          step::read_parties()}};

// What a user with a lot of data reads, each read followed by every document and backup and then
// the lock: before the programs cleared what they free, the reply of 600 parties left most of its
// values in the heap, a read of 5,000 trusts thousands, and the documents their laid-out lines.
const Regression kLargeTrust = {"ATrustOf600PartiesLeavesNothingBehindTheLock",
                                {step::set_passphrase(), step::unlock(true), step::create_party(),
                                 step::import_large(false), step::export_terms(true), step::export_terms(false),
                                 step::full_backup(), step::unencrypted_backup(), step::lock()}};
const Regression kManyTrusts = {
    "FiveThousandTrustsLeaveNothingBehindTheLock",
    {step::set_passphrase(), step::unlock(true), step::create_party(), step::import_large(true), step::full_backup(),
     step::change(true), step::import_backup(), step::lock(), step::unlock(true), step::read_parties(), step::lock()}};

INSTANTIATE_TEST_SUITE_P(Faults, LockModelHostRegression,
                         ::testing::Values(kRegressions[6], kRegressions[7], kBackupMemory, kTermsMemory, kResetMemory,
                                           kSealedAtFirstUnlock, kLargeTrust, kManyTrusts),
                         [](const ::testing::TestParamInfo<Regression>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brindlemar::explore
