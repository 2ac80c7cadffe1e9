#include "services/trust_service/trust_tax_id.h"

#include <nlohmann/json.hpp>

#include "db/audit_log.h"
#include "db/statement.h"
#include "encryption/field_encryption.h"
#include "encryption/pii_rows.h"
#include "models/json_text.h"
#include "services/trust_service/trust_records.h"

namespace brindlemar {

namespace {

// The stored settings as one JSON value; NULL or unparsable text counts as null.
nlohmann::json parse_settings(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  try {
    return nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception&) {
    return nullptr;
  }
}

// Loads the trust, lets `change` edit its settings object (a non-object starts empty), stores
// the object and writes the audit entry.
template <class F>
std::expected<void, std::string> rewrite_settings(Database& db, const std::string& trust_id, std::string_view details,
                                                  F&& change) {
  return db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    auto trust = load_trust(conn, trust_id);
    if (!trust) return std::unexpected(trust.error());

    nlohmann::json settings = parse_settings(trust->trust_settings);
    if (!settings.is_object()) settings = nlohmann::json::object();
    change(settings);

    if (auto stored = store_trust_settings(conn, trust_id, json_value_text(settings)); !stored) return stored;
    (void)log_audit(conn, trust_id, "update", "trust", trust_id, details);
    return {};
  });
}

}  // namespace

std::expected<std::optional<std::string>, std::string> get_trust_tax_id(Database& db, std::string trust_id) {
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  auto trust = load_trust(guard->conn(), trust_id);
  if (!trust) return std::unexpected(trust.error());
  const nlohmann::json settings = parse_settings(trust->trust_settings);
  if (!settings.is_object()) return std::optional<std::string>{};
  const auto it = settings.find("tax_id");
  if (it == settings.end() || !it->is_string()) return std::optional<std::string>{};
  return std::optional<std::string>(decrypt_if_encrypted(it->get_ref<const std::string&>()));
}

std::expected<void, std::string> set_trust_tax_id(Database& db, std::string trust_id, std::string tax_id) {
  return rewrite_settings(db, trust_id, "Updated tax ID",
                          [&](nlohmann::json& settings) { settings["tax_id"] = encrypt_or_keep(tax_id); });
}

std::expected<void, std::string> clear_trust_tax_id(Database& db, std::string trust_id) {
  return rewrite_settings(db, trust_id, "Cleared tax ID", [](nlohmann::json& settings) { settings.erase("tax_id"); });
}

}  // namespace brindlemar
