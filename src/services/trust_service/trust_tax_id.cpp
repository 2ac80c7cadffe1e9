/*
 * A trust's tax ID has no column of its own: it is the "tax_id" member of the JSON object in the
 * trust's settings. Setting and clearing share one path that loads the settings, edits them,
 * stores them whole and logs the change in a single transaction. Reading uses the same parser and
 * decrypts the member before returning it.
 */
#include "services/trust_service/trust_tax_id.h"

#include <nlohmann/json.hpp>

#include "db/audit_log.h"
#include "db/statement.h"
#include "encryption/field_encryption.h"
#include "encryption/lock_settings.h"
#include "encryption/pii_rows.h"
#include "models/json_text.h"
#include "services/trust_service/trust_records.h"

namespace brindlemar {

namespace {

// The stored settings as one JSON value; NULL or unparsable text counts as null.
nlohmann::json parse_settings(const std::optional<std::string>& text) {
  // Callers test for an object, so the null returned here means "no settings" to a reader and
  // "start empty" to a writer.
  if (!text) return nullptr;
  try {
    return nlohmann::json::parse(*text);
  } catch (const nlohmann::json::exception&) {
    return nullptr;
  }
}

// Loads the trust, lets `change` edit its settings object (a non-object starts empty; an error
// stops the write), stores the object and writes the audit entry.
template <class F>
std::expected<void, std::string> rewrite_settings(Database& db, const std::string& trust_id, std::string_view details,
                                                  F&& change) {
  return db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    auto trust = load_trust(conn, trust_id);
    if (!trust) return std::unexpected(trust.error());

    nlohmann::json settings = parse_settings(trust->trust_settings);
    if (!settings.is_object()) settings = nlohmann::json::object();
    // Runs before anything is stored, so an error from `change` leaves the settings and the audit
    // trail as they were.
    if (auto changed = change(conn, settings); !changed) return changed;

    // The whole object is written back, so other members, such as `auto_regenerate`, survive a
    // change of the tax ID.
    if (auto stored = store_trust_settings(conn, trust_id, json_value_text(settings)); !stored) return stored;
    (void)log_audit(conn, trust_id, "update", "trust", trust_id, details);
    return {};
  });
}

}  // namespace

std::expected<std::optional<std::string>, std::string> get_trust_tax_id(Database& db, std::string trust_id) {
  // Decrypted under the database lock, so a passphrase change cannot swap the key in between.
  return db.read([&](sqlite3* conn) -> std::expected<std::optional<std::string>, std::string> {
    auto trust = load_trust(conn, trust_id);
    if (!trust) return std::unexpected(trust.error());
    const nlohmann::json settings = parse_settings(trust->trust_settings);
    if (!settings.is_object()) return std::optional<std::string>{};
    const auto it = settings.find("tax_id");
    // A missing member and one that is not a string both count as no tax ID, not as an error.
    if (it == settings.end() || !it->is_string()) return std::optional<std::string>{};
    return std::optional<std::string>(decrypt_if_encrypted(it->get_ref<const std::string&>()));
  });
}

// The audit text is fixed, so the tax ID itself does not appear in the entry.
std::expected<void, std::string> set_trust_tax_id(Database& db, std::string trust_id, std::string tax_id) {
  return rewrite_settings(db, trust_id, "Updated tax ID",
                          [&](sqlite3* conn, nlohmann::json& settings) -> std::expected<void, std::string> {
                            // With a key loaded the second argument is plainly true; only without
                            // one is the stored lock setting looked up, on the connection of this
                            // transaction. If sealing fails, nothing is stored.
                            auto sealed = has_encryption_key()
                                              ? seal_personal_value(tax_id, true)
                                              : seal_personal_value(tax_id, lock_settings::passphrase_stored(conn));
                            if (!sealed) return std::unexpected(sealed.error());
                            settings["tax_id"] = std::move(*sealed);
                            return {};
                          });
}

std::expected<void, std::string> clear_trust_tax_id(Database& db, std::string trust_id) {
  return rewrite_settings(db, trust_id, "Cleared tax ID",
                          [](sqlite3*, nlohmann::json& settings) -> std::expected<void, std::string> {
                            // Erasing a missing member does nothing, so clearing twice succeeds;
                            // the settings are still rewritten and the audit entry is still
                            // attempted.
                            settings.erase("tax_id");
                            return {};
                          });
}

}  // namespace brindlemar
