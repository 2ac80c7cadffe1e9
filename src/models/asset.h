// Asset: one row of `assets`, a piece of property held by a trust. Text form, value tree and
// reader (the reader serves the decryption of listed assets). `asset_type` mirrors the column
// `type`. Personal fields: account_number, address, city, state, zip, carried as stored.
#pragma once

#include <optional>
#include <string>

#include "models/record_fields.h"

namespace brindlemar {

struct Asset {
  static constexpr std::string_view kRecordName = "Asset";

  std::string id;
  std::string trust_id;
  std::string name;
  std::optional<std::string> asset_type;
  std::optional<std::string> description;
  std::optional<double> value;
  std::optional<std::string> account_number;
  std::optional<std::string> institution;
  std::optional<std::string> location;
  std::optional<std::string> allocated_to;
  std::optional<std::string> notes;
  std::optional<std::string> address;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> zip;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;

  template <class Self, class V>
  static void fields(Self& self, V&& v) {
    v("id", self.id);
    v("trust_id", self.trust_id);
    v("name", self.name);
    v("asset_type", self.asset_type);
    v("description", self.description);
    v("value", self.value);
    v("account_number", self.account_number);
    v("institution", self.institution);
    v("location", self.location);
    v("allocated_to", self.allocated_to);
    v("notes", self.notes);
    v("address", self.address);
    v("city", self.city);
    v("state", self.state);
    v("zip", self.zip);
    v("created_at", self.created_at);
    v("updated_at", self.updated_at);
  }

  bool operator==(const Asset&) const = default;
};

template <>
inline constexpr bool kHasReader<Asset> = true;

void to_json_text(std::string& out, const Asset& asset);
nlohmann::json to_json_value(const Asset& asset);

}  // namespace brindlemar
