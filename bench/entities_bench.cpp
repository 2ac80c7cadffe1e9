// Case "entities": `get_entities` through the bridge for a trust with 2,000 entities of all
// kinds, personal fields encrypted, against reading the same rows with plain SQLite calls,
// decrypting the same fields with the same cipher and printing them with nlohmann's dump().
// Each run is checked: both sides hold all 2,000 entities. Also prints, measured the same way
// without a limit, `create_entity` on that trust (it regenerates the terms) against a bare
// INSERT of the same row through a statement prepared once.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_cases.h"
#include "db/database.h"
#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "encryption/pii_fields.h"
#include "lib/bridge.h"
#include "models/uuid.h"
#include "services/trust_service/entity_kinds.h"
#include "services/trust_service/trust_creation.h"
#include "services/trust_service/trust_entities.h"

namespace brindlemar::bench {
namespace {

// Must stay well-formed hex, since run_entities dereferences the result of DataKey::from_hex
// directly. Its 64 digits decode to 32 bytes.
constexpr std::string_view kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr int kEntities = 2000;

// The same object serves every kind, so it mixes fields that belong to different kinds. Some
// values follow n: for n = 15, value is 15007.5, is_primary is false and votes_for is 1.
nlohmann::json entity_data(const EntityKind& kind, int n) {
  nlohmann::json data = {{"type", "bank_account"},       {"value", 1000.5 * n},
                         {"percentage", 12.5},           {"is_primary", n % 2 == 0},
                         {"meeting_date", "2024-03-01"}, {"votes_for", n % 7},
                         {"relationship", "child"},      {"conditions", "Upon reaching the age of twenty-five"},
                         {"role", "co_trustee"},         {"powers", "All powers granted by the trust instrument"},
                         {"file_path", "/docs/file.pdf"}};
  // Runs after the literal fields, so a personal field with the same name as one of them replaces
  // it. The text ends in n, which gives each entity different plaintext to encrypt.
  for (std::string_view field : personal_fields(kind.key))
    data[std::string(field)] = std::string(field) + " value number " + std::to_string(n);
  return data;
}

// The plain-SQLite reading of one table: every column by its storage class into an nlohmann
// object, the table's personal fields decrypted.
void read_table_plain(sqlite3* conn, const EntityKind& kind, const std::string& trust_id, nlohmann::json& out) {
  // Null is allowed here: the test in the text case then copies every text column of the table as
  // it is.
  const PiiTable* pii = pii_fields_for_table(kind.table);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(conn, kind.select_sql.data(), static_cast<int>(kind.select_sql.size()), &stmt, nullptr);
  // SQLITE_STATIC makes SQLite keep the pointer instead of copying. That holds because trust_id
  // outlives the statement, which is finalized before this function returns.
  sqlite3_bind_text(stmt, 1, trust_id.data(), static_cast<int>(trust_id.size()), SQLITE_STATIC);
  const int columns = sqlite3_column_count(stmt);
  nlohmann::json rows = nlohmann::json::array();
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    nlohmann::json row = nlohmann::json::object();
    for (int i = 0; i < columns; ++i) {
      const char* name = sqlite3_column_name(stmt, i);
      switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: row[name] = sqlite3_column_int64(stmt, i); break;
        case SQLITE_FLOAT: row[name] = sqlite3_column_double(stmt, i); break;
        // The view points into SQLite's own memory, which the next step or the finalize may
        // release, so either branch has to put an owned string into the row within this iteration.
        case SQLITE_TEXT: {
          std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
          row[name] = (pii && pii->has_column(name)) ? decrypt_if_encrypted(text) : std::string(text);
          break;
        }
        // NULL lands here and becomes JSON null; so would a BLOB, whose bytes are not read.
        default: row[name] = nullptr;
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  // A table without matching rows still gets its key, with an empty array.
  out[std::string(kind.table)] = std::move(rows);
}

// The number of rows across the entity lists of a get_entities reply (or a baseline tree).
std::size_t entity_count(const nlohmann::json& lists) {
  std::size_t n = 0;
  // Members that are not arrays are skipped. The baseline tree, for example, keeps its "trust"
  // member as a string, which must not add to the total.
  for (const auto& [key, value] : lists.items())
    if (value.is_array()) n += value.size();
  return n;
}

// The order matters: the key is set before any entity is created, the read measurement runs while
// the trust holds exactly kEntities entities, and only then does the create measurement add more.
// Both sides of each measurement work on the same Database, and their lambdas capture these locals
// by reference, so the locals must outlive the measure calls.
Result run_entities() {
  const std::string method =
      "ours = get_entities through the bridge (read, decrypt, write the reply text); baseline = the same rows read "
      "with plain SQLite calls, the personal fields decrypted with the same cipher, printed with nlohmann's dump()";
  const auto dir = std::filesystem::temp_directory_path() / ("brindlemar-bench-" + new_uuid_v4());
  std::filesystem::create_directories(dir);
  auto opened = open_database(dir / "brindlemar.db");
  if (!opened) return failed(method, opened.error());
  Database& db = **opened;
  {
    // With synchronous off, SQLite does not wait for the disk to confirm writes, which keeps flush
    // times out of the figures. The block releases the lock before db is handed to the service
    // calls below.
    auto guard = db.lock();
    sqlite3_exec(guard->conn(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  }
  reset_encryption_state();
  set_encryption_key(*DataKey::from_hex(kKey));

  const std::string trust_id = create_trust(db, "Bench Trust", "living", "CA", "2024-01-01")->id;
  const auto kinds = entity_kinds();
  // Kinds are dealt out in turn, so their counts differ by at most one. Results are discarded
  // here; an entity that was not stored shows up later as a count below kEntities in the checks.
  for (int n = 0; n < kEntities; ++n) {
    const EntityKind& kind = kinds[static_cast<std::size_t>(n) % kinds.size()];
    (void)create_entity(db, std::string(kind.key), trust_id, "Entity " + std::to_string(n), entity_data(kind, n));
  }

  AppState state{&db};
  const Payload payload = nlohmann::json{{"trustId", trust_id}};
  // Starts as not ok, so the check cannot pass on a reply that no call has filled.
  Reply reply{false, {}};
  std::string baseline_text;
  Side ours{
      .work = [&] { reply = bridge_invoke(state, "get_entities", payload); },
      .check = [&]() -> Check {
        if (!reply.ok) return std::unexpected("get_entities answered " + reply.text.substr(0, 200));
        const std::size_t n = entity_count(nlohmann::json::parse(reply.text));
        return expect(n == kEntities, "the reply holds " + std::to_string(n) + " entities");
      },
  };
  Side plain{
      .work =
          [&] {
            // The guard lives to the end of the lambda, so the lock is held through the reads, the
            // decryption and the dump.
            auto guard = db.lock();
            sqlite3* conn = guard->conn();
            nlohmann::json all = nlohmann::json::object();
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(conn, "SELECT * FROM trusts WHERE id = ?1", -1, &stmt, nullptr);
            sqlite3_bind_text(stmt, 1, trust_id.c_str(), -1, SQLITE_STATIC);
            // Result columns count from 0, so index 1 is the second column of trusts. The JSON
            // string copies the text, which is why the finalize can follow at once.
            if (sqlite3_step(stmt) == SQLITE_ROW)
              all["trust"] = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            sqlite3_finalize(stmt);
            for (const EntityKind& kind : kinds) read_table_plain(conn, kind, trust_id, all);
            baseline_text = all.dump();
          },
      .check = [&]() -> Check {
        const std::size_t n = entity_count(nlohmann::json::parse(baseline_text));
        return expect(n == kEntities, "the baseline read " + std::to_string(n) + " entities");
      },
  };
  Result result = measure({.text = method, .limit = 0.6, .warmups = 2, .pairs = 9}, ours, plain);
  if (result.error.empty())
    result.notes.push_back(fmt::format("reply {} bytes, baseline {} bytes, {} entities", reply.text.size(),
                                       baseline_text.size(), kEntities));

  // One more beneficiary through the service against a bare INSERT of the same row.
  const EntityKind& beneficiary = *find_entity_kind("beneficiary");
  // Both sides below share and advance this counter, so no two runs use the same name. It
  // continues after the seeded entities, whose last name is "Entity 1999"; the first new one is
  // "Entity 2000".
  int n = kEntities;
  std::expected<std::string, std::string> created;
  Side create{
      .work =
          [&] {
            created =
                create_entity(db, "beneficiary", trust_id, "Entity " + std::to_string(n), entity_data(beneficiary, n));
            ++n;
          },
      .check = [&]() -> Check {
        if (!created) return std::unexpected("create_entity failed: " + created.error());
        return {};
      },
  };
  sqlite3_stmt* insert = nullptr;
  {
    // The lock covers only the preparation here. The statement itself stays alive between runs,
    // and each run takes the lock again before using it.
    auto guard = db.lock();
    sqlite3_prepare_v2(guard->conn(), beneficiary.insert_sql.data(), static_cast<int>(beneficiary.insert_sql.size()),
                       &insert, nullptr);
  }
  // SQLITE_OK differs from the SQLITE_DONE that the check expects, so only a completed INSERT
  // passes.
  int inserted = SQLITE_OK;
  Side bare{
      .work =
          [&] {
            auto guard = db.lock();
            const std::string id = new_uuid_v4();
            const std::string name = "Entity " + std::to_string(n++);
            // SQLITE_TRANSIENT makes SQLite take its own copy. The bindings survive sqlite3_reset,
            // while id and name are gone when the lambda returns.
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, trust_id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, "child", -1, SQLITE_STATIC);
            // Parameters 5 to 14 are never bound, and SQLite treats unbound parameters as NULL.
            sqlite3_bind_text(insert, 15, "2024-01-01T00:00:00+00:00", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 16, "2024-01-01T00:00:00+00:00", -1, SQLITE_STATIC);
            inserted = sqlite3_step(insert);
            // Without the reset, the binds of the next run would be refused as misuse. The step
            // result is saved first for the check.
            sqlite3_reset(insert);
          },
      .check = [&] { return expect(inserted == SQLITE_DONE, std::string("bare INSERT: ") + sqlite3_errstr(inserted)); },
  };
  // Skipped when the read measurement failed, so its error is the one reported.
  if (result.error.empty()) {
    const Result created_figure =
        measure({.text = "create_entity", .limit = 0, .warmups = 2, .pairs = 21}, create, bare);
    if (!created_figure.error.empty()) result.error = "create_entity: " + created_figure.error;
    else
      result.notes.push_back(fmt::format(
          "create_entity={:.3f}ms bare INSERT={:.3f}ms, ratio {:.1f} (min {:.1f}, max {:.1f}; no limit: it regenerates "
          "the terms, encrypts and audits)",
          created_figure.ours_seconds * 1e3, created_figure.baseline_seconds * 1e3, created_figure.ratio,
          created_figure.min_ratio, created_figure.max_ratio));
  }
  // Must come before opened->reset(), which gives up the database whose connection this statement
  // belongs to.
  sqlite3_finalize(insert);

  reset_encryption_state();
  opened->reset();
  std::error_code ec;
  // The error_code overload does not throw on a file system error, so leftover files cannot cost
  // the result.
  std::filesystem::remove_all(dir, ec);
  return result;
}

Register entities_case{"entities", run_entities};

}  // namespace
}  // namespace brindlemar::bench
