// The turning of an amendment operation's record into the form its reply carries. Command
// bodies run their operation under `Database::read` or `Database::write`.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "models/json_text.h"

namespace brindlemar {

// A record, or a list of records, as its text form (declaration key order).
template <class T>
std::expected<std::string, std::string> text_form(std::expected<T, std::string>&& value) {
  if (!value) return std::unexpected(std::move(value.error()));
  std::string text;
  to_json_text(text, *value);
  return text;
}

// A record as its value tree (sorted keys).
template <class T>
std::expected<nlohmann::json, std::string> value_form(std::expected<T, std::string>&& value) {
  if (!value) return std::unexpected(std::move(value.error()));
  return to_json_value(*value);
}

// A value tree as compact JSON text.
inline std::expected<std::string, std::string> compact_text(std::expected<nlohmann::json, std::string>&& value) {
  if (!value) return std::unexpected(std::move(value.error()));
  return json_value_text(*value);
}

}  // namespace brindlemar
