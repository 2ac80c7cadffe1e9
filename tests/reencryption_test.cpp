// The re-encryption pass on its own, for stored values that the commands cannot produce: values
// that are not text beside sealed ones, and a new key that cannot seal.
#include <gtest/gtest.h>

#include "db/statement.h"
#include "encryption/field_encryption.h"
#include "encryption/reencryption.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

constexpr std::string_view kOldKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr std::string_view kNewKey = "f0e0d0c0b0a090807060504030201000f0e0d0c0b0a090807060504030201000";

// One beneficiary row mixes two sealed values with a blob and with malformed text. The pass has to
// move the sealed pair to the new key and carry the other two through untouched, instead of
// failing or skipping the whole row.
TEST(Reencryption, AValueThatIsNotTextDoesNotHoldBackTheRestOfItsRow) {
  testing::TestApp app;
  auto guard = app.db().lock();
  sqlite3* conn = guard->conn();
  const std::string email = *encrypt_with_key(kOldKey, "b@example.org");
  const std::string phone = *encrypt_with_key(kOldKey, "555-0100");
  ASSERT_TRUE(execute_batch(
      conn, "INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('t1', 'T', 'x', 'x', 'x')"));
  // X'00ff' is stored as a blob. The cast gives city the text storage class over bytes that are
  // not UTF-8: c3 opens a two-byte sequence, but 28 cannot continue one.
  ASSERT_TRUE(execute_sql(conn,
                          "INSERT INTO beneficiaries (id, trust_id, name, email, phone, address, city) "
                          "VALUES ('b1', 't1', 'B', ?, ?, X'00ff', CAST(X'c328' AS TEXT))",
                          {email, phone}));
  const DataKey old_key = *DataKey::from_hex(kOldKey);
  const auto count = reencrypt_pii_fields(conn, &old_key, *DataKey::from_hex(kNewKey));
  ASSERT_TRUE(count) << count.error();
  // Four columns hold awkward or sealed values, yet only email and phone count as values, and both
  // sit in one row.
  EXPECT_EQ(count->values, 2u);
  EXPECT_EQ(count->rows, 1u);
  // hex() returns the stored bytes as plain ASCII, so address and city can be compared without
  // decoding them as text.
  const auto row = testing::query_rows(conn, "SELECT email, phone, hex(address), hex(city) FROM beneficiaries")[0];
  EXPECT_EQ(decrypt_with_key(kNewKey, *row[0]), "b@example.org");
  EXPECT_EQ(decrypt_with_key(kNewKey, *row[1]), "555-0100");
  EXPECT_EQ(row[2], "00FF");
  EXPECT_EQ(row[3], "C328");
}

}  // namespace
}  // namespace brindlemar
