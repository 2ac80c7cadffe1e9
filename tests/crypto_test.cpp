// Known answers for the primitives (RFC 7914 PBKDF2-HMAC-SHA-256, the published GCM
// AES-256 cases) and the strict base64 codec.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "crypto/crypto.h"
#include "crypto/hex.h"

namespace brindlemar {
namespace {

std::vector<std::uint8_t> hex(std::string_view text) { return hex_decode(text).value(); }

TEST(Pbkdf2, Rfc7914Vectors) {
  struct Case {
    std::string_view passphrase, salt;
    std::uint32_t iterations;
    std::string_view expected;
  };
  const Case cases[] = {
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e3"
       "0bd509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1"
       "d078478f62b397f33c8d"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out(64);
    ASSERT_TRUE(pbkdf2_hmac_sha256(c.passphrase, as_bytes(c.salt), c.iterations, out));
    EXPECT_EQ(hex_encode(out), c.expected) << c.passphrase;
  }
}

TEST(AesGcm, PublishedAes256Vectors) {
  struct Case {
    std::string_view key, nonce, plain, aad, sealed;  // sealed = ciphertext || tag
  };
  const std::string_view k = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
  const std::string_view p =
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de6"
      "57ba637b391aafd255";
  const Case cases[] = {
      // Test cases 13 to 16 of the published GCM vectors.
      {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "",
       "530f8afbc74536b9a963b4f1c4cb738b"},
      {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
       "00000000000000000000000000000000", "", "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
      {k, "cafebabefacedbaddecaf888", p, "",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a"
       "0abcc9f662898015adb094dac5d93471bdec1a502270e3cc6c"},
      {k, "cafebabefacedbaddecaf888", p.substr(0, 120), "feedfacedeadbeeffeedfacedeadbeefabaddad2",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a"
       "0abcc9f66276fc6ece0f4e1768cddf8853bb2d551b"},
  };
  for (const Case& c : cases) {
    AesKey key{};
    GcmNonce nonce{};
    ASSERT_TRUE(hex_decode_into(c.key, key));
    ASSERT_TRUE(hex_decode_into(c.nonce, nonce));
    const auto plain = hex(c.plain);
    const auto aad = hex(c.aad);
    auto sealed = aes256gcm_seal(key, nonce, plain, aad);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(hex_encode(*sealed), c.sealed);
    auto opened = aes256gcm_open(key, nonce, *sealed, aad);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, plain);
    // Any flipped bit, in the ciphertext, the tag or the associated data, is refused.
    auto tampered = *sealed;
    tampered.back() ^= 1;
    EXPECT_FALSE(aes256gcm_open(key, nonce, tampered, aad));
    if (!aad.empty()) {
      auto other_aad = aad;
      other_aad[0] ^= 1;
      EXPECT_FALSE(aes256gcm_open(key, nonce, *sealed, other_aad));
    }
  }
}

TEST(Base64, EncodesWithPadding) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, text] : cases) {
    EXPECT_EQ(base64_encode(plain), text);
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    EXPECT_EQ(base64_decoded_size(text), plain.size());
  }
}

TEST(Base64, DecodingIsStrict) {
  const std::string_view refused[] = {
      "Zg",                          // no padding
      "Zg=",                         // short padding
      "Zh==",                        // non-zero trailing bits
      "Zm9=",                        // non-zero trailing bits before one '='
      "Zg==Zg==",                    // padding before the end
      "Z===",                        // three '='
      "=Zg=",                        // padding first
      "Zm9v\n",                      // line break
      "Zm9v YmFy",                   // space
      " Zm9v",                       //
      "Zm9v-_8=",                    // URL-safe alphabet
      std::string_view{"Zm9\0", 4},  // NUL
      "Zm9vY",                       // length not a multiple of 4
  };
  for (std::string_view text : refused) {
    EXPECT_FALSE(base64_decode(text)) << text;
    EXPECT_FALSE(base64_decoded_size(text)) << text;
  }
}

// Over every text of one and two groups drawn from characters that end groups differently (data
// characters with and without trailing bits, the padding, one outside the alphabet), the decoder
// and the size check accept the same texts with the same length, and every text accepted is the
// canonical encoding of its bytes.
TEST(Base64, TheDecoderAndTheSizeWalkerAcceptTheSameTexts) {
  constexpr std::string_view kCharacters = "AQgw/=-";
  std::vector<std::string> texts;
  for (int n = 0; n < 7 * 7 * 7 * 7; ++n) {
    std::string group;
    for (int i = 0, rest = n; i < 4; ++i, rest /= 7) group.push_back(kCharacters[static_cast<std::size_t>(rest % 7)]);
    texts.push_back(group);
    texts.push_back("Zm9v" + group);
    texts.push_back(group + "Zm9v");
  }
  int accepted = 0;
  for (const std::string& text : texts) {
    const auto decoded = base64_decode(text);
    const auto size = base64_decoded_size(text);
    ASSERT_EQ(decoded.has_value(), size.has_value()) << text;
    if (!decoded) continue;
    ++accepted;
    EXPECT_EQ(decoded->size(), *size) << text;
    EXPECT_EQ(base64_encode(*decoded), text);
  }
  EXPECT_GT(accepted, 1000);
}

TEST(Hex, DecodesEitherCaseAndRefusesTheRest) {
  EXPECT_EQ(hex_decode("00ffAb"), (std::vector<std::uint8_t>{0x00, 0xff, 0xab}));
  EXPECT_FALSE(hex_decode("abc"));
  EXPECT_FALSE(hex_decode("zz"));
  EXPECT_EQ(hex_encode(std::vector<std::uint8_t>{0xde, 0xad, 0x0f}), "dead0f");
}

}  // namespace
}  // namespace brindlemar
