/*
 * Reads single arguments out of a command's payload as typed values, or gives an error text that
 * names the command and the key. Most accessors hand a converter to required or optional, which
 * find the key through member, settle what absence and null mean, and run the converter on the
 * rest; json calls member directly. The request is only read, so arguments can be fetched in any
 * order and more than once.
 */
#include "commands/command_args.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

#include "models/json_text.h"

namespace brindlemar::args {

namespace {

std::string rejection(const CommandRequest& req, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, req.name, reason);
}

// The command is named twice: "invalid args `trustId` for command `get_amendments`: command
// get_amendments missing required key trustId".
std::string missing(const CommandRequest& req, std::string_view key) {
  return rejection(req, key, fmt::format("command {} missing required key {}", req.name, key));
}

std::string bytes_payload(const CommandRequest& req, std::string_view key) {
  return rejection(req, key,
                   fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", req.name,
                               key));
}

// The number 5 where text is wanted gives "invalid type: integer `5`, expected a string" after the
// common prefix.
std::string wrong_type(const CommandRequest& req, std::string_view key, const nlohmann::json& found,
                       std::string_view expected) {
  return rejection(req, key, fmt::format("invalid type: {}, expected {}", describe_value(found), expected));
}

// The member the key names: nullptr when absent (a non-object payload has no members).
// Fails only for a raw-bytes payload.
std::expected<const nlohmann::json*, std::string> member(const CommandRequest& req, std::string_view key) {
  // The pointer returned leads into the request's own payload, so it is valid only as long as the
  // request is.
  const auto* json = std::get_if<nlohmann::json>(&req.payload);
  if (json == nullptr) return std::unexpected(bytes_payload(req, key));
  // A payload such as an array is treated like an object without the key: required kinds report it
  // missing, optional kinds are absent.
  if (!json->is_object()) return nullptr;
  const auto it = json->find(key);
  if (it == json->end()) return nullptr;
  return &*it;
}

std::expected<std::string, std::string> as_text(const CommandRequest& req, std::string_view key,
                                                const nlohmann::json& value) {
  if (!value.is_string()) return std::unexpected(wrong_type(req, key, value, "a string"));
  return value.get<std::string>();
}

// A secret's text always on the heap, never inline in the string: each move then hands its one
// buffer on, and no copy of a short passphrase is left in a frame that a move passed through.
std::expected<std::string, std::string> as_secret_text(const CommandRequest& req, std::string_view key,
                                                       const nlohmann::json& value) {
  if (!value.is_string()) return std::unexpected(wrong_type(req, key, value, "a string"));
  // Taken by reference, since get would make another copy of the secret.
  const auto& text = value.get_ref<const std::string&>();
  std::string out;
  // A 10-byte passphrase still reserves 32 bytes, more than the usual libraries keep inline (15 or
  // 22 characters). The reserve must come before the append, or the text would be stored inline
  // first.
  out.reserve(std::max<std::size_t>(text.size(), 32));
  out.append(text);
  return out;
}

std::expected<std::uint32_t, std::string> as_u32(const CommandRequest& req, std::string_view key,
                                                 const nlohmann::json& value) {
  // The parser stores non-negative integers as unsigned, so this is the usual path. 4294967295
  // passes and 4294967296 is rejected as an invalid value. A float such as 3.0 matches neither
  // integer branch and is reported as a wrong type.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(
          rejection(req, key, fmt::format("invalid value: {}, expected u32", describe_value(value))));
    return static_cast<std::uint32_t>(v);
  }
  if (value.is_number_integer()) {  // values built in code, "-0" and negatives are signed
    const auto v = value.get<std::int64_t>();
    // The lower bound is tested before the cast, which would turn -1 into 4294967295.
    if (v >= 0 && v <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(v);
    return std::unexpected(rejection(req, key, fmt::format("invalid value: {}, expected u32", describe_value(value))));
  }
  return std::unexpected(wrong_type(req, key, value, "u32"));
}

std::expected<std::vector<std::string>, std::string> as_text_list(const CommandRequest& req, std::string_view key,
                                                                  const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected(wrong_type(req, key, value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    // One element of another type, null included, fails the whole list; the error describes that
    // element but not its position. An empty array gives an empty list.
    if (!element.is_string()) return std::unexpected(wrong_type(req, key, element, "a string"));
    out.push_back(element.get<std::string>());
  }
  return out;
}

// Required kinds: absent fails, null is a wrong type.
template <class F>
auto required(const CommandRequest& req, std::string_view key, F&& convert)
    -> decltype(convert(std::declval<const nlohmann::json&>())) {
  auto found = member(req, key);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) return std::unexpected(missing(req, key));
  // A null member reaches the converter, which refuses it as "invalid type: null", so the caller
  // can tell it from a missing key.
  return convert(**found);
}

// Optional kinds: absent and null are both "absent".
template <class T, class F>
std::expected<std::optional<T>, std::string> optional(const CommandRequest& req, std::string_view key, F&& convert) {
  auto found = member(req, key);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr || (*found)->is_null()) return std::optional<T>{};
  auto value = convert(**found);
  // A present value of the wrong type is an error, not an absence, so a mistyped optional argument
  // is not silently ignored.
  if (!value) return std::unexpected(value.error());
  return std::optional<T>(std::move(*value));
}

}  // namespace

// Scalars appear with their value, strings in JSON quotes, while arrays and objects are named by
// kind only, which keeps the message short for large ones.
std::string describe_value(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null: return "null";
    case T::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    // Signed and unsigned integers are read through their own types, because a value above the
    // signed 64-bit maximum would come out negative otherwise.
    case T::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case T::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case T::number_float: {
      std::string digits;
      write_json_float(digits, value.get<double>());
      return fmt::format("floating point `{}`", digits);
    }
    case T::string: {
      std::string quoted;
      write_json_string(quoted, value.get_ref<const std::string&>());
      return "string " + quoted;
    }
    case T::array: return "sequence";
    case T::object: return "map";
    default: return "unknown";
  }
}

std::expected<std::string, std::string> text(const CommandRequest& req, std::string_view key) {
  return required(req, key, [&](const nlohmann::json& v) { return as_text(req, key, v); });
}

std::expected<std::optional<std::string>, std::string> opt_text(const CommandRequest& req, std::string_view key) {
  return optional<std::string>(req, key, [&](const nlohmann::json& v) { return as_text(req, key, v); });
}

std::expected<std::string, std::string> secret_text(const CommandRequest& req, std::string_view key) {
  return required(req, key, [&](const nlohmann::json& v) { return as_secret_text(req, key, v); });
}

std::expected<std::optional<std::string>, std::string> opt_secret_text(const CommandRequest& req,
                                                                       std::string_view key) {
  return optional<std::string>(req, key, [&](const nlohmann::json& v) { return as_secret_text(req, key, v); });
}

std::expected<bool, std::string> boolean(const CommandRequest& req, std::string_view key) {
  return required(req, key, [&](const nlohmann::json& v) -> std::expected<bool, std::string> {
    // Only JSON true and false count; 1 or "true" is a wrong type.
    if (!v.is_boolean()) return std::unexpected(wrong_type(req, key, v, "a boolean"));
    return v.get<bool>();
  });
}

// Keeps three outcomes apart: true, false, and absent or null, for which the caller picks the
// default.
std::expected<std::optional<bool>, std::string> opt_bool(const CommandRequest& req, std::string_view key) {
  return optional<bool>(req, key, [&](const nlohmann::json& v) -> std::expected<bool, std::string> {
    if (!v.is_boolean()) return std::unexpected(wrong_type(req, key, v, "a boolean"));
    return v.get<bool>();
  });
}

std::expected<std::uint32_t, std::string> u32(const CommandRequest& req, std::string_view key) {
  return required(req, key, [&](const nlohmann::json& v) { return as_u32(req, key, v); });
}

std::expected<std::optional<std::uint32_t>, std::string> opt_u32(const CommandRequest& req, std::string_view key) {
  return optional<std::uint32_t>(req, key, [&](const nlohmann::json& v) { return as_u32(req, key, v); });
}

std::expected<std::vector<std::string>, std::string> text_list(const CommandRequest& req, std::string_view key) {
  return required(req, key, [&](const nlohmann::json& v) { return as_text_list(req, key, v); });
}

// Null or a missing key gives no list, whereas [] gives a list that is present and empty.
std::expected<std::optional<std::vector<std::string>>, std::string> opt_text_list(const CommandRequest& req,
                                                                                  std::string_view key) {
  return optional<std::vector<std::string>>(req, key,
                                            [&](const nlohmann::json& v) { return as_text_list(req, key, v); });
}

// Returns a copy of the member without converting it. Null is an ordinary value here and is passed
// on, so only a missing key or a raw-bytes payload fails.
std::expected<nlohmann::json, std::string> json(const CommandRequest& req, std::string_view key) {
  auto found = member(req, key);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) return std::unexpected(missing(req, key));
  return **found;
}

}  // namespace brindlemar::args
