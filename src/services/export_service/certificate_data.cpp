/*
 * Turns the rows and keys of a trust into the texts a certificate prints. Power keys are swapped
 * for sentences from a fixed catalogue, trustee rows are picked by role, and party rows become one
 * line each. The role filters hand out references into the caller's rows, and two of the line
 * formatters take those references, so the rows must outlive the filtered lists.
 */
#include "services/export_service/certificate_data.h"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace brindlemar {

namespace {

// Looked up by exact key in power_texts. The keys must stay distinct, because the lookup runs
// through the whole table and a later duplicate would win.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPowers = {{
    {"tax_matters", "Handle tax matters"},
    {"borrow_money", "Borrow money and pledge trust property as security"},
    {"invest_assets", "Invest trust assets"},
    {"manage_accounts", "Open, maintain, and close accounts at financial institutions"},
    {"buy_sell_property", "Buy, sell, convey, pledge, mortgage, lease, or transfer title to real or personal property"},
    {"make_distributions", "Make distributions to beneficiaries"},
}};

// Keeps the row order and copies no row. The references break if the caller adds, removes or moves
// rows, but a field changed in place shows through them.
std::vector<TrusteeRef> filter_roles(const std::vector<TrusteeRow>& rows, auto matches) {
  std::vector<TrusteeRef> out;
  for (const auto& row : rows)
    if (matches(row.role)) out.emplace_back(row);
  return out;
}

}  // namespace

std::vector<std::string> power_texts(const std::vector<std::string>& keys) {
  std::vector<std::string> texts;
  texts.reserve(keys.size());
  for (const auto& key : keys) {
    // Starting from the key itself lets free wording pass through: "borrow_money" becomes its
    // sentence, while "Borrow_Money" is printed unchanged.
    std::string text = key;
    for (const auto& [power, sentence] : kPowers)
      if (key == power) text = sentence;
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<TrusteeRef> filter_acting_trustees(const std::vector<TrusteeRow>& rows) {
  return filter_roles(rows, [](const std::string& role) { return role == "primary" || role == "co_trustee"; });
}

std::vector<TrusteeRef> filter_successor_trustees(const std::vector<TrusteeRow>& rows) {
  return filter_roles(rows, [](const std::string& role) { return role == "successor"; });
}

std::vector<std::string> format_trustee_lines(const std::vector<TrusteeRef>& rows) {
  std::vector<std::string> lines;
  for (const TrusteeRow& r : rows) {
    // The address field alone decides: a row with a city but an empty address still reads "Address
    // on file".
    const std::string address = r.address.empty() ? std::string("Address on file")
                                                  : fmt::format("{}, {}, {} {}", r.city, r.state, r.zip, r.address);
    lines.push_back(fmt::format("{} - {}", r.name, address));
  }
  return lines;
}

std::vector<std::string> format_grantor_lines(const std::vector<GrantorRow>& rows) {
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const auto& r : rows)
    lines.push_back(r.address.empty() ? r.name
                                      : fmt::format("{}, {}, {} {} {}", r.name, r.city, r.state, r.zip, r.address));
  return lines;
}

std::vector<std::string> format_party_address_lines(const std::vector<TrusteeRef>& rows) {
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const TrusteeRow& r : rows)
    lines.push_back(fmt::format("{} - {}, {}, {} {}", r.name, r.city, r.state, r.zip, r.address));
  return lines;
}

}  // namespace brindlemar
