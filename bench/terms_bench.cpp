// Case "terms": `generate_terms_preview_command` through the bridge for a trust with 200
// beneficiaries, 500 assets (most linked to beneficiaries) and all 25 catalogue clauses, against
// a baseline that reads the same rows with plain SQLite calls and fills the same texts with
// std::string::find.
// Case "templates": `get_templates` through the bridge against the same rows read with plain
// SQLite calls and printed with nlohmann's dump().
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_cases.h"
#include "db/database.h"
#include "db/statement.h"
#include "db/template_texts.h"
#include "lib/bridge.h"
#include "models/json_text.h"
#include "models/uuid.h"
#include "services/trust_service/trust_creation.h"

namespace brindlemar::bench {
namespace {

// Each beneficiary gets 100.0 / 200 = 0.5 percent, so changing this number also changes the
// percentages the preview prints.
constexpr int kBeneficiaries = 200;
constexpr int kAssets = 500;

// A new UUID in the folder name keeps several instances apart. If the open fails, db stays null
// and a message goes to stderr, so a user of this type must test db before dereferencing it, as
// run_terms and run_templates do.
struct BenchDb {
  std::filesystem::path dir;
  std::unique_ptr<Database> db;

  BenchDb() : dir(std::filesystem::temp_directory_path() / ("brindlemar-bench-" + new_uuid_v4())) {
    std::filesystem::create_directories(dir);
    auto opened = open_database(dir / "brindlemar.db");
    if (opened) db = std::move(*opened);
    else std::fprintf(stderr, "terms: %s\n", opened.error().c_str());
  }
  ~BenchDb() {
    // The database is closed before its folder is removed. The error_code overload is used so that
    // a failed removal cannot throw out of the destructor.
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The trust's parties, assets and clause configuration, written in one transaction.
std::string build_trust(Database& db) {
  const std::string trust_id = create_trust(db, "Bench Family Trust", "living", "CA", "2024-01-01")->id;
  auto written = db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    // Runs one statement with its parameters bound as text, numbers included. A failure is printed
    // and the fixture goes on, because the lambda still returns success. The string_views may
    // refer to temporaries such as clauses.dump(), which live until the call ends.
    const auto run = [&](std::string_view sql, std::initializer_list<std::string_view> params) {
      auto done = execute_sql(conn, sql, params);
      if (!done) std::fprintf(stderr, "terms fixture: %s\n", done.error().c_str());
    };
    nlohmann::json clauses = nlohmann::json::array();
    int order = 0;
    // Includes every catalogue clause, with order counting up from 1. The null custom_text makes
    // both sides fetch the text from the template, which is the path the benchmark is meant to
    // load.
    for (const BuiltinTemplate& t : builtin_templates())
      clauses.push_back({{"clause_id", t.id},
                         {"category", t.category},
                         {"is_included", true},
                         {"custom_text", nullptr},
                         {"order", ++order}});
    // An UPDATE changes nothing when the trust has no configuration row, so that row must exist by
    // now. Without it baseline_preview would return an empty text.
    run("UPDATE trust_clause_configs SET clauses = ?1 WHERE trust_id = ?2", {clauses.dump(), trust_id});
    // Two grantors make the joined name list use its separator, and each has a version row of the
    // same name for the version lookup.
    for (const char* name : {"Ann Lee", "Bob Lee"}) {
      const std::string id = new_uuid_v4();
      run("INSERT INTO grantors (id, trust_id, name, address, city, state, zip, email) VALUES "
          "(?1, ?2, ?3, '1 Oak St', 'Fresno', 'CA', '93650', 'ann@example.com')",
          {id, trust_id, name});
      run("INSERT INTO grantor_versions (id, grantor_id, version, name) VALUES (?1, ?2, 1, ?3)",
          {new_uuid_v4(), id, name});
    }
    // The roles cover each trustee query of the baseline: one primary, one successor, and two
    // co-trustees so that their names are joined.
    const char* trustees[][2] = {
        {"Tom Reed", "primary"}, {"Sue Park", "successor"}, {"Cal Ford", "co_trustee"}, {"Dan Ford", "co_trustee"}};
    for (const auto& t : trustees)
      run("INSERT INTO trustees (id, trust_id, name, role, address, city, state, zip, email, phone, powers) VALUES "
          "(?1, ?2, ?3, ?4, '9 Elm Rd', 'Reno', 'NV', '89501', 'tom@example.com', '555-0100', 'distribution')",
          {new_uuid_v4(), trust_id, t[0], t[1]});
    run("INSERT INTO trust_protectors (id, trust_id, name, powers) VALUES (?1, ?2, 'Pat Gill', 'veto')",
        {new_uuid_v4(), trust_id});
    std::vector<std::string> beneficiaries;
    // Every fourth beneficiary is contingent, starting with i = 0, which gives 50 contingent and
    // 150 primary. The shared conditions text contains "spendthrift", so the exception wording is
    // chosen.
    for (int i = 0; i < kBeneficiaries; ++i) {
      beneficiaries.push_back(new_uuid_v4());
      run("INSERT INTO beneficiaries (id, trust_id, name, relationship, address, city, state, zip, percentage, "
          "is_primary, conditions) VALUES (?1, ?2, ?3, 'child', '5 Bay Ct', 'Davis', 'CA', '95616', ?4, ?5, "
          "'Subject to the spendthrift clause')",
          {beneficiaries.back(), trust_id, fmt::format("Beneficiary {}", i), fmt::format("{}", 100.0 / kBeneficiaries),
           i % 4 == 0 ? "0" : "1"});
    }
    for (int i = 0; i < kAssets; ++i) {
      const std::string id = new_uuid_v4();
      run("INSERT INTO assets (id, trust_id, name, type, value) VALUES (?1, ?2, ?3, 'bank_account', ?4)",
          {id, trust_id, fmt::format("Asset {}", i), fmt::format("{}", 1000 * i + 25)});
      // An asset gets i % 3 links: none, one or two. Asset 5 gets two, to beneficiaries 35 and 36
      // (5 * 7 + k). Of the 500 assets 333 are linked, with 499 links in all. The two indexes of
      // one asset are neighbours modulo 200, so no pair is inserted twice.
      for (int k = 0; k < i % 3; ++k)
        run("INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES (?1, ?2, ?3)",
            {id, beneficiaries[static_cast<std::size_t>(i * 7 + k) % beneficiaries.size()], trust_id});
    }
    return {};
  });
  if (!written) std::fprintf(stderr, "terms fixture: %s\n", written.error().c_str());
  return trust_id;
}

// ---- the baseline: the same rows through the bare C interface ------------------------------

class Query {
 public:
  // Owns one prepared statement from construction to destruction, and must be destroyed before its
  // connection closes. It must not be copied, since both copies would finalize the same statement.
  Query(sqlite3* conn, const char* sql) { sqlite3_prepare_v2(conn, sql, -1, &stmt_, nullptr); }
  ~Query() { sqlite3_finalize(stmt_); }
  // SQLITE_STATIC tells SQLite not to copy the text, so v must stay alive and unchanged while the
  // statement is stepped. Callers therefore bind named strings, not temporaries. Parameters count
  // from 1, while the columns read below count from 0.
  Query& bind(int i, const std::string& v) {
    sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    return *this;
  }
  // False means the end of the rows or an error; the two are not told apart.
  bool row() { return sqlite3_step(stmt_) == SQLITE_ROW; }
  void reset() { sqlite3_reset(stmt_); }
  // Copies the column out, because SQLite's pointer is only good until the next step or reset. The
  // text is fetched before its byte count, since fetching may convert the value. NULL becomes an
  // empty string; use null() where the difference matters.
  std::string text(int i) {
    const auto* p = sqlite3_column_text(stmt_, i);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)))
             : std::string();
  }
  bool null(int i) { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
  double real(int i) { return sqlite3_column_double(stmt_, i); }
  long long integer(int i) { return sqlite3_column_int64(stmt_, i); }
  sqlite3_stmt* raw() { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The preview masks personal details; the fixture stores them in clear, in ASCII.
std::string masked(const std::string& value) {
  // Empty stays empty, fewer than five bytes become four asterisks, and longer values keep their
  // last four bytes behind five asterisks: "CA" gives "****" and "93650" gives "*****3650".
  if (value.empty()) return value;
  return value.size() < 5 ? std::string("****") : "*****" + value.substr(value.size() - 4);
}

void join_into(std::string& out, const std::string& item) {
  if (!out.empty()) out += ", ";
  out += item;
}

// Returns the text for each placeholder name, without braces. A name whose row is absent is mostly
// left out of the map, and baseline_preview then prints a blank line for it. The wording must
// match the bridge's preview to the byte, or the check in run_terms fails.
std::map<std::string, std::string> baseline_values(sqlite3* conn, const std::string& trust_id,
                                                   const nlohmann::json& config) {
  std::map<std::string, std::string> v;
  std::string names, versions;
  {
    Query q(conn, "SELECT id, name, address, city, state, zip, email FROM grantors WHERE trust_id = ?");
    q.bind(1, trust_id);
    std::vector<std::string> ids;
    while (q.row()) {
      ids.push_back(q.text(0));
      join_into(names, q.text(1));
      // Only the first grantor read supplies the contact details, while every grantor's name is
      // joined. The key is set even for an empty address, so the test holds from the second row
      // on.
      if (!v.contains("GRANTOR_ADDRESS")) {
        const char* keys[] = {"GRANTOR_ADDRESS", "GRANTOR_CITY", "GRANTOR_STATE", "GRANTOR_ZIP", "GRANTOR_EMAIL"};
        for (int i = 0; i < 5; ++i) v[keys[i]] = masked(q.text(2 + i));
      }
    }
    std::string sql = "SELECT DISTINCT name FROM grantor_versions WHERE grantor_id IN (";
    // One question mark per grantor, so two ids give IN (?,?). With no grantors the list is empty,
    // which SQLite accepts and which matches no row.
    for (std::size_t i = 0; i < ids.size(); ++i) sql += i ? ",?" : "?";
    Query versions_q(conn, (sql + ")").c_str());
    for (std::size_t i = 0; i < ids.size(); ++i) versions_q.bind(static_cast<int>(i + 1), ids[i]);
    while (versions_q.row()) join_into(versions, versions_q.text(0));
  }
  v["GRANTOR_NAME"] = names;
  v["GRANTOR_VERSION_NAME"] = versions.empty() ? names : versions;
  {
    Query q(conn,
            "SELECT name, address, city, state, zip, email, phone, powers FROM trustees WHERE trust_id = ? AND "
            "role = 'primary' LIMIT 1");
    if (q.bind(1, trust_id).row()) {
      const char* keys[] = {"TRUSTEE_NAME", "TRUSTEE_ADDRESS", "TRUSTEE_CITY", "TRUSTEE_STATE",
                            "TRUSTEE_ZIP",  "TRUSTEE_EMAIL",   "TRUSTEE_PHONE"};
      // Column 0, the name, is shown in clear; the six contact columns after it are masked.
      for (int i = 0; i < 7; ++i) v[keys[i]] = i == 0 ? q.text(i) : masked(q.text(i));
      const std::string powers = q.text(7);
      v["DISTRIBUTION_STANDARD"] = powers.find("distribution") != std::string::npos
                                       ? "health, education, maintenance, and support (HEMS)"
                                       : "sole discretion of the Trustee";
      v["BOND_STATEMENT"] =
          powers.find("no_bond") != std::string::npos || powers.find("bond_waived") != std::string::npos
              ? "No bond shall be required of any Trustee in any jurisdiction."
              : "Bond may be required in accordance with applicable state law.";
    }
  }
  {
    Query q(conn, "SELECT name FROM trustees WHERE trust_id = ? AND role = 'successor' LIMIT 1");
    if (q.bind(1, trust_id).row()) v["SUCCESSOR_TRUSTEE_NAME"] = q.text(0);
    Query co(conn, "SELECT name FROM trustees WHERE trust_id = ? AND role = 'co_trustee'");
    co.bind(1, trust_id);
    std::string co_names;
    while (co.row()) join_into(co_names, co.text(0));
    // The 21 underscores are the same blank that baseline_preview puts in for an unknown
    // placeholder.
    v["CO_TRUSTEE_NAMES"] = co_names.empty() ? std::string(21, '_') : co_names;
  }
  {
    Query q(conn,
            "SELECT name, percentage, conditions, is_primary, relationship, address, city, state, zip FROM "
            "beneficiaries WHERE trust_id = ?");
    q.bind(1, trust_id);
    std::string all, primary, contingent, details, first_conditions;
    std::vector<std::string> fields;
    int total = 0;
    while (q.row()) {
      const std::string name = q.text(0);
      join_into(all, name);
      if (q.integer(3) == 1) {
        // Tested before the name is joined, so it is true only until a primary beneficiary has
        // been added. That row alone supplies the contact fields and the conditions used after the
        // loop.
        if (primary.empty()) {
          fields = {q.text(4), q.text(5), q.text(6), q.text(7), q.text(8)};
          first_conditions = q.text(2);
        }
        join_into(primary, name);
        // The fraction is cut off before the sum, so the fixture's 0.5 prints as 0% for each
        // person and the total stays 0%. Summing first would give 75 for the 150 primary
        // beneficiaries and a text that differs.
        const int percent = static_cast<int>(q.real(1));
        total += percent;
        if (!details.empty()) details += ' ';
        details += fmt::format("{} shall receive {}% of any distributions made under this Trust.", name, percent);
      } else {
        join_into(contingent, name);
      }
    }
    v["BENEFICIARY_LIST"] = all;
    v["BENEFICIARY_NAME"] = primary;
    const char* keys[] = {"BENEFICIARY_RELATIONSHIP", "BENEFICIARY_ADDRESS", "BENEFICIARY_CITY", "BENEFICIARY_STATE",
                          "BENEFICIARY_ZIP"};
    // Reads five entries of fields, so at least one primary beneficiary is required; the fixture
    // provides them.
    for (int i = 0; i < 5; ++i) v[keys[i]] = masked(fields[static_cast<std::size_t>(i)]);
    v["BENEFICIARY_PERCENTAGE"] = fmt::format("{}%", total);
    v["PRIMARY_OR_CONTINGENT"] = "Primary";
    v["BENEFICIARY_DETAILS"] = details;
    // Lower-casing makes the search below ignore case. The unsigned char parameter matters because
    // std::tolower is undefined for negative values other than EOF.
    std::transform(first_conditions.begin(), first_conditions.end(), first_conditions.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    v["SPENDTHRIFT_EXCEPTIONS"] =
        first_conditions.find("spendthrift") != std::string::npos
            ? "Notwithstanding the spendthrift protection, the Trustee may make distributions to satisfy legal "
              "obligations."
            : "No beneficiary shall have the power to anticipate, assign, or encumber their interest.";
    v["REMAINDER_DISTRIBUTION"] = contingent.empty() ? "the Primary Beneficiary" : contingent;
  }
  v["VESTING_AGE"] = "25";
  for (const auto& entry : config)
    if (entry.value("clause_id", "") == "age_based_vesting") break;  // no custom text in this fixture
  {
    Query q(conn, "SELECT name FROM trust_protectors WHERE trust_id = ? LIMIT 1");
    if (q.bind(1, trust_id).row()) v["TRUST_PROTECTOR_NAME"] = q.text(0);
    Query p(conn,
            "SELECT powers FROM trust_protectors WHERE trust_id = ? AND powers IS NOT NULL AND powers != '' LIMIT 1");
    if (p.bind(1, trust_id).row()) v["TRUST_PROTECTOR_POWERS"] = p.text(0);
  }
  {
    Query q(conn, "SELECT name, type, state, effective_date, established_date FROM trusts WHERE id = ?");
    if (q.bind(1, trust_id).row()) {
      v["TRUST_NAME"] = q.text(0);
      v["TRUST_TYPE"] = q.text(1);
      v["TRUST_STATE"] = v["GOVERNING_STATE"] = q.text(2);
      v["EFFECTIVE_DATE"] = q.text(3);
      v["ESTABLISHED_DATE"] = q.text(4);
      // The fixture's trust is of type "living", so the revocable wording is chosen in all three
      // statements.
      const bool revocable = q.text(1) == "living" || q.text(1) == "revocable";
      v["REVOCABILITY_STATEMENT"] = revocable ? "revocable" : "irrevocable";
      v["REVOCABILITY_LANGUAGE"] = revocable ? "expressly retains" : "does not retain";
      v["REVOCABILITY_POWER"] = revocable ? "to amend, revoke, or terminate this Trust"
                                          : "to amend or modify this Trust only as provided in its terms";
    }
  }
  {
    Query q(conn, "SELECT COALESCE(SUM(value), 0) FROM assets WHERE trust_id = ?");
    // The sum is divided by 100 and printed with two decimals and no thousands separators. The
    // fixture's values add up to 124,762,500, which prints as $1247625.00.
    if (q.bind(1, trust_id).row()) v["TOTAL_ASSET_VALUE"] = fmt::format("${:.2f}", q.real(0) / 100.0);
    Query assets(conn, "SELECT id, name FROM assets WHERE trust_id = ?");
    Query links(conn,
                "SELECT b.name FROM beneficiaries b JOIN asset_beneficiaries ab ON b.id = ab.beneficiary_id "
                "WHERE ab.asset_id = ?");
    assets.bind(1, trust_id);
    std::string allocation;
    while (assets.row()) {
      const std::string id = assets.text(0);
      // The link statement is prepared once and used again for each asset. It has to be reset
      // before the bind, because SQLite refuses to bind to a statement that has been stepped and
      // not reset.
      links.reset();
      links.bind(1, id);
      std::string line;
      while (links.row()) {
        // The asset's name goes in front of the first link only, so asset 5 gives one line with
        // its name, a colon and two beneficiaries. An asset without links leaves the line empty
        // and is skipped.
        line += line.empty() ? assets.text(1) + ": " : std::string(", ");
        line += links.text(0);
      }
      if (line.empty()) continue;
      if (!allocation.empty()) allocation += '\n';
      allocation += line;
    }
    v["ASSET_ALLOCATION"] = allocation.empty() ? "No specific asset allocations designated." : allocation;
  }
  return v;
}

bool ascii_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Builds the preview in three steps: pick each included clause's text, sort the texts by order,
// then fill the placeholders. Returns an empty text if the trust has no configuration or a clause
// has no template. The caller must hold the database lock throughout.
std::string baseline_preview(sqlite3* conn, const std::string& trust_id) {
  Query state_q(conn, "SELECT state FROM trusts WHERE id = ?");
  const std::string state = state_q.bind(1, trust_id).row() ? state_q.text(0) : std::string();
  Query config_q(conn, "SELECT clauses FROM trust_clause_configs WHERE trust_id = ?");
  if (!config_q.bind(1, trust_id).row()) return {};
  const nlohmann::json config = nlohmann::json::parse(config_q.text(0));
  std::vector<std::pair<long long, std::string>> parts;
  Query template_q(conn, "SELECT default_terms, state_variations FROM templates WHERE id = ?");
  for (const auto& entry : config) {
    if (!entry.value("is_included", false)) continue;
    const auto custom = entry.find("custom_text");
    // A non-empty custom text wins. A missing, null or empty one falls through to the template.
    std::string text = custom != entry.end() && custom->is_string() ? custom->get<std::string>() : std::string();
    if (text.empty()) {
      const std::string clause_id = entry.value("clause_id", "");
      template_q.reset();
      template_q.bind(1, clause_id);
      if (!template_q.row()) return {};
      text = template_q.text(0);
      if (!template_q.null(1)) {
        // With exceptions turned off, malformed JSON gives a discarded value that is not an
        // object, so the default terms stay. They also stay when there is no string for the
        // trust's state.
        const nlohmann::json variants = nlohmann::json::parse(template_q.text(1), nullptr, false);
        if (variants.is_object() && variants.contains(state) && variants[state].is_string()) text = variants[state];
      }
    }
    parts.emplace_back(entry.value("order", 0LL), std::move(text));
  }
  // A stable sort keeps clauses of equal order in configuration order. A clause without an order
  // counts as 0 and comes first among positive ones.
  std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  const std::map<std::string, std::string> values = baseline_values(conn, trust_id, config);
  std::string out;
  for (auto& [order, text] : parts) {
    for (const auto& [name, value] : values) {
      const std::string placeholder = "{{" + name + "}}";
      // The search resumes just past the inserted value, so a value that contains its own
      // placeholder is not expanded again and the loop ends.
      for (std::size_t at = text.find(placeholder); at != std::string::npos;
           at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    }
    // Runs after all known values are in, so each remaining {{word}} becomes a blank of 21
    // underscores. Braces around nothing or around other characters are left alone. Moving on by
    // one character finds the inner placeholder in "{{{NAME}}".
    for (std::size_t at = text.find("{{"); at != std::string::npos; at = text.find("{{", at + 1)) {
      std::size_t end = at + 2;
      while (end < text.size() && ascii_word(text[end])) ++end;
      if (end > at + 2 && text.compare(end, 2, "}}") == 0) text.replace(at, end + 2 - at, std::string(21, '_'));
    }
    out += text;
    out += "\n\n";
  }
  return out;
}

// The fixture is built once, outside the timed work. The two sides share reply and baseline_text
// by reference, so both must outlive the call to measure.
Result run_terms() {
  const std::string method =
      "ours = generate_terms_preview_command through the bridge; baseline = the same rows read with plain SQLite "
      "calls (each statement prepared once per preview) and the same texts filled with std::string::find";
  BenchDb bench;
  if (!bench.db) return failed(method, "the database did not open");
  Database& db = *bench.db;
  const std::string trust_id = build_trust(db);
  AppState state{&db};
  const Payload payload = nlohmann::json{{"trustId", trust_id}};

  Reply reply{false, {}};
  std::string baseline_text;
  // Each run of either side must give the same preview: ours as its reply text, the baseline's
  // text as our printer writes it.
  Side ours{
      .work = [&] { reply = bridge_invoke(state, "generate_terms_preview_command", payload); },
      .check = [&]() -> Check {
        if (!reply.ok) return std::unexpected("the preview answered " + reply.text.substr(0, 200));
        return expect(reply.text.size() > 1000, "the preview is nearly empty");
      },
  };
  Side plain{
      .work =
          [&] {
            // The lock is taken inside the timed work and held until the whole text is built, as
            // the connection is used throughout.
            auto guard = db.lock();
            baseline_text = baseline_preview(guard->conn(), trust_id);
          },
      .check = [&]() -> Check {
        std::string printed;
        // The reply is a JSON string, quoted and escaped, so the plain text is put in the same
        // form before comparing. This is done in the check to keep it out of the baseline's work.
        write_json_string(printed, baseline_text);
        return expect(printed == reply.text, "the baseline's preview differs from ours");
      },
  };
  // The baseline is compared with our latest reply, so ours runs first in the warm-ups.
  Result result = measure({.text = method, .limit = 1.4, .warmups = 2, .pairs = 15}, ours, plain);
  if (result.error.empty())
    result.notes.push_back(fmt::format("preview {} bytes, {} beneficiaries, {} assets, {} clauses", reply.text.size(),
                                       kBeneficiaries, kAssets, builtin_templates().size()));
  return result;
}

Result run_templates() {
  const std::string method =
      "ours = get_templates through the bridge; baseline = the same rows read with plain SQLite calls through a "
      "statement prepared once, printed with nlohmann's dump()";
  BenchDb bench;
  if (!bench.db) return failed(method, "the database did not open");
  Database& db = *bench.db;
  AppState state{&db};
  const Payload payload = nlohmann::json::object();
  std::size_t expected = 0;
  {
    auto guard = db.lock();
    Query count(guard->conn(), "SELECT count(*) FROM templates");
    if (count.row()) expected = static_cast<std::size_t>(count.integer(0));
  }
  // With a count of zero, an empty list would pass both checks below.
  if (expected == 0) return failed(method, "the catalogue is empty");
  Reply reply{false, {}};
  std::string baseline_text;
  // The statement must be prepared under the lock yet outlive that scope, hence the optional,
  // filled in place. It is declared after bench, so it is destroyed first and finalized while the
  // connection is still open.
  std::optional<Query> prepared;
  {
    auto guard = db.lock();
    prepared.emplace(guard->conn(),
                     "SELECT id, name, description, type, default_terms, required_fields, is_premium, "
                     "category FROM templates");
  }
  Query& q = *prepared;
  // Compares the number of entries only, not their contents or key order. Text that does not parse
  // gives a discarded value and so a failed check instead of an exception.
  const auto listed = [&](const std::string& text, const char* side) -> Check {
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    return expect(parsed.is_array() && parsed.size() == expected, std::string(side) + " did not list every template");
  };
  Side ours{
      .work = [&] { reply = bridge_invoke(state, "get_templates", payload); },
      .check = [&]() -> Check {
        if (!reply.ok) return std::unexpected("get_templates answered " + reply.text.substr(0, 200));
        return listed(reply.text, "ours");
      },
  };
  Side plain{
      .work =
          [&] {
            auto guard = db.lock();
            // Puts the shared statement back to its first row; the loop below leaves it at the end
            // after each run.
            q.reset();
            nlohmann::json list = nlohmann::json::array();
            while (q.row()) {
              list.push_back({{"id", q.text(0)},
                              {"name", q.text(1)},
                              {"description", q.text(2)},
                              {"type", q.text(3)},
                              {"default_terms", q.text(4)},
                              {"required_fields", q.text(5)},
                              {"is_premium", q.integer(6) != 0},
                              {"category", q.null(7) ? nlohmann::json(nullptr) : nlohmann::json(q.text(7))}});
            }
            baseline_text = list.dump();
          },
      .check = [&] { return listed(baseline_text, "the baseline"); },
  };
  Result result = measure({.text = method, .limit = 0.8, .warmups = 3, .pairs = 51}, ours, plain);
  if (result.error.empty())
    result.notes.push_back(fmt::format("reply {} bytes, baseline {} bytes", reply.text.size(), baseline_text.size()));
  return result;
}

// The two run functions are not called directly here; they are reached through these objects,
// which pair each with its case name.
Register terms_case{"terms", run_terms};
Register templates_case{"templates", run_templates};

}  // namespace
}  // namespace brindlemar::bench
