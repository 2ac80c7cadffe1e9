// The data key's holder: its text forms and that no holder it leaves behind keeps the key.
#include <gtest/gtest.h>

#include <string>

#include "encryption/data_key.h"

namespace brindlemar {
namespace {

constexpr const char* kKeyText = "000102030405060708090a0b0c0d0e0f101112131415161718191A1B1C1D1E1F";

TEST(DataKey, ReadsOnlyExactlySixtyFourHexDigits) {
  const auto key = DataKey::from_hex(kKeyText);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->bytes()[0], 0x00);
  EXPECT_EQ(key->bytes()[31], 0x1f);
  EXPECT_EQ(key->hex().view(), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const std::string refused[] = {"", std::string(63, 'a'), std::string(65, 'a'), std::string(62, 'a') + "g0",
                                 std::string(64, ' ')};
  for (const std::string& text : refused) EXPECT_FALSE(DataKey::from_hex(text)) << text;
}

TEST(DataKey, AHolderMovedFromKeepsNothingOfTheKey) {
  auto key = *DataKey::from_hex(kKeyText);
  DataKey moved(std::move(key));
  const DataKey zero;
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from holder is what is checked.
  EXPECT_TRUE(key.same_as(zero));
  DataKey assigned;
  assigned = std::move(moved);
  // NOLINTNEXTLINE(bugprone-use-after-move)
  EXPECT_TRUE(moved.same_as(zero));
  EXPECT_TRUE(assigned.same_as(*DataKey::from_hex(kKeyText)));
  EXPECT_FALSE(assigned.same_as(zero));
}

}  // namespace
}  // namespace brindlemar
