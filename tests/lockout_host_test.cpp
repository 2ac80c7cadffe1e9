// The failed-attempt lockout while the database cannot be written, through the host: a file-size
// limit, a read-only database file and another program holding the write lock. No passphrase is
// let in while its failure could not be recorded, the lockout counted in the process holds, and
// once the folder can be written again the right passphrase unlocks.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/file_changes.h"
#include "services/security_service/security_service.h"
#include "support/host_process.h"
#include "support/ordinary_user.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kRight = "correct horse 1!";

std::string prefix_of(const char* text) { return std::string(text).substr(0, std::string(text).find('{')); }

class LockoutUnstored : public ::testing::Test {
 public:
  void SetUp() override {
    testing::HostProcess host(data());
    ASSERT_EQ(testing::first_unlock(host, kRight), testing::unlock_reply(true, 0));
    ASSERT_FALSE(HasFailure()) << "the passphrase was set";
    // The folder is left unlocked, so the right passphrase has no row of its own to change.
  }
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path data() const { return dir_.data(); }
  std::filesystem::path db_file() const { return dir_.db_file(); }

  // Five wrong guesses and then the right passphrase, in one host. The first `counted` guesses
  // answer `first_refusal`; the rest of the guesses, and the right passphrase, find the lockout.
  void expect_no_guess_gets_in(testing::HostProcess& host, const char* first_refusal, bool counted) {
    host.value("get_lock_state");
    for (int guess = 1; guess <= 5; ++guess) {
      SCOPED_TRACE("guess " + std::to_string(guess));
      const json reply = host.request("unlock_app", {{"passphrase", "wrong guess " + std::to_string(guess) + "!"}});
      if (!counted || guess <= 3) {
        ASSERT_EQ(reply["ok"], false) << reply;
        EXPECT_THAT(reply["error"].get<std::string>(), StartsWith(prefix_of(first_refusal)));
      } else {
        ASSERT_EQ(reply["ok"], true) << reply;
        EXPECT_EQ(reply["value"]["success"], false);
        EXPECT_EQ(reply["value"]["failed_attempts"], 3);
        EXPECT_GE(reply["value"]["lockout_seconds"].get<int>(), 295) << reply;
      }
    }
    const json right = host.request("unlock_app", {{"passphrase", kRight}});
    EXPECT_NE(right["ok"] == true && right["value"]["success"] == true, true) << right;
    if (counted) {
      EXPECT_EQ(right["value"], testing::unlock_reply(false, 3, right["value"]["lockout_seconds"])) << right;
      EXPECT_TRUE(host.value("get_lock_state")["lockout_until"].is_number_unsigned());
      // The change is no way round it either.
      EXPECT_THAT(
          host.request("change_passphrase", {{"currentPassphrase", kRight}, {"newPassphrase", "other one 2!"}}).dump(),
          HasSubstr("The app is locked"));
    }
    EXPECT_EQ(host.value("check_lock_status"), true);
    EXPECT_EQ(host.request("get_trusts")["error"], "The app is locked");
  }

  // Once the folder can be written again, a new process lets the right passphrase in: nothing
  // that could not be stored was kept on disk.
  void expect_right_passphrase_unlocks_after() {
    testing::HostProcess host(data());
    EXPECT_EQ(testing::unlock(host, kRight), testing::unlock_reply(true, 0));
  }

  testing::HostFolder dir_;
};

// A condition under which the database cannot be written, made before the host starts and
// lifted after it ends.
struct Unwritable {
  const char* name;
  std::function<void(LockoutUnstored&)> make;
  std::function<void(LockoutUnstored&)> lift;
  testing::HostLimits limits;
  const char* refusal;  // the text of the first guesses
  bool counted;         // whether those guesses count towards the lockout (they were compared)
};

void PrintTo(const Unwritable& condition, std::ostream* os) { *os << condition.name; }

class LockoutWhileUnwritable : public LockoutUnstored, public ::testing::WithParamInterface<Unwritable> {
 public:
  std::unique_ptr<testing::RawFile> other_program;
};

const std::optional<uid_t> kOrdinaryUser =
    ::geteuid() == 0 ? std::optional<uid_t>(testing::kNobody) : std::optional<uid_t>();

const Unwritable kUnwritable[] = {
    {"FileSizeLimit",
     [](LockoutUnstored&) {},
     [](LockoutUnstored&) {},
     {.file_size_bytes = 1024, .user = {}},
     kAttemptNotStoredText,
     true},
    {"ReadOnlyDatabaseFile",
     [](LockoutUnstored& t) {
       testing::hand_to_ordinary_user(t.dir());
       ASSERT_EQ(::chmod(t.db_file().c_str(), 0444), 0);
     },
     [](LockoutUnstored& t) { ASSERT_EQ(::chmod(t.db_file().c_str(), 0644), 0); },
     {.file_size_bytes = {}, .user = kOrdinaryUser},
     kAttemptNotStoredText,
     true},
    // Each guess waits for the other program's lock as long as any write does (five seconds).
    {"AnotherProgramsWriteLock",
     [](LockoutUnstored& t) {
       auto& self = static_cast<LockoutWhileUnwritable&>(t);
       self.other_program = std::make_unique<testing::RawFile>(t.db_file());
       self.other_program->exec("BEGIN IMMEDIATE");
     },
     [](LockoutUnstored& t) { static_cast<LockoutWhileUnwritable&>(t).other_program.reset(); },
     {},
     kAttemptNotCheckedText,
     false},
};

TEST_P(LockoutWhileUnwritable, NoGuessGetsInAndTheLockoutHolds) {
  const Unwritable& condition = GetParam();
  condition.make(*this);
  {
    testing::HostProcess host(data(), condition.limits);
    expect_no_guess_gets_in(host, condition.refusal, condition.counted);
  }
  condition.lift(*this);
  expect_right_passphrase_unlocks_after();
}

INSTANTIATE_TEST_SUITE_P(Conditions, LockoutWhileUnwritable, ::testing::ValuesIn(kUnwritable),
                         [](const auto& info) { return std::string(info.param.name); });

// A lock whose mark cannot be stored (a full disk at its first change, another program's write
// lock past the busy timeout) still locks the process, and its answer says so: the page leaves
// the data screen only on a success. Nothing of the trusts is served until the passphrase is given.
TEST_F(LockoutUnstored, ALockWhoseMarkCannotBeStoredLocksAndAnswersSo) {
  struct Case {
    const char* name;
    testing::HostLimits limits;
    bool other_program;
  };
  const Case cases[] = {
      // The replies of the lock-state read and the unlock come first; the lock's first change fails.
      {"full disk", {.variables = {{kFileChangeFromReplyVariable, "2"}, {kFileChangeFaultVariable, "fail:1"}}}, false},
      {"another program's write lock", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      testing::HostProcess host(data(), c.limits);
      ASSERT_EQ(testing::unlock(host, kRight), testing::unlock_reply(true, 0));
      ASSERT_TRUE(host.value("get_trusts").is_array());
      std::unique_ptr<testing::RawFile> other_program;
      if (c.other_program) {
        other_program = std::make_unique<testing::RawFile>(db_file());
        other_program->exec("BEGIN IMMEDIATE");
      }
      json locked = host.request("lock_app");
      locked.erase("id");
      EXPECT_EQ(locked, (json{{"ok", true}, {"value", nullptr}}));
      EXPECT_EQ(host.value("check_lock_status"), true);
      EXPECT_EQ(host.request("get_trusts")["error"], "The app is locked");
      other_program.reset();
      EXPECT_EQ(host.value("unlock_app", {{"passphrase", kRight}}), testing::unlock_reply(true, 0));
      EXPECT_TRUE(host.value("get_trusts").is_array());
    }
    testing::HostProcess host(data());
    EXPECT_EQ(host.value("get_lock_state")["is_locked"], true);
  }
}

// Whether a thread of `pid` sleeps in the kernel (SQLite's busy handler waiting for a write lock
// sleeps between its tries), looked at until `bound` has passed.
bool waits_in_a_sleep(pid_t pid, std::chrono::milliseconds bound) {
  constexpr const char* kSleeps[] = {"35 ", "230 "};  // nanosleep, clock_nanosleep
  const auto end = std::chrono::steady_clock::now() + bound;
  do {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      const std::string call = testing::read_file_bytes(task.path() / "syscall");
      for (const char* sleep : kSleeps)
        if (call.starts_with(sleep)) return true;
    }
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// Two hosts on one database (a hard link in a second data folder) share the lockout: each counts
// after the failures the other stored, and a guess that waited for the write lock while the other
// started the lockout finds it there. Three guesses in all are compared, never more.
TEST(LockoutTwoHosts, TwoHostsOnOneFileCheckAtMostTheAllowedGuesses) {
  testing::HostFolder folder;
  {
    testing::HostProcess host(folder.data());
    ASSERT_EQ(testing::first_unlock(host, kRight), testing::unlock_reply(true, 0));
  }
  const std::filesystem::path second = folder.path() / "second";
  std::filesystem::create_directories(second);
  std::filesystem::create_hard_link(folder.db_file(), second / "brindlemar.db");
  auto guess = [](testing::HostProcess& host, int n) {
    return host.value("unlock_app", {{"passphrase", "wrong guess " + std::to_string(n) + "!"}});
  };
  {
    testing::HostProcess a(folder.data());
    testing::HostProcess b(second);
    a.value("get_lock_state");
    b.value("get_lock_state");
    EXPECT_EQ(guess(a, 1), testing::unlock_reply(false, 1));
    EXPECT_EQ(guess(b, 2), testing::unlock_reply(false, 2));
    const json third = guess(a, 3);
    EXPECT_EQ(third, testing::unlock_reply(false, 3, third["lockout_seconds"]));
    EXPECT_TRUE(third["lockout_seconds"].is_number_unsigned()) << third;
    for (testing::HostProcess* host : {&b, &a}) {
      const json right = host->value("unlock_app", {{"passphrase", kRight}});
      EXPECT_EQ(right, testing::unlock_reply(false, 3, right["lockout_seconds"]));
      EXPECT_TRUE(right["lockout_seconds"].is_number_unsigned()) << right;
    }
  }

  // A new pair for each, the lockout over: two failures stored, then the right passphrase (an
  // unlock, or the current one of a change from an open page) waits for the write lock while
  // another program stores the third failure and its lockout. It finds the lockout.
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change ? "change_passphrase" : "unlock_app");
    {
      testing::RawFile file(folder.db_file());
      file.exec("DELETE FROM settings WHERE key IN ('failed_attempts', 'lockout_until')");
    }
    const auto hash_before = [&] {
      testing::RawFile file(folder.db_file());
      return testing::query_value(file.conn(), "SELECT value FROM settings WHERE key = 'passphrase_hash'");
    }();
    testing::HostProcess a(folder.data());
    testing::HostProcess b(second);
    a.value("get_lock_state");
    b.value("get_lock_state");
    if (change) ASSERT_EQ(b.value("unlock_app", {{"passphrase", kRight}}), testing::unlock_reply(true, 0));
    EXPECT_EQ(guess(a, 4), testing::unlock_reply(false, 1));
    EXPECT_EQ(guess(a, 5), testing::unlock_reply(false, 2));
    testing::RawFile other(folder.db_file());
    other.exec("BEGIN IMMEDIATE");
    if (change) b.send("change_passphrase", {{"currentPassphrase", kRight}, {"newPassphrase", "changed pass 9!"}});
    else b.send("unlock_app", {{"passphrase", kRight}});
    ASSERT_TRUE(waits_in_a_sleep(b.pid(), std::chrono::seconds(4))) << "the attempt waits for the write lock";
    const std::uint64_t until = static_cast<std::uint64_t>(::time(nullptr)) + 300;
    other.exec(
        "UPDATE settings SET value = '3' WHERE key = 'failed_attempts'; INSERT OR REPLACE INTO settings "
        "(key, value) VALUES ('lockout_until', '" +
        std::to_string(until) + "'); COMMIT");
    const std::optional<std::string> line = b.read_line();
    ASSERT_TRUE(line);
    const json reply = json::parse(*line);
    if (change) {
      EXPECT_EQ(reply.value("error", std::string()), "Too many failed attempts. Try again in 5 minutes.") << reply;
    } else {
      EXPECT_EQ(reply["value"], testing::unlock_reply(false, 3, reply["value"]["lockout_seconds"])) << reply;
      EXPECT_EQ(b.value("check_lock_status"), true);
    }
    testing::RawFile file(folder.db_file());
    EXPECT_EQ(testing::query_value(file.conn(), "SELECT value FROM settings WHERE key = 'passphrase_hash'"),
              hash_before);
  }
}

}  // namespace
}  // namespace brindlemar
