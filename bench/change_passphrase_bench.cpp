// Case "change_passphrase": `change_passphrase` through the bridge on a database of 1,000
// trusts with ten parties each, every personal field and tax identifier encrypted, against a
// baseline in the same run: the same values decrypted and re-encrypted with the same cipher and
// written back with plain SQLite calls in one transaction on a copy of the database (same
// connection settings; each statement prepared once), plus two bare 100,000-iteration PBKDF2
// derivations. Each side goes back and forth between two keys, so every run re-encrypts every
// value; after each run a sealed party field and a tax identifier must open under the new key.
#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_cases.h"
#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "encryption/pii_fields.h"
#include "lib/bridge.h"
#include "lib/setup.h"

namespace brindlemar::bench {
namespace {

// Sixteen characters long; bare_pbkdf2 passes that length as a literal, so the two must change
// together.
constexpr const char* kFirst = "correct horse 1!";
constexpr const char* kSecond = "battery staple 2?";
// Also feeds the expected row count of the baseline. It must stay above 7, because sample_opens
// looks up trust 7.
constexpr int kPassphraseChangeTrusts = 1000;
// Ten parties a trust, by table (the grantor's version row comes with the grantor).
constexpr std::pair<std::string_view, int> kParties[] = {
    {"beneficiaries", 3},   {"trustees", 2},         {"grantors", 1},
    {"representatives", 1}, {"trust_protectors", 1}, {"assets", 2},
};

// Accepts the success codes of opening and preparing (OK) as well as of stepping (DONE, ROW), so
// one helper serves them all. The message comes from the connection's last error, so call it
// straight after the call it judges.
void must(int rc, sqlite3* conn, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(conn));
}

void insert(sqlite3* conn, const std::string& sql, const std::vector<std::string>& values) {
  sqlite3_stmt* stmt = nullptr;
  must(sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr), conn, sql.c_str());
  // SQLite numbers parameters from 1, hence the i + 1. The values must follow the order of the
  // question marks, and a length of -1 reads each one up to its terminating zero.
  for (std::size_t i = 0; i < values.size(); ++i)
    sqlite3_bind_text(stmt, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
  must(sqlite3_step(stmt), conn, sql.c_str());
  sqlite3_finalize(stmt);
}

// The trusts and their parties, each personal value sealed under the loaded key.
void populate(sqlite3* conn) {
  // One transaction holds all 12,000 inserts (1,000 trusts, 10,000 parties, 1,000 grantor
  // versions); otherwise each would be committed on its own.
  exec_sql(conn, "BEGIN");
  for (int t = 0; t < kPassphraseChangeTrusts; ++t) {
    const std::string trust = "trust-" + std::to_string(t);
    // Trust 7 gets "12-3457", the value sample_opens expects. The encryption result is
    // dereferenced directly, so a key must be loaded before this function is called.
    const nlohmann::json settings = {{"auto_regenerate", true},
                                     {"tax_id", *encrypt_field("12-345" + std::to_string(t))}};
    insert(conn,
           "INSERT INTO trusts (id, name, type, created_at, updated_at, trust_settings) VALUES (?, ?, 'living', "
           "'2024-01-01', '2024-01-01', ?)",
           {trust, "Trust " + std::to_string(t), settings.dump()});
    for (const auto& [table, count] : kParties) {
      // Dereferenced without a test: each table named in kParties must have an entry in the list
      // of personal fields.
      const PiiTable& pii = *pii_fields_for_table(table);
      for (int p = 0; p < count; ++p) {
        const std::string id = std::string(table) + "-" + std::to_string(t) + "-" + std::to_string(p);
        std::string sql = "INSERT INTO " + std::string(table) + " (id, trust_id, name";
        std::string marks = "?, ?, ?";
        std::vector<std::string> values = {id, trust, "Party " + id};
        if (table == "assets") {
          sql += ", type";
          marks += ", ?";
          values.push_back("bank_account");
        }
        for (std::string_view column : pii.columns) {
          sql += ", " + std::string(column);
          marks += ", ?";
          // The plain text names its own column and row, such as "<column> of beneficiaries-7-1",
          // so a check can rebuild the expected value without keeping a list.
          values.push_back(*encrypt_field(std::string(column) + " of " + id));
        }
        insert(conn, sql + ") VALUES (" + marks + ")", values);
        if (table == "grantors") {
          std::string version_sql = "INSERT INTO grantor_versions (id, grantor_id, version, name";
          std::vector<std::string> version_values = {"v-" + id, id, "1", "Party " + id};
          for (std::size_t c = 0; c < pii.columns.size(); ++c) {
            version_sql += ", " + std::string(pii.columns[c]);
            // The first three values are id, trust and name, so the sealed columns start at index
            // 3. This holds for grantors because only assets add a type before them. The version
            // row reuses the same sealed text.
            version_values.push_back(values[3 + c]);
          }
          // Ten marks are the four fixed columns plus six sealed ones. If the number of personal
          // columns of a grantor changes, the marks must change with it or the statement will not
          // prepare.
          insert(conn, version_sql + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", version_values);
        }
      }
    }
  }
  exec_sql(conn, "COMMIT");
}

// A prepared statement finalised when it goes out of scope.
struct Prepared {
  sqlite3_stmt* stmt = nullptr;
  Prepared(sqlite3* conn, const std::string& sql) {
    // If this throws, the destructor does not run, but nothing leaks: SQLite leaves the statement
    // null when preparing fails.
    must(sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr), conn, sql.c_str());
  }
  ~Prepared() { sqlite3_finalize(stmt); }
  // A copy would finalise the same statement a second time.
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
};

// Copies the text, since SQLite's pointer lasts only until the statement is stepped, reset or
// finalised. NULL becomes an empty string.
std::string text_at(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

// The baseline's re-encryption of every sealed value from one key to the other, on the copy:
// per table one SELECT and one UPDATE, each prepared once. Answers the rows it rewrote.
long long reencrypt_plain(sqlite3* conn, const std::string& from, const std::string& to) {
  long long rewritten = 0;
  // Takes the write lock at the start, so the values read below cannot be changed by another
  // connection before they are written back.
  exec_sql(conn, "BEGIN IMMEDIATE");
  for (const PiiTable& table : PII_FIELDS) {
    // The id comes first here and last in the UPDATE. With columns a and b a row is {id, a, b}: a
    // and b bind to parameters 1 and 2, their own indexes in the row, and the id to parameter 3,
    // which is row.size().
    std::string select = "SELECT id";
    for (std::string_view column : table.columns) select += ", " + std::string(column);
    select += " FROM " + std::string(table.table);
    std::string update = "UPDATE " + std::string(table.table) + " SET ";
    for (std::size_t c = 0; c < table.columns.size(); ++c)
      update += (c ? ", " : "") + std::string(table.columns[c]) + " = ?";
    update += " WHERE id = ?";
    // The rows are read in full before any is written, as ours does.
    std::vector<std::vector<std::string>> rows;
    {
      // The inner block finalises the SELECT before the first UPDATE on the same table.
      Prepared read(conn, select);
      while (sqlite3_step(read.stmt) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i <= static_cast<int>(table.columns.size()); ++i) row.push_back(text_at(read.stmt, i));
        rows.push_back(std::move(row));
      }
    }
    Prepared write(conn, update);
    for (const auto& row : rows) {
      for (std::size_t c = 1; c < row.size(); ++c) {
        // `from` must be the key the copy is sealed under at this moment; the caller keeps track
        // of it by alternating the two keys.
        const std::string sealed = *encrypt_with_key(to, *decrypt_with_key(from, row[c]));
        // SQLite has to copy this text because `sealed` is gone before the step. The id below
        // needs no copy, as its row outlives the step.
        sqlite3_bind_text(write.stmt, static_cast<int>(c), sealed.c_str(), static_cast<int>(sealed.size()),
                          SQLITE_TRANSIENT);
      }
      sqlite3_bind_text(write.stmt, static_cast<int>(row.size()), row[0].c_str(), static_cast<int>(row[0].size()),
                        SQLITE_STATIC);
      must(sqlite3_step(write.stmt), conn, "update");
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(write.stmt);
      // Adds 1 for an id that matched and 0 for one that did not, so the total reveals rows that
      // were missed.
      rewritten += sqlite3_changes(conn);
    }
  }
  std::vector<std::pair<std::string, std::string>> trusts;
  {
    Prepared read(conn, "SELECT id, trust_settings FROM trusts");
    while (sqlite3_step(read.stmt) == SQLITE_ROW) trusts.emplace_back(text_at(read.stmt, 0), text_at(read.stmt, 1));
  }
  Prepared write(conn, "UPDATE trusts SET trust_settings = ? WHERE id = ?");
  for (const auto& [id, text] : trusts) {
    nlohmann::json settings = nlohmann::json::parse(text);
    // The tax identifier sits inside the JSON text, so the whole object is parsed, this one member
    // replaced and the text printed again; the other settings pass through unchanged.
    settings["tax_id"] = *encrypt_with_key(to, *decrypt_with_key(from, settings["tax_id"].get<std::string>()));
    const std::string printed = settings.dump();
    sqlite3_bind_text(write.stmt, 1, printed.c_str(), static_cast<int>(printed.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(write.stmt, 2, id.c_str(), static_cast<int>(id.size()), SQLITE_STATIC);
    must(sqlite3_step(write.stmt), conn, "update trusts");
    sqlite3_reset(write.stmt);
    rewritten += sqlite3_changes(conn);
  }
  exec_sql(conn, "COMMIT");
  return rewritten;
}

void bare_pbkdf2() {
  unsigned char salt[32] = {1, 2, 3};
  unsigned char out[32];
  // The derived bytes are discarded: only the time counts, and the baseline's keys come from
  // elsewhere. Its caller runs this twice, to match verifying the old passphrase and deriving the
  // new key.
  if (PKCS5_PBKDF2_HMAC(kFirst, 16, salt, sizeof salt, 100000, EVP_sha256(), sizeof out, out) != 1) std::abort();
}

// A sealed party field and a tax identifier open under `key` to what was stored.
Check sample_opens(sqlite3* conn, std::string_view key) {
  const PiiTable& beneficiaries = *pii_fields_for_table("beneficiaries");
  const std::string column(beneficiaries.columns[0]);
  // The second of trust 7's three beneficiaries, as populate names them.
  const std::string id = "beneficiaries-7-1";
  Prepared field(conn, "SELECT " + column + " FROM beneficiaries WHERE id = ?");
  sqlite3_bind_text(field.stmt, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_STATIC);
  if (sqlite3_step(field.stmt) != SQLITE_ROW) return std::unexpected("the sample party is missing");
  const auto plain = decrypt_with_key(key, text_at(field.stmt, 0));
  // A failed decryption holds no value and so compares unequal, which reports it here like a wrong
  // text.
  if (plain != column + " of " + id) return std::unexpected("a party field does not open under the new key");
  Prepared settings(conn, "SELECT trust_settings FROM trusts WHERE id = 'trust-7'");
  if (sqlite3_step(settings.stmt) != SQLITE_ROW) return std::unexpected("the sample trust is missing");
  const auto tax_id =
      decrypt_with_key(key, nlohmann::json::parse(text_at(settings.stmt, 0))["tax_id"].get<std::string>());
  if (tax_id != "12-3457") return std::unexpected("a tax identifier does not open under the new key");
  return {};
}

Result change_passphrase_case() {
  const std::string method =
      "ours = change_passphrase through the bridge (verify, derive, re-encrypt every field and tax identifier); "
      "baseline = two bare PBKDF2 derivations plus the same decrypt and re-encrypt of every value with plain SQLite "
      "reads and updates in one transaction on a copy";
  std::string tmpl = (std::filesystem::temp_directory_path() / "brindlemar-bench-XXXXXX").string();
  // Replaces the X's in `tmpl` in place, so the folder's path can only be taken from it
  // afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) return failed(method, "mkdtemp failed");
  const std::filesystem::path dir = tmpl;
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  // The encryption state belongs to the process, which all cases share, so whatever an earlier one
  // left is dropped first.
  reset_encryption_state();
  Result result;
  {
    // Lives in an inner block so that the database is closed before its folder is removed at the
    // end.
    auto db = open_app_database(dir / "data");
    if (!db) return failed(method, db.error());
    AppState state{db->get()};
    bridge_invoke(state, "get_lock_state", Payload(nlohmann::json::object()));
    bridge_invoke(state, "set_passphrase", Payload(nlohmann::json{{"passphrase", kFirst}}));
    Reply unlocked = bridge_invoke(state, "unlock_app", Payload(nlohmann::json{{"passphrase", kFirst}}));
    if (unlocked.text.find("\"success\":true") == std::string::npos) return failed(method, unlocked.text);
    {
      auto guard = (*db)->lock();
      populate(guard->conn());
    }
    // Read before the first passphrase change, while this is still the key that sealed the values.
    // The copy made next starts out under it.
    const std::string first_key(get_encryption_key()->hex().view());
    const auto copy = dir / "copy.db";
    std::filesystem::copy_file(dir / "data" / "brindlemar.db", copy);

    int our_run = 0;
    Reply changed{false, {}};
    Side ours{
        .work =
            [&] {
              // Run 0 changes the first passphrase to the second, run 1 changes it back, and so
              // on. The counter includes the warm-ups, so the current passphrase given always
              // matches the one in force.
              const bool forth = our_run++ % 2 == 0;
              const nlohmann::json args = {{"currentPassphrase", forth ? kFirst : kSecond},
                                           {"newPassphrase", forth ? kSecond : kFirst}};
              changed = bridge_invoke(state, "change_passphrase", Payload(args));
            },
        .check = [&]() -> Check {
          if (!changed.ok) return std::unexpected("change_passphrase answered " + changed.text);
          // Fetched anew after each run, since the change replaces the loaded key.
          const auto key = get_encryption_key();
          if (!key) return std::unexpected("no key is loaded after the change");
          auto guard = (*db)->lock();
          return sample_opens(guard->conn(), key->hex().view());
        },
    };

    sqlite3* conn = nullptr;
    must(sqlite3_open(copy.c_str(), &conn), conn, "open copy");
    // Makes SQLite overwrite deleted content with zeros, which costs extra writes. It is a setting
    // of the connection, not of the file, so the copy does not bring it along.
    exec_sql(conn, "PRAGMA secure_delete = ON");
    // A fixed key in hex, the form first_key has too. It is never derived from a passphrase.
    const std::string second_key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    // Every trust, every party row and each grantor's version row.
    long long expected_rows = 2LL * kPassphraseChangeTrusts;
    // 2 x 1,000 for trusts and grantor versions plus 10 x 1,000 for parties makes 12,000.
    for (const auto& [table, count] : kParties)
      expected_rows += static_cast<long long>(count) * kPassphraseChangeTrusts;
    int plain_run = 0;
    long long rewritten = 0;
    std::string plain_key;
    Side plain{
        .work =
            [&] {
              const bool forth = plain_run++ % 2 == 0;
              bare_pbkdf2();
              bare_pbkdf2();
              // The key the copy is sealed under once this run is done; the check opens the
              // samples with it, and the next run starts from it.
              plain_key = forth ? second_key : first_key;
              rewritten = reencrypt_plain(conn, forth ? first_key : second_key, plain_key);
            },
        .check = [&]() -> Check {
          // The samples cover only two values, so the row count shows whether the rest were
          // rewritten as well.
          if (rewritten != expected_rows)
            return std::unexpected("rewrote " + std::to_string(rewritten) + " rows of " +
                                   std::to_string(expected_rows));
          return sample_opens(conn, plain_key);
        },
    };
    // A limit of 1.0 means ours may take no longer than the baseline at the median, which with
    // seven pairs is the fourth smallest ratio.
    result = measure({.text = method, .limit = 1.0, .warmups = 2, .pairs = 7}, ours, plain);
    // Closed before the folder holding the copy is removed.
    sqlite3_close(conn);
  }
  reset_encryption_state();
  std::error_code ec;
  // With an error code, a failed removal does not throw and the measured result is still returned.
  std::filesystem::remove_all(dir, ec);
  return result;
}

// Its constructor adds the case to the registry before main walks the list.
const Register kChangePassphrase{"change_passphrase", change_passphrase_case};

}  // namespace
}  // namespace brindlemar::bench
