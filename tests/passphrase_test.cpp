// Passphrase rules, the stored hash and the derived data key.
#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "crypto/crypto.h"
#include "crypto/hex.h"
#include "encryption/passphrase.h"

namespace brindlemar {
namespace {

constexpr const char* kLength = "Passphrase must be at least 8 characters";
constexpr const char* kNumber = "Passphrase must include at least one number";
constexpr const char* kSymbol = "Passphrase must include at least one symbol (!@#$%^&*...)";

TEST(PassphraseRules, FirstBrokenRuleInOrder) {
  struct Case {
    std::string_view passphrase;
    const char* message;  // null: passes
  };
  const Case cases[] = {
      {"abcdefg", kLength},         {"abc1!", kLength},  // the length rule comes first
      {"abcdefgh", kNumber},        {"abcdefg!", kNumber},
      {"abcdefg1", kSymbol},        {"abcdefg1 ", nullptr},  // a space is a symbol
      {"abcdefg1!", nullptr},       {"abcdéfg1", kSymbol},   // an accented letter is a letter
      {"пароль12", kSymbol},                                 // Cyrillic letters are letters
      {"密码密码1", kSymbol},                                // so are CJK ideographs (13 bytes)
      {"abcdef1Ⅻ", kSymbol},                                 // a letter number (Nl) is alphanumeric
      {"abcdef1½", kSymbol},                                 // so is an other number (No)
      {"abcdefg٣", kNumber},                                 // an Arabic-Indic digit is no ASCII digit...
      {"abcdef٣1", kSymbol},                                 // ...but it is alphanumeric
      {"abcdéf1", kSymbol},                                  // 7 characters, 8 bytes: passes the length rule
      {"abcdef1€", nullptr},                                 // a currency sign is a symbol
      {"abcdef1\xCC\x81", nullptr},                          // a lone combining mark is neither letter nor number
  };
  for (const Case& c : cases) {
    auto result = validate_passphrase(c.passphrase);
    if (c.message == nullptr) EXPECT_TRUE(result) << c.passphrase << ": " << (result ? "" : result.error());
    else {
      ASSERT_FALSE(result) << c.passphrase;
      EXPECT_EQ(result.error(), c.message) << c.passphrase;
    }
  }
}

TEST(PassphraseHash, FormAndVerification) {
  const std::string a = make_passphrase_hash("correct horse 1!");
  const std::string b = make_passphrase_hash("correct horse 1!");
  ASSERT_EQ(a.size(), 89u);
  EXPECT_EQ(a[44], ':');
  EXPECT_NE(a, b);  // fresh salt
  for (const std::string& stored : {a, b}) {
    auto parts = split_passphrase_hash(stored);
    ASSERT_TRUE(parts);
    EXPECT_EQ(base64_decode(parts->salt)->size(), 32u);
    EXPECT_TRUE(verify_passphrase_hash("correct horse 1!", parts->salt, parts->hash));
    EXPECT_FALSE(verify_passphrase_hash("correct horse 1?", parts->salt, parts->hash));
    EXPECT_FALSE(verify_passphrase_hash("Correct horse 1!", parts->salt, parts->hash));
  }
  const FieldKeyForm form_a = new_field_key_form().value(), form_b = new_field_key_form().value();
  EXPECT_NE(form_a.salt, form_b.salt);
  EXPECT_FALSE(derive_field_key("correct horse 1!", form_a)->same_as(*derive_field_key("correct horse 1!", form_b)));
}

TEST(PassphraseHash, HashAndKeyAreTheSpecifiedDerivations) {
  const std::string stored = make_passphrase_hash("pass word 9");
  const auto parts = split_passphrase_hash(stored).value();
  const auto salt = base64_decode(parts.salt).value();
  std::vector<std::uint8_t> hash(32), legacy_key(32), key(32);
  ASSERT_TRUE(pbkdf2_hmac_sha256("pass word 9", salt, 100000, hash));
  ASSERT_TRUE(pbkdf2_hmac_sha256("pass word 9", salt, 1000, legacy_key));
  EXPECT_EQ(parts.hash, base64_encode(hash));

  // Form 1: the hash's salt, 1,000 iterations.
  const FieldKeyForm legacy{kLegacyFieldKeyVersion, parts.salt};
  const DataKey derived_legacy = *derive_field_key("pass word 9", legacy);
  EXPECT_EQ(derived_legacy.hex().view(), hex_encode(legacy_key));
  EXPECT_TRUE(key_for_passphrase("pass word 9", stored, legacy)->same_as(derived_legacy));

  // Form 2: a salt of its own and the hash's 100,000 iterations.
  const FieldKeyForm current = new_field_key_form().value();
  EXPECT_EQ(current.version, 2u);
  EXPECT_EQ(base64_decode(current.salt)->size(), 32u);
  ASSERT_TRUE(pbkdf2_hmac_sha256("pass word 9", base64_decode(current.salt).value(), 100000, key));
  const DataKey derived = *derive_field_key("pass word 9", current);
  EXPECT_EQ(derived.hex().view(), hex_encode(key));
  EXPECT_TRUE(key_for_passphrase("pass word 9", stored, current)->same_as(derived));
  EXPECT_FALSE(key_for_passphrase("pass word 8", stored, current));

  EXPECT_FALSE(derive_field_key("pass word 9", FieldKeyForm{3, current.salt}));
}

TEST(PassphraseHash, MalformedStoredTexts) {
  const std::string good = make_passphrase_hash("abcdefg1!");
  const std::string salt = good.substr(0, 44), hash = good.substr(45);
  for (const std::string& bad : {salt + hash, salt + ":" + hash + ":", ":" + salt + ":" + hash, std::string()}) {
    EXPECT_FALSE(extract_salt(bad)) << bad;
    EXPECT_FALSE(key_for_passphrase("abcdefg1!", bad, FieldKeyForm{kLegacyFieldKeyVersion, salt})) << bad;
  }
  EXPECT_EQ(extract_salt(good), salt);
  // A hash text that is not strict base64 of the 32 bytes never verifies.
  std::string unpadded = hash;
  unpadded.pop_back();
  EXPECT_FALSE(verify_passphrase_hash("abcdefg1!", salt, unpadded));
  EXPECT_FALSE(verify_passphrase_hash("abcdefg1!", salt.substr(1), hash));
  EXPECT_FALSE(derive_field_key("abcdefg1!", FieldKeyForm{kFieldKeyVersion, "not base64"}));
}

}  // namespace
}  // namespace brindlemar
