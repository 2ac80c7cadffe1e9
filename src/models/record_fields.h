// The machinery behind every record's JSON forms. A record declares its fields once:
//
//   template <class Self, class V> static void fields(Self& self, V&& v) {
//     v("id", self.id); v("trust_id", self.trust_id); ...
//   }
//
// in declaration order, and the three forms are generic walks over that list, chosen by each
// field's C++ type:
//   - text form: compact JSON written straight into a buffer, members in declaration order, an
//     absent optional as null, floats by the house float rule (non-finite -> null);
//   - value tree: a nlohmann object (keys kept sorted); floats stay number_float, a signed
//     32-bit value goes in unsigned when >= 0 and signed when negative;
//   - reader: the inverse of the value tree; non-optional fields are the required ones.
// So keys and kinds cannot drift between the forms. Keys are plain snake_case identifiers and
// are written without escaping. Stateless; safe on any thread for data the caller owns.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "models/json_text.h"

namespace brindlemar {

// Records that can be read back from a value tree opt in by specialising this to true.
template <class R>
inline constexpr bool kHasReader = false;

// The most a list's text reserves ahead of what it has written. The estimate from the first
// record is only a guess: one long record first (a trust with a megabyte of terms ahead of
// thousands without) would otherwise reserve gigabytes, every page of which the wipe of the
// reply then touches. Past this the buffer doubles as it fills.
inline constexpr std::size_t kListTextReserveCeiling = std::size_t{4} << 20;

// A list of records as a JSON array of their text forms, in list order ("[]" when empty).
template <class R>
  requires requires(std::string& out, const R& r) { to_json_text(out, r); }
void to_json_text(std::string& out, const std::vector<R>& records) {
  const std::size_t start = out.size();
  out.push_back('[');
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) out.push_back(',');
    to_json_text(out, records[i]);
    if (i == 0 && records.size() > 1) {
      // Grow once, sized from the first element with some slack, rather than doubling a small
      // buffer a dozen times: fresh large blocks cost a page fault per page.
      const std::size_t first = out.size() - start;
      const std::size_t rest = records.size() - 1;
      const std::size_t each = first + first / 4 + 1;
      const std::size_t ahead = each > kListTextReserveCeiling / rest ? kListTextReserveCeiling : each * rest + 1;
      out.reserve(out.size() + ahead);
    }
  }
  out.push_back(']');
}

namespace record_fields {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class>
inline constexpr bool kUnsupportedKind = false;

// ---- text form ----------------------------------------------------------------------------

template <class T>
void write_text_value(std::string& out, const T& value) {
  if constexpr (is_optional<T>::value) {
    if (value) write_text_value(out, *value);
    else out.append("null");
  } else if constexpr (std::is_same_v<T, std::string>) {
    write_json_string(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (std::is_same_v<T, double>) {
    write_json_float(out, value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    write_json_int(out, value);
  } else if constexpr (std::is_integral_v<T>) {
    write_json_uint(out, value);
  } else {
    // A nested record or a list of records: its own text form, found by ADL.
    to_json_text(out, value);
  }
}

struct TextWriter {
  std::string& out;
  bool first = true;

  template <class T>
  void operator()(std::string_view key, const T& value) {
    if (!first) out.push_back(',');
    first = false;
    out.push_back('"');
    out.append(key);
    out.append("\":", 2);
    write_text_value(out, value);
  }
};

template <class R>
void write_text(std::string& out, const R& record) {
  out.push_back('{');
  R::fields(record, TextWriter{out});
  out.push_back('}');
}

// ---- value tree ---------------------------------------------------------------------------

template <class T>
nlohmann::json tree_value(const T& value) {
  if constexpr (is_optional<T>::value) {
    return value ? tree_value(*value) : nlohmann::json(nullptr);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) {
    return nlohmann::json(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    if (value >= 0) return nlohmann::json(static_cast<std::uint64_t>(value));
    return nlohmann::json(static_cast<std::int64_t>(value));
  } else if constexpr (std::is_integral_v<T>) {
    return nlohmann::json(static_cast<std::uint64_t>(value));
  } else {
    static_assert(kUnsupportedKind<T>, "nested records have no value-tree form");
  }
}

struct TreeWriter {
  nlohmann::json& object;

  template <class T>
  void operator()(std::string_view key, const T& value) {
    object[std::string(key)] = tree_value(value);
  }
};

template <class R>
nlohmann::json write_tree(const R& record) {
  nlohmann::json object = nlohmann::json::object();
  R::fields(record, TreeWriter{object});
  return object;
}

// ---- pretty text, in the value tree's order -----------------------------------------------

// The fields' keys with their places in declaration order, sorted as the value tree keeps them.
template <class R>
const std::vector<std::pair<std::string_view, std::size_t>>& sorted_fields() {
  static const auto order = [] {
    std::vector<std::pair<std::string_view, std::size_t>> keys;
    const R blank{};
    R::fields(blank, [&](std::string_view key, const auto&) { keys.emplace_back(key, keys.size()); });
    std::sort(keys.begin(), keys.end());
    return keys;
  }();
  return order;
}

// The record printed by `out` as the pretty form of its value tree prints, without building the
// tree: each scalar the tree holds prints as the text form writes it. For records of scalars.
template <class R>
void write_pretty(JsonPrettyWriter& out, const R& record) {
  out.begin_object();
  for (const auto& [key, place] : sorted_fields<R>()) {
    out.key(key);
    std::size_t i = 0;
    R::fields(record, [&](std::string_view, const auto& value) {
      if (i++ == place) write_text_value(out.value_text(), value);
    });
  }
  out.end();
}

// ---- reader -------------------------------------------------------------------------------

std::string_view json_kind_name(const nlohmann::json& value);

// Reads one present, non-null member into a field of type T; the failure text names the key.
template <class T>
std::expected<void, std::string> read_value(std::string_view key, nlohmann::json& member, T& field) {
  const auto wrong_kind = [&](std::string_view expected) {
    return std::unexpected(fmt::format("field \"{}\": expected {}, found {}", key, expected, json_kind_name(member)));
  };
  if constexpr (std::is_same_v<T, std::string>) {
    if (!member.is_string()) return wrong_kind("a string");
    field = std::move(member.get_ref<std::string&>());
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!member.is_boolean()) return wrong_kind("a boolean");
    field = member.get<bool>();
  } else if constexpr (std::is_same_v<T, double>) {
    // An integer number is taken as the nearest float.
    if (!member.is_number()) return wrong_kind("a number");
    field = member.get<double>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!member.is_number_integer()) return wrong_kind("an integer");
    const bool fits = member.is_number_unsigned()
                          ? member.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                          : std::in_range<T>(member.get<std::int64_t>());
    if (!fits) return std::unexpected(fmt::format("field \"{}\": integer {} out of range", key, member.dump()));
    field = member.is_number_unsigned() ? static_cast<T>(member.get<std::uint64_t>())
                                        : static_cast<T>(member.get<std::int64_t>());
  } else {
    static_assert(kUnsupportedKind<T>, "nested records have no reader");
  }
  return {};
}

struct TreeReader {
  nlohmann::json& object;
  std::string error;

  template <class T>
  void operator()(std::string_view key, T& field) {
    if (!error.empty()) return;
    // Keys are matched byte for byte; members with other keys are never looked at.
    const auto it = object.find(key);
    const bool supplied = it != object.end() && !(is_optional<T>::value && it->is_null());
    if (!supplied) {
      if constexpr (is_optional<T>::value) field.reset();
      else error = fmt::format("missing field \"{}\"", key);
      return;
    }
    std::expected<void, std::string> read;
    if constexpr (is_optional<T>::value) read = read_value(key, *it, field.emplace());
    else read = read_value(key, *it, field);
    if (!read) error = std::move(read.error());
  }
};

template <class R>
std::expected<R, std::string> read_tree(nlohmann::json value) {
  if (!value.is_object())
    return std::unexpected(fmt::format("{}: expected a JSON object, found {}", R::kRecordName, json_kind_name(value)));
  R record{};
  TreeReader reader{value, {}};
  R::fields(record, reader);
  if (!reader.error.empty()) return std::unexpected(fmt::format("{}: {}", R::kRecordName, reader.error));
  return record;
}

}  // namespace record_fields

// Reads a record back from the value tree its own writer produced (some strings may have been
// replaced since). Only the records that opt in through kHasReader have a reader.
template <class R>
  requires kHasReader<R>
std::expected<R, std::string> record_from_json_value(nlohmann::json value) {
  return record_fields::read_tree<R>(std::move(value));
}

}  // namespace brindlemar
