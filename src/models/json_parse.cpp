#include "models/json_parse.h"

#include <fmt/format.h>

#include "models/json_text.h"

namespace brindlemar {

namespace {

// Whether brackets outside strings nest deeper than `limit`. For valid JSON this is the
// nesting of its values; for invalid JSON the parser stops at the first error, never deeper
// than what is counted here. A linear scan is much cheaper than checking from a parser
// callback, which also slows every value down.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::expected<nlohmann::json, JsonParseError> parse_json_with_limit(std::string_view text, int max_depth,
                                                                    int enclosing_levels) {
  if (nests_deeper_than(text, max_depth + enclosing_levels)) return std::unexpected(JsonParseError{true, {}});
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(JsonParseError{false, sanitize_utf8(e.what())});
  }
}

std::expected<nlohmann::json, std::string> parse_json_limited(std::string_view text, int max_depth,
                                                              int enclosing_levels) {
  auto parsed = parse_json_with_limit(text, max_depth, enclosing_levels);
  if (parsed) return std::move(*parsed);
  if (parsed.error().too_deep) return std::unexpected(fmt::format("payload is nested more than {} levels deep", max_depth));
  return std::unexpected(fmt::format("invalid JSON: {}", parsed.error().message));
}

double JsonFlat::Value::real() const {
  switch (type()) {
    case Type::Integer: return static_cast<double>(node().number.integer);
    case Type::Unsigned: return static_cast<double>(node().number.unsigned_integer);
    case Type::Real: return node().number.real;
    default: return 0;
  }
}

std::string_view JsonFlat::Value::string() const {
  return std::string_view(flat_->strings_).substr(node().text_offset, node().text_length);
}

std::vector<JsonFlat::Value> JsonFlat::Value::children() const {
  std::vector<Value> out;
  if (!is_array() && !is_object()) return out;
  for (std::size_t i = index_ + 1; i < node().end; i = flat_->nodes_[i].end) out.push_back(Value(flat_, i));
  return out;
}

JsonFlat::Value JsonFlat::Value::member(std::string_view key) const {
  Value found;
  if (!is_object()) return found;
  const std::string_view strings = flat_->strings_;
  for (std::size_t i = index_ + 1; i < node().end; i = flat_->nodes_[i].end) {
    const Node& child = flat_->nodes_[i];
    if (strings.substr(child.key_offset, child.key_length) == key) found = Value(flat_, i);
  }
  return found;
}

bool JsonFlat::Value::contains(std::string_view key) const { return member(key).flat_ != nullptr; }

nlohmann::json JsonFlat::Value::tree() const {
  switch (type()) {
    case Type::Null: return nullptr;
    case Type::Boolean: return boolean();
    case Type::Integer: return integer();
    case Type::Unsigned: return unsigned_integer();
    case Type::Real: return node().number.real;
    case Type::String: return std::string(string());
    case Type::Array: {
      nlohmann::json out = nlohmann::json::array();
      for (const Value& element : children()) out.push_back(element.tree());
      return out;
    }
    case Type::Object: {
      nlohmann::json out = nlohmann::json::object();
      const std::string_view strings = flat_->strings_;
      for (const Value& child : children())
        out[std::string(strings.substr(child.node().key_offset, child.node().key_length))] = child.tree();
      return out;
    }
  }
  return nullptr;
}

// Fills a JsonFlat from the parser's events.
class FlatBuilder {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  explicit FlatBuilder(JsonFlat& flat) : flat_(flat) {}

  bool null() { return add(JsonFlat::Type::Null); }
  bool boolean(bool v) {
    add(JsonFlat::Type::Boolean);
    flat_.nodes_.back().number.boolean = v;
    return true;
  }
  bool number_integer(number_integer_t v) {
    add(JsonFlat::Type::Integer);
    flat_.nodes_.back().number.integer = v;
    return true;
  }
  bool number_unsigned(number_unsigned_t v) {
    add(JsonFlat::Type::Unsigned);
    flat_.nodes_.back().number.unsigned_integer = v;
    return true;
  }
  bool number_float(number_float_t v, const string_t&) {
    add(JsonFlat::Type::Real);
    flat_.nodes_.back().number.real = v;
    return true;
  }
  bool string(string_t& v) {
    add(JsonFlat::Type::String);
    flat_.nodes_.back().text_offset = flat_.strings_.size();
    flat_.nodes_.back().text_length = v.size();
    flat_.strings_.append(v);
    return true;
  }
  bool binary(binary_t&) { return add(JsonFlat::Type::Null); }  // JSON text has none
  bool start_object(std::size_t) {
    add(JsonFlat::Type::Object);
    open_.push_back(flat_.nodes_.size() - 1);
    return true;
  }
  bool start_array(std::size_t) {
    add(JsonFlat::Type::Array);
    open_.push_back(flat_.nodes_.size() - 1);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    key_offset_ = flat_.strings_.size();
    key_length_ = k.size();
    flat_.strings_.append(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
    error_ = sanitize_utf8(e.what());
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  bool add(JsonFlat::Type type) {
    JsonFlat::Node node;
    node.type = type;
    node.key_offset = key_offset_;
    node.key_length = key_length_;
    key_offset_ = key_length_ = 0;
    node.end = flat_.nodes_.size() + 1;
    flat_.nodes_.push_back(node);
    return true;
  }
  bool close() {
    flat_.nodes_[open_.back()].end = flat_.nodes_.size();
    open_.pop_back();
    return true;
  }

  JsonFlat& flat_;
  std::vector<std::size_t> open_;
  std::size_t key_offset_ = 0, key_length_ = 0;
  std::string error_;
};

std::expected<JsonFlat, JsonParseError> parse_json_flat_with_limit(std::string_view text, int max_depth,
                                                                   int enclosing_levels) {
  if (nests_deeper_than(text, max_depth + enclosing_levels)) return std::unexpected(JsonParseError{true, {}});
  JsonFlat flat;
  flat.strings_.reserve(text.size() / 2);
  flat.nodes_.reserve(text.size() / 32);
  FlatBuilder builder(flat);
  try {
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder))
      return std::unexpected(JsonParseError{false, builder.error()});
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(JsonParseError{false, sanitize_utf8(e.what())});
  }
  return flat;
}

}  // namespace brindlemar
