// Recovery codes: their form and alphabet, the normal form their digest is taken of, and their
// life through `get_recovery_codes`, `verify_recovery_code` and `reset_passphrase_with_recovery`.
#include <gtest/gtest.h>

#include <set>

#include "crypto/crypto.h"
#include "crypto/hex.h"
#include "db/statement.h"
#include "encryption/encryption_state.h"
#include "encryption/recovery_codes.h"
#include "services/security_service/security_service.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;
using testing::TestApp;

constexpr const char* kCodesPassphrase = "correct horse 1!";
constexpr const char* kResetPassphrase = "battery staple 2?";

bool verifies(TestApp& app, std::string_view code) { return app.ok("verify_recovery_code", {{"code", code}}) == true; }

json reset(const json& code, std::string_view passphrase = kResetPassphrase) {
  return {{"recoveryCode", code}, {"newPassphrase", passphrase}};
}

// The first set-up as the page runs it: passphrase, the codes it shows once, then the unlock.
json set_up(TestApp& app) {
  app.ok("get_lock_state");
  app.ok("set_passphrase", {{"passphrase", kCodesPassphrase}});
  json codes = app.ok("get_recovery_codes");
  EXPECT_EQ(app.ok("unlock_app", {{"passphrase", kCodesPassphrase}})["success"], true);
  return codes;
}

TEST(RecoveryCodes, FormAndAlphabet) {
  const std::string alphabet(kRecoveryCodeAlphabet);
  EXPECT_EQ(alphabet.size(), 32u);
  for (char excluded : std::string("IO01")) EXPECT_EQ(alphabet.find(excluded), std::string::npos) << excluded;

  std::set<char> seen;
  std::set<std::string> distinct;
  for (int set = 0; set < 100; ++set) {
    const auto codes = generate_recovery_codes();
    ASSERT_TRUE(codes);
    ASSERT_EQ(codes->size(), 8u);
    for (const auto& [code, digest] : *codes) {
      ASSERT_EQ(code.size(), 14u) << code;
      EXPECT_EQ(code[4], '-') << code;
      EXPECT_EQ(code[9], '-') << code;
      for (std::size_t i = 0; i < code.size(); ++i)
        if (i != 4 && i != 9) {
          EXPECT_NE(alphabet.find(code[i]), std::string::npos) << code;
          seen.insert(code[i]);
        }
      // The digest is SHA-256 of the code without its hyphens, in lower-case hex.
      EXPECT_EQ(digest, hex_encode(sha256(as_bytes(strip_hyphens(code)))));
      EXPECT_EQ(digest, hash_recovery_code(code));
      distinct.insert(code);
    }
  }
  // 9,600 characters drawn: every alphabet entry turns up, and no code repeats.
  EXPECT_EQ(seen.size(), 32u);
  EXPECT_EQ(distinct.size(), 800u);
}

TEST(RecoveryCodes, NormalForm) {
  struct Case {
    const char* input;
    const char* normal;
  };
  const Case cases[] = {
      {"ABCD-EFGH-JKMN", "ABCDEFGHJKMN"},
      {" abcd-efgh-jkmn ", "ABCDEFGHJKMN"},
      {"abcdefghjkmn", "ABCDEFGHJKMN"},
      {"ab-cdef-ghj-kmn-", "ABCDEFGHJKMN"},  // hyphens anywhere
      {"\t\n abcd-efgh-jkmn\r\n", "ABCDEFGHJKMN"},
      {"\u00a0abcd-efgh-jkmn\u3000", "ABCDEFGHJKMN"},              // no-break and ideographic space
      {"\u2003\u2028abcd-efgh-jkmn\u0085\u202f", "ABCDEFGHJKMN"},  // em space, line separator, NEL
      {"abcd efgh-jkmn", "ABCD EFGHJKMN"},                         // white space inside stays
      {"abcd\u00a0efgh", "ABCD\u00a0EFGH"},
      {"\u200babcd-efgh-jkmn", "\u200bABCDEFGHJKMN"},  // zero-width space is no white space
      {"straße", "STRASSE"},                           // full case mapping
      {"ǆ", "Ǆ"},
      {"istanbul", "ISTANBUL"},  // no language's special rules
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_recovery_code(c.input), c.normal) << c.input;
}

TEST(RecoveryCodes, VerifyingUsesNothingUpAndNormalises) {
  TestApp app;
  const json codes = set_up(app);
  ASSERT_EQ(codes.size(), 8u);
  for (const json& code : codes) {
    EXPECT_TRUE(verifies(app, code.get<std::string>()));
    EXPECT_TRUE(verifies(app, code.get<std::string>()));  // as often as asked
  }
  std::string lower = codes[0];
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::string bare = strip_hyphens(lower);
  struct Case {
    std::string input;
    bool valid;
  };
  const Case cases[] = {
      {" " + lower + " ", true},
      {bare, true},
      {"\u00a0\u2003" + lower + "\u3000\n", true},
      {bare.substr(0, 3) + "-" + bare.substr(3), true},
      {bare.substr(0, 6) + " " + bare.substr(6), false},  // a blank inside
      {bare.substr(0, 11), false},
      {bare + "X", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(verifies(app, c.input), c.valid) << c.input;
  EXPECT_EQ(app.query_rows("SELECT COUNT(*) FROM recovery_codes WHERE consumed = 0")[0][0], "8");
}

TEST(RecoveryCodes, AResetUsesExactlyOneCodeOnce) {
  TestApp app;
  const json codes = set_up(app);
  app.ok("lock_app");
  // A rule message leaves the code usable.
  EXPECT_EQ(app.error("reset_passphrase_with_recovery", reset(codes[2], "short1!")),
            "Passphrase must be at least 8 characters");
  EXPECT_TRUE(verifies(app, codes[2].get<std::string>()));

  EXPECT_EQ(app.ok("reset_passphrase_with_recovery", reset(" " + codes[2].get<std::string>() + " ")),
            "Passphrase reset successfully");
  EXPECT_EQ(app.query_rows("SELECT COUNT(*) FROM recovery_codes WHERE consumed = 1")[0][0], "1");
  EXPECT_FALSE(verifies(app, codes[2].get<std::string>()));
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (i != 2) {
      EXPECT_TRUE(verifies(app, codes[i].get<std::string>())) << i;
    }
  EXPECT_EQ(app.error("reset_passphrase_with_recovery", reset(codes[2], "another pass 3!")), kInvalidRecoveryCodeText);
  EXPECT_EQ(app.error("reset_passphrase_with_recovery", reset("AAAA-AAAA-AAAA")), kInvalidRecoveryCodeText);

  // The page goes on as after an unlock; a new process unlocks with the new passphrase only.
  EXPECT_EQ(app.ok("check_lock_status"), false);
  EXPECT_EQ(app.query_rows("SELECT value FROM settings WHERE key = 'app_locked'")[0][0], "false");
  reset_encryption_state();
  app.ok("get_lock_state");
  EXPECT_EQ(app.ok("unlock_app", {{"passphrase", kCodesPassphrase}})["success"], false);
  EXPECT_EQ(app.ok("unlock_app", {{"passphrase", kResetPassphrase}})["success"], true);
}

TEST(RecoveryCodes, ANewSetReplacesTheOldOne) {
  TestApp app;
  const json first = set_up(app);
  const json second = app.ok("get_recovery_codes");
  for (const json& code : first) EXPECT_FALSE(verifies(app, code.get<std::string>()));
  for (const json& code : second) EXPECT_TRUE(verifies(app, code.get<std::string>()));
  EXPECT_EQ(app.error("reset_passphrase_with_recovery", reset(first[0])), kInvalidRecoveryCodeText);
  EXPECT_EQ(app.query_rows("SELECT COUNT(*) FROM recovery_codes")[0][0], "8");
}

TEST(RecoveryCodes, AFailedNewSetKeepsTheOldOne) {
  TestApp app;
  const json codes = set_up(app);
  // The sixth insert fails, after the delete and five inserts.
  app.exec(
      "CREATE TRIGGER fault BEFORE INSERT ON recovery_codes WHEN (SELECT COUNT(*) FROM recovery_codes) = 5 "
      "BEGIN SELECT RAISE(ABORT, 'injected fault'); END");
  EXPECT_EQ(app.error("get_recovery_codes"), "injected fault");
  for (const json& code : codes) EXPECT_TRUE(verifies(app, code.get<std::string>()));
  EXPECT_EQ(app.query_rows("SELECT COUNT(*) FROM recovery_codes")[0][0], "8");
}

TEST(RecoveryCodes, NoNewSetAtTheLockScreenOnceCodesExist) {
  TestApp app;
  // The set-up that stored the passphrase asks for its codes at the lock screen, once.
  app.ok("get_lock_state");
  app.ok("set_passphrase", {{"passphrase", kCodesPassphrase}});
  const json codes = app.ok("get_recovery_codes");
  ASSERT_EQ(codes.size(), 8u);
  EXPECT_EQ(app.error("get_recovery_codes"), kRecoveryCodesWhileLockedText);
  EXPECT_TRUE(verifies(app, codes[0].get<std::string>()));

  // A fresh process at the lock screen, and one after locking: refused, the codes unchanged.
  reset_encryption_state();
  app.ok("get_lock_state");
  EXPECT_EQ(app.error("get_recovery_codes"), kRecoveryCodesWhileLockedText);
  EXPECT_TRUE(verifies(app, codes[0].get<std::string>()));
  ASSERT_EQ(app.ok("unlock_app", {{"passphrase", kCodesPassphrase}})["success"], true);
  const json after_unlock = app.ok("get_recovery_codes");
  app.ok("lock_app");
  EXPECT_EQ(app.error("get_recovery_codes"), kRecoveryCodesWhileLockedText);
  EXPECT_TRUE(verifies(app, after_unlock[0].get<std::string>()));

  // A recovery reset proves the new passphrase: new codes may follow at once.
  EXPECT_EQ(app.ok("reset_passphrase_with_recovery", reset(after_unlock[0])), "Passphrase reset successfully");
  EXPECT_EQ(app.ok("get_recovery_codes").size(), 8u);

  // With the app lock off there is no lock screen.
  app.ok("set_app_lock_enabled", {{"enabled", false}});
  reset_encryption_state();
  app.ok("get_lock_state");
  EXPECT_EQ(app.ok("get_recovery_codes").size(), 8u);
}

// Codes that were never made cannot be minted by a later process at the lock screen: they would
// let whoever sits there reset the passphrase.
TEST(RecoveryCodes, ALaterProcessAtTheLockScreenGetsNoFirstSet) {
  TestApp app;
  app.ok("get_lock_state");
  app.ok("set_passphrase", {{"passphrase", kCodesPassphrase}});
  reset_encryption_state();
  app.ok("get_lock_state");
  EXPECT_EQ(app.error("get_recovery_codes"), kRecoveryCodesWhileLockedText);
  EXPECT_EQ(app.error("reset_passphrase_with_recovery", reset("AAAA-AAAA-AAAA")), kInvalidRecoveryCodeText);
  ASSERT_EQ(app.ok("unlock_app", {{"passphrase", kCodesPassphrase}})["success"], true);
  EXPECT_EQ(app.ok("get_recovery_codes").size(), 8u);
}

TEST(RecoveryCodes, ArgumentsAreDecodedBeforeTheBodyRuns) {
  TestApp app;
  const json codes = set_up(app);
  EXPECT_NE(app.error("reset_passphrase_with_recovery", {{"newPassphrase", kResetPassphrase}}).find("recoveryCode"),
            std::string::npos);
  EXPECT_NE(app.error("verify_recovery_code", {{"code", 12}}).find("code"), std::string::npos);
  EXPECT_TRUE(verifies(app, codes[0].get<std::string>()));
  // Members of the payload are ignored where no argument is read.
  EXPECT_EQ(app.ok("get_recovery_codes", {{"anything", 1}}).size(), 8u);
}

}  // namespace
}  // namespace brindlemar
