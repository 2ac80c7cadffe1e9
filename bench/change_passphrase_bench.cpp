// Case "change_passphrase": `change_passphrase` through the bridge on a database of 1,000
// trusts with ten parties each, every personal field and tax identifier encrypted, against a
// baseline in the same run: the same values decrypted and re-encrypted with the same cipher and
// the same UPDATE statements run with plain SQLite calls in one transaction on a copy of the
// database (same connection settings), plus two bare 100,000-iteration PBKDF2 derivations.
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

constexpr const char* kFirst = "correct horse 1!";
constexpr const char* kSecond = "battery staple 2?";
constexpr int kTrusts = 1000;
constexpr int kRuns = 5;
// Ten parties a trust, by table (the grantor's version row comes with the grantor).
constexpr std::pair<std::string_view, int> kParties[] = {
    {"beneficiaries", 3}, {"trustees", 2}, {"grantors", 1}, {"representatives", 1}, {"trust_protectors", 1}, {"assets", 2},
};

void must(int rc, sqlite3* conn, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(conn));
}

void exec(sqlite3* conn, const char* sql) { must(sqlite3_exec(conn, sql, nullptr, nullptr, nullptr), conn, sql); }

void insert(sqlite3* conn, const std::string& sql, const std::vector<std::string>& values) {
  sqlite3_stmt* stmt = nullptr;
  must(sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr), conn, sql.c_str());
  for (std::size_t i = 0; i < values.size(); ++i)
    sqlite3_bind_text(stmt, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
  must(sqlite3_step(stmt), conn, sql.c_str());
  sqlite3_finalize(stmt);
}

// The trusts and their parties, each personal value sealed under the loaded key.
void populate(sqlite3* conn) {
  exec(conn, "BEGIN");
  for (int t = 0; t < kTrusts; ++t) {
    const std::string trust = "trust-" + std::to_string(t);
    const nlohmann::json settings = {{"auto_regenerate", true}, {"tax_id", *encrypt_field("12-345" + std::to_string(t))}};
    insert(conn,
           "INSERT INTO trusts (id, name, type, created_at, updated_at, trust_settings) VALUES (?, ?, 'living', "
           "'2024-01-01', '2024-01-01', ?)",
           {trust, "Trust " + std::to_string(t), settings.dump()});
    for (const auto& [table, count] : kParties) {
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
          values.push_back(*encrypt_field(std::string(column) + " of " + id));
        }
        insert(conn, sql + ") VALUES (" + marks + ")", values);
        if (table == "grantors") {
          std::string version_sql = "INSERT INTO grantor_versions (id, grantor_id, version, name";
          std::vector<std::string> version_values = {"v-" + id, id, "1", "Party " + id};
          for (std::size_t c = 0; c < pii.columns.size(); ++c) {
            version_sql += ", " + std::string(pii.columns[c]);
            version_values.push_back(values[3 + c]);
          }
          insert(conn, version_sql + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", version_values);
        }
      }
    }
  }
  exec(conn, "COMMIT");
}

// The baseline's re-encryption of every sealed value from one key to the other, on the copy.
void reencrypt_plain(sqlite3* conn, const std::string& from, const std::string& to) {
  exec(conn, "BEGIN IMMEDIATE");
  for (const PiiTable& table : PII_FIELDS) {
    std::string select = "SELECT id";
    for (std::string_view column : table.columns) select += ", " + std::string(column);
    select += " FROM " + std::string(table.table);
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* stmt = nullptr;
    must(sqlite3_prepare_v2(conn, select.c_str(), -1, &stmt, nullptr), conn, "select");
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i <= static_cast<int>(table.columns.size()); ++i)
        row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    std::string update = "UPDATE " + std::string(table.table) + " SET ";
    for (std::size_t c = 0; c < table.columns.size(); ++c)
      update += (c ? ", " : "") + std::string(table.columns[c]) + " = ?";
    update += " WHERE id = ?";
    for (const auto& row : rows) {
      must(sqlite3_prepare_v2(conn, update.c_str(), -1, &stmt, nullptr), conn, "update");
      for (std::size_t c = 1; c < row.size(); ++c) {
        const std::string sealed = *encrypt_with_key(to, *decrypt_with_key(from, row[c]));
        sqlite3_bind_text(stmt, static_cast<int>(c), sealed.c_str(), -1, SQLITE_TRANSIENT);
      }
      sqlite3_bind_text(stmt, static_cast<int>(row.size()), row[0].c_str(), -1, SQLITE_TRANSIENT);
      must(sqlite3_step(stmt), conn, "update");
      sqlite3_finalize(stmt);
    }
  }
  std::vector<std::pair<std::string, std::string>> trusts;
  sqlite3_stmt* stmt = nullptr;
  must(sqlite3_prepare_v2(conn, "SELECT id, trust_settings FROM trusts", -1, &stmt, nullptr), conn, "trusts");
  while (sqlite3_step(stmt) == SQLITE_ROW)
    trusts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
  sqlite3_finalize(stmt);
  for (const auto& [id, text] : trusts) {
    nlohmann::json settings = nlohmann::json::parse(text);
    settings["tax_id"] = *encrypt_with_key(to, *decrypt_with_key(from, settings["tax_id"].get<std::string>()));
    insert(conn, "UPDATE trusts SET trust_settings = ? WHERE id = ?", {settings.dump(), id});
  }
  exec(conn, "COMMIT");
}

void bare_pbkdf2() {
  unsigned char salt[32] = {1, 2, 3};
  unsigned char out[32];
  if (PKCS5_PBKDF2_HMAC(kFirst, 16, salt, sizeof salt, 100000, EVP_sha256(), sizeof out, out) != 1) std::abort();
}

Timing change_passphrase_case() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "brindlemar-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path dir = tmpl;
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  reset_encryption_state();
  Timing timing{0, 0, 1.5};
  {
    auto db = open_app_database(dir / "data");
    if (!db) throw std::runtime_error(db.error());
    AppState state{db->get()};
    bridge_invoke(state, "get_lock_state", Payload(nlohmann::json::object()));
    bridge_invoke(state, "set_passphrase", Payload(nlohmann::json{{"passphrase", kFirst}}));
    Reply unlocked = bridge_invoke(state, "unlock_app", Payload(nlohmann::json{{"passphrase", kFirst}}));
    if (unlocked.text.find("\"success\":true") == std::string::npos) throw std::runtime_error(unlocked.text);
    {
      auto guard = (*db)->lock();
      populate(guard->conn());
    }
    const std::string first_key(get_encryption_key()->view());
    const auto copy = dir / "copy.db";
    std::filesystem::copy_file(dir / "data" / "brindlemar.db", copy);

    // Back and forth, so every run re-encrypts every value.
    int run = 0;
    timing.ours = median_seconds(kRuns, [&] {
      const bool forth = run++ % 2 == 0;
      const nlohmann::json args = {{"currentPassphrase", forth ? kFirst : kSecond},
                                   {"newPassphrase", forth ? kSecond : kFirst}};
      Reply reply = bridge_invoke(state, "change_passphrase", Payload(args));
      if (!reply.ok) throw std::runtime_error(reply.text);
    });

    sqlite3* conn = nullptr;
    must(sqlite3_open(copy.c_str(), &conn), conn, "open copy");
    exec(conn, "PRAGMA secure_delete = ON");
    const std::string second_key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    run = 0;
    timing.baseline = median_seconds(kRuns, [&] {
      const bool forth = run++ % 2 == 0;
      bare_pbkdf2();
      bare_pbkdf2();
      reencrypt_plain(conn, forth ? first_key : second_key, forth ? second_key : first_key);
    });
    sqlite3_close(conn);
  }
  reset_encryption_state();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return timing;
}

static Register r{"change_passphrase", change_passphrase_case};

}  // namespace
}  // namespace brindlemar::bench
