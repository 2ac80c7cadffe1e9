#include "services/export_service/certificate_data.h"

#include <array>
#include <optional>
#include <utility>

#include <fmt/format.h>


namespace brindlemar {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPowers = {{
    {"tax_matters", "Handle tax matters"},
    {"borrow_money", "Borrow money and pledge trust property as security"},
    {"invest_assets", "Invest trust assets"},
    {"manage_accounts", "Open, maintain, and close accounts at financial institutions"},
    {"buy_sell_property",
     "Buy, sell, convey, pledge, mortgage, lease, or transfer title to real or personal property"},
    {"make_distributions", "Make distributions to beneficiaries"},
}};

// Column `index` as text, NULL as the empty text; nothing for any other storage class.
std::optional<std::string> optional_column(const Statement& stmt, int index) {
  auto value = stmt.optional_text(index);
  if (!value) return std::nullopt;
  return value->value_or(std::string());
}

// Reads rows with `read` until the statement ends or fails; unreadable rows are skipped.
template <class Row, class Read>
std::vector<Row> read_rows(Statement& stmt, Read read) {
  std::vector<Row> rows;
  for (;;) {
    auto step = stmt.step();
    if (!step || *step == StepResult::Done) break;
    if (auto row = read(stmt)) rows.push_back(std::move(*row));
  }
  return rows;
}

template <std::size_t N>
std::optional<std::array<std::string, N>> read_texts(const Statement& stmt) {
  std::array<std::string, N> texts;
  auto name = stmt.text(0);
  if (!name) return std::nullopt;
  texts[0] = std::move(*name);
  for (std::size_t i = 1; i < N; ++i) {
    auto value = optional_column(stmt, static_cast<int>(i));
    if (!value) return std::nullopt;
    texts[i] = std::move(*value);
  }
  return texts;
}

std::vector<TrusteeRef> filter_roles(const std::vector<CertificateTrusteeRow>& rows, auto matches) {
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
    std::string text = key;
    for (const auto& [power, sentence] : kPowers)
      if (key == power) text = sentence;
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<CertificateTrusteeRow> read_certificate_trustee_rows(Statement& stmt) {
  return read_rows<CertificateTrusteeRow>(stmt, [](const Statement& s) -> std::optional<CertificateTrusteeRow> {
    auto t = read_texts<7>(s);
    if (!t) return std::nullopt;
    auto& v = *t;
    return CertificateTrusteeRow{std::move(v[0]), std::move(v[1]), std::move(v[2]), std::move(v[3]),
                                 std::move(v[4]), std::move(v[5]), std::move(v[6])};
  });
}

std::vector<CertificateGrantorRow> read_certificate_grantor_rows(Statement& stmt) {
  return read_rows<CertificateGrantorRow>(stmt, [](const Statement& s) -> std::optional<CertificateGrantorRow> {
    auto t = read_texts<5>(s);
    if (!t) return std::nullopt;
    auto& v = *t;
    return CertificateGrantorRow{std::move(v[0]), std::move(v[1]), std::move(v[2]), std::move(v[3]), std::move(v[4])};
  });
}

std::vector<TrusteeRef> filter_acting_trustees(const std::vector<CertificateTrusteeRow>& rows) {
  return filter_roles(rows, [](const std::string& role) { return role == "primary" || role == "co_trustee"; });
}

std::vector<TrusteeRef> filter_successor_trustees(const std::vector<CertificateTrusteeRow>& rows) {
  return filter_roles(rows, [](const std::string& role) { return role == "successor"; });
}

std::vector<std::string> format_trustee_lines(const std::vector<TrusteeRef>& rows) {
  std::vector<std::string> lines;
  for (const CertificateTrusteeRow& r : rows) {
    const std::string address = r.address.empty() ? std::string("Address on file")
                                                  : fmt::format("{}, {}, {} {}", r.city, r.state, r.zip, r.address);
    lines.push_back(fmt::format("{} - {}", r.name, address));
  }
  return lines;
}

std::vector<std::string> format_grantor_lines(const std::vector<CertificateGrantorRow>& rows) {
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const auto& r : rows)
    lines.push_back(r.address.empty() ? r.name : fmt::format("{}, {}, {} {} {}", r.name, r.city, r.state, r.zip, r.address));
  return lines;
}

std::vector<std::string> format_party_address_lines(const std::vector<TrusteeRef>& rows) {
  std::vector<std::string> lines;
  lines.reserve(rows.size());
  for (const CertificateTrusteeRow& r : rows)
    lines.push_back(fmt::format("{} - {}, {}, {} {}", r.name, r.city, r.state, r.zip, r.address));
  return lines;
}

}  // namespace brindlemar
