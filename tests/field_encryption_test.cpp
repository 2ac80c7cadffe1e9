// The stored form of an encrypted personal value, the lenient wrappers, and a check of the
// format against an independent AES-GCM implementation.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "crypto/base64.h"
#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

// Checks the sealing of personal values at two levels. The explicit-key calls take the key as hex
// text and report failure as an empty result, while the lenient wrappers use a key held in
// process-wide state and fall back to the text they were given. The explicit-key tests need no
// setup, but the wrapper test depends on order: it runs first without a key, then loads one. The
// last test passes values both ways between this code and a Python script.
constexpr std::string_view kKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
// Differs from kKey only in its first byte, so a failure to open under it comes from the key's
// value and not from its form.
constexpr std::string_view kOtherKey = "ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// The loaded key outlives a single test, so it is cleared on both sides: before, so that a test
// starts without a key, and after, so that none leaks into whatever runs next in the process.
class FieldEncryption : public ::testing::Test {
 protected:
  void SetUp() override { reset_encryption_state(); }
  void TearDown() override { reset_encryption_state(); }
};

TEST_F(FieldEncryption, StoredFormIsNonceCiphertextTagInBase64) {
  for (std::string_view plain : {std::string_view(""), std::string_view("12 Elm St"), std::string_view("Zoë 👋")}) {
    auto sealed = encrypt_with_key(kKey, plain);
    ASSERT_TRUE(sealed);
    auto raw = base64_decode(*sealed);
    ASSERT_TRUE(raw);
    // 28 is the 12-byte nonce plus the 16-byte tag; the ciphertext is as long as the plaintext in
    // UTF-8 bytes, so "12 Elm St" gives 28 + 9 = 37.
    EXPECT_EQ(raw->size(), 28 + plain.size());
    EXPECT_TRUE(looks_encrypted(*sealed));
    EXPECT_EQ(decrypt_with_key(kKey, *sealed), plain);
  }
  // Even an empty value has a stored form: 28 bytes make ten base64 groups of four characters,
  // padding included.
  EXPECT_EQ(encrypt_with_key(kKey, "")->size(), 40u);
}

TEST_F(FieldEncryption, FreshNonceEveryTime) {
  auto a = encrypt_with_key(kKey, "555-0100");
  auto b = encrypt_with_key(kKey, "555-0100");
  ASSERT_TRUE(a && b);
  // Equal plaintexts must not give equal stored texts, and reusing a nonce under one key would
  // break AES-GCM.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(decrypt_with_key(kKey, *a), "555-0100");
  EXPECT_EQ(decrypt_with_key(kKey, *b), "555-0100");
}

TEST_F(FieldEncryption, KeyTextRules) {
  std::string upper(kKey);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto sealed = encrypt_with_key(kKey, "secret");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(decrypt_with_key(upper, *sealed), "secret");
  // In order: no key, an odd number of digits, 31 whole bytes, and the right length with
  // characters that are not hex.
  for (std::string_view bad : {std::string_view(""), kKey.substr(0, 63), kKey.substr(0, 62),
                               std::string_view("zz0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")}) {
    EXPECT_FALSE(encrypt_with_key(bad, "x")) << bad;
    EXPECT_FALSE(decrypt_with_key(bad, *sealed)) << bad;
  }
  // A well-formed but wrong key fails at the tag check, giving an empty result rather than
  // garbage.
  EXPECT_FALSE(decrypt_with_key(kOtherKey, *sealed));
}

TEST_F(FieldEncryption, LooksEncryptedNeedsStrictBase64OfAtLeast28Bytes) {
  const std::string b27 = base64_encode(std::string(27, 'a'));
  const std::string b28 = base64_encode(std::string(28, 'a'));
  EXPECT_FALSE(looks_encrypted(b27));
  EXPECT_TRUE(looks_encrypted(b28));
  // 28 leaves a remainder of 1 when divided by 3, so the encoding ends in "==" and the loop really
  // removes something.
  std::string unpadded = b28;
  while (unpadded.back() == '=') unpadded.pop_back();
  EXPECT_FALSE(looks_encrypted(unpadded));
  EXPECT_FALSE(looks_encrypted(b28.substr(0, 20) + "\n" + b28.substr(20)));
  EXPECT_FALSE(looks_encrypted("12 Elm Street, Springfield"));
}

TEST_F(FieldEncryption, LenientWrappersFollowTheLoadedKey) {
  // No key: stored as entered, read as stored.
  EXPECT_FALSE(has_encryption_key());
  EXPECT_EQ(encrypt_or_keep("12 Elm St"), "12 Elm St");
  // Unlike encrypt_or_keep, encrypt_field reports the missing key instead of handing the text
  // back.
  EXPECT_FALSE(encrypt_field("x"));

  set_encryption_key(*DataKey::from_hex(kKey));
  EXPECT_TRUE(has_encryption_key());
  const std::string sealed = encrypt_or_keep("12 Elm St");
  EXPECT_NE(sealed, "12 Elm St");
  EXPECT_EQ(decrypt_if_encrypted(sealed), "12 Elm St");
  EXPECT_EQ(decrypt_if_encrypted("plain text"), "plain text");
  // Base64 of 28+ bytes that is no value of ours, and a value under another key, come back as stored.
  const std::string lookalike = base64_encode(std::string(30, 'q'));
  EXPECT_EQ(decrypt_if_encrypted(lookalike), lookalike);
  const std::string foreign = *encrypt_with_key(kOtherKey, "other");
  EXPECT_EQ(decrypt_if_encrypted(foreign), foreign);
}

TEST_F(FieldEncryption, InvalidUtf8PlaintextDoesNotDecrypt) {
  // The length is passed explicitly, and sealing accepts any bytes. The key and tag are right on
  // the way back, so it is the UTF-8 check on the opened text that refuses.
  auto sealed = encrypt_with_key(kKey, std::string_view("\xff\xfe", 2));
  ASSERT_TRUE(sealed);
  EXPECT_FALSE(decrypt_with_key(kKey, *sealed));
}

// Python's `cryptography` package (a separate AES-GCM implementation) opens what we sealed, and
// we open what it sealed: the format is plain AES-256-GCM with the nonce in front.
TEST_F(FieldEncryption, IndependentImplementationAgrees) {
  const std::string ours = *encrypt_with_key(kKey, "Tax id 123-45-6789");
  testing::TempDir dir;
  const auto script = dir.path() / "gcm.py";
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // AESGCM expects the tag at the end of the ciphertext, so everything after the first 12 bytes
    // is passed as one piece. The second line printed is a value sealed with the fixed nonce 0 to
    // 11.
    std::fputs(
        "import base64, sys\n"
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "key = bytes.fromhex(sys.argv[1])\n"
        "raw = base64.b64decode(sys.argv[2], validate=True)\n"
        "print(AESGCM(key).decrypt(raw[:12], raw[12:], None).decode())\n"
        "nonce = bytes(range(12))\n"
        "print(base64.b64encode(nonce + AESGCM(key).encrypt(nonce, 'Zoë'.encode(), None)).decode())\n",
        f);
    std::fclose(f);
  }
  // The arguments go through the shell unquoted: hex and base64 hold no characters that would
  // split them, and the script's path must not either.
  const std::string command = "/usr/bin/python3 " + script.string() + " " + std::string(kKey) + " " + ours;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe)) output += buf;
  // A non-zero status covers a missing interpreter or package as well as a tag Python rejects, so
  // this test needs both installed.
  ASSERT_EQ(::pclose(pipe), 0) << output;
  const auto newline = output.find('\n');
  ASSERT_NE(newline, std::string::npos);
  EXPECT_EQ(output.substr(0, newline), "Tax id 123-45-6789");
  // The line end has to go, because strict base64 decoding refuses it.
  std::string theirs = output.substr(newline + 1);
  while (!theirs.empty() && theirs.back() == '\n') theirs.pop_back();
  EXPECT_EQ(decrypt_with_key(kKey, theirs), "Zoë");
}

}  // namespace
}  // namespace brindlemar
