/*
 * Parses with simdjson first and with the tree parser when that fails, then answers both through
 * one view type. A Value remembers whether it points into simdjson's tape or into a tree, and its
 * accessors branch on that. Asking for the wrong kind is no error: the accessors answer null,
 * false, zero or nothing. Values and the string views they give borrow from the parsed storage, so
 * that storage has to stay alive and must not be parsed over while they are in use.
 */
#include "models/json_document.h"

#include <algorithm>
#include <utility>

namespace brindlemar {

namespace {

using simdjson::dom::element_type;

// The tape's scalar of the asked kind, or `fallback` when the element holds another kind.
template <typename T, typename Result>
T scalar_or(Result&& result, T fallback) {
  // simdjson reports a kind mismatch as an error code, which becomes the fallback here instead of
  // an exception.
  T value{};
  return std::forward<Result>(result).get(value) == simdjson::SUCCESS ? value : fallback;
}

}  // namespace

JsonDocument::Type JsonDocument::Value::type() const {
  switch (source_) {
    case Source::None: return Type::Null;
    case Source::Tape:
      switch (element_.type()) {
        case element_type::ARRAY: return Type::Array;
        case element_type::OBJECT: return Type::Object;
        case element_type::INT64:
          // simdjson uses UINT64 only for values above the signed 64-bit range, so 5 arrives as
          // INT64 just like -3. The sign decides: 5 is Unsigned, -3 is Integer.
          return scalar_or<std::int64_t>(element_.get_int64(), 0) < 0 ? Type::Integer : Type::Unsigned;
        case element_type::UINT64: return Type::Unsigned;
        case element_type::DOUBLE: return Type::Real;
        case element_type::STRING: return Type::String;
        case element_type::BOOL: return Type::Boolean;
        case element_type::NULL_VALUE: return Type::Null;
      }
      return Type::Null;
    case Source::Tree:
      switch (tree_->type()) {
        case nlohmann::json::value_t::array: return Type::Array;
        case nlohmann::json::value_t::object: return Type::Object;
        case nlohmann::json::value_t::number_integer: return Type::Integer;
        case nlohmann::json::value_t::number_unsigned: return Type::Unsigned;
        case nlohmann::json::value_t::number_float: return Type::Real;
        case nlohmann::json::value_t::string: return Type::String;
        case nlohmann::json::value_t::boolean: return Type::Boolean;
        default: return Type::Null;
      }
  }
  return Type::Null;
}

// Nothing is converted: the number 1 or the text "true" reads as false. Testing the source first
// also keeps a default Value from following its null tree pointer.
bool JsonDocument::Value::boolean() const {
  if (source_ == Source::Tape) return scalar_or<bool>(element_.get_bool(), false);
  return source_ == Source::Tree && tree_->is_boolean() && tree_->get<bool>();
}

// Reals are not truncated: 2.5 gives 0, as a string does.
std::int64_t JsonDocument::Value::integer() const {
  if (source_ == Source::Tape) return scalar_or<std::int64_t>(element_.get_int64(), 0);
  return source_ == Source::Tree && tree_->is_number_integer() ? tree_->get<std::int64_t>() : 0;
}

std::uint64_t JsonDocument::Value::unsigned_integer() const {
  if (source_ == Source::Tape) {
    // The tape holds small non-negative numbers as INT64, so they are read signed and cast: 5
    // stays 5.
    if (element_.type() == element_type::INT64)
      return static_cast<std::uint64_t>(scalar_or<std::int64_t>(element_.get_int64(), 0));
    return scalar_or<std::uint64_t>(element_.get_uint64(), 0);
  }
  return source_ == Source::Tree && tree_->is_number_unsigned() ? tree_->get<std::uint64_t>() : 0;
}

// Integers are widened, so 7 gives 7.0; above 2^53 the result may be rounded.
double JsonDocument::Value::real() const {
  switch (type()) {
    case Type::Integer: return static_cast<double>(integer());
    case Type::Unsigned: return static_cast<double>(unsigned_integer());
    case Type::Real:
      return source_ == Source::Tape ? scalar_or<double>(element_.get_double(), 0) : tree_->get<double>();
    default: return 0;
  }
}

std::string_view JsonDocument::Value::string() const {
  // The tape's own read checks the kind: the import reads every text of a file this way.
  if (source_ == Source::Tape) return scalar_or<std::string_view>(element_.get_string(), {});
  // The kind check must come first, since `get_ref` throws on a value that is not a string.
  if (!is_string()) return {};
  return tree_->get_ref<const std::string&>();
}

std::vector<JsonDocument::Value> JsonDocument::Value::children() const {
  std::vector<Value> out;
  if (!is_array()) return out;
  if (source_ == Source::Tape) {
    const simdjson::dom::array array = element_.get_array().value_unsafe();
    // Only a hint for the allocation: simdjson caps the size it reports for very large arrays, and
    // the loop does not depend on it.
    out.reserve(array.size());
    for (const simdjson::dom::element element : array) out.push_back(Value(element));
  } else {
    out.reserve(tree_->size());
    for (const nlohmann::json& element : *tree_) out.push_back(Value(&element));
  }
  return out;
}

std::vector<JsonDocument::Value::Member> JsonDocument::Value::members() const {
  std::vector<Member> out;
  for_each_member([&](std::string_view key, Value value) { out.push_back({key, value}); });
  return out;
}

JsonDocument::Value JsonDocument::Value::member(std::string_view key) const {
  Value found;
  if (!is_object()) return found;
  if (source_ == Source::Tape) {
    const simdjson::dom::object object = element_.get_object().value_unsafe();
    // No early exit, so the last of a repeated key wins: {"a":1,"a":2} gives 2. simdjson's own key
    // lookup would stop at the first.
    for (const simdjson::dom::key_value_pair field : object)
      if (field.key == key) found = Value(field.value);
  } else if (const auto it = tree_->find(key); it != tree_->end()) {
    found = Value(&*it);
  }
  return found;
}

// Tests the source, not the type: for {"a":null} this is true for "a", although the member reads
// as null.
bool JsonDocument::Value::contains(std::string_view key) const { return member(key).source_ != Source::None; }

// Copies the value and everything below it, recursing once per nesting level.
nlohmann::json JsonDocument::Value::tree() const {
  switch (type()) {
    case Type::Null: return nullptr;
    case Type::Boolean: return boolean();
    case Type::Integer: return integer();
    case Type::Unsigned: return unsigned_integer();
    case Type::Real: return real();
    case Type::String: return std::string(string());
    case Type::Array: {
      // Created as an array outright, since a default json is null and an empty array would be
      // copied as null. The object below starts the same way.
      nlohmann::json out = nlohmann::json::array();
      for (const Value& element : children()) out.push_back(element.tree());
      return out;
    }
    case Type::Object: {
      nlohmann::json out = nlohmann::json::object();
      // Assignment overwrites, so the last of a repeated key is kept, as in `member`.
      for (const Member& m : members()) out[std::string(m.key)] = m.value.tree();
      return out;
    }
  }
  return nullptr;
}

JsonDocument::Value JsonDocument::root() const {
  if (on_tape_) return Value(root_);
  if (tree_) return Value(tree_.get());
  return Value();
}

std::expected<JsonDocument, JsonParseError> parse_json_document_with_limit(const std::string& text, int max_depth,
                                                                           int enclosing_levels) {
  // simdjson refuses what nests deeper than the limit (for objects, already at the limit), so
  // anything too deep reaches the tree parse, which checks the nesting and says so.
  JsonDocument document;
  // Held on the heap so that the tape keeps its address when the document is moved; `root_` points
  // into it.
  document.parser_ = std::make_unique<simdjson::dom::parser>();
  const bool padded = text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING;
  if (document.parser_->allocate(text.size(), static_cast<std::size_t>(max_depth) +
                                                  static_cast<std::size_t>(enclosing_levels)) == simdjson::SUCCESS &&
      document.parser_->parse(text.data(), text.size(), !padded).get(document.root_) == simdjson::SUCCESS) {
    document.on_tape_ = true;
    return document;
  }
  // Frees the failed parser's buffers before the tree is built, so the two are not held at once.
  document.parser_.reset();
  auto tree = parse_json_with_limit(text, max_depth, enclosing_levels);
  if (!tree) return std::unexpected(std::move(tree.error()));
  document.tree_ = std::make_unique<nlohmann::json>(std::move(*tree));
  return document;
}

std::expected<JsonDocument, JsonParseError> JsonDocumentReader::parse(std::string_view text, bool padded, int max_depth,
                                                                      int enclosing_levels) {
  // Its own `parser_` stays null because the tape belongs to the reader, so a tape document must
  // not outlive the reader either.
  JsonDocument document;
  const std::size_t depth = static_cast<std::size_t>(max_depth) + static_cast<std::size_t>(enclosing_levels);
  // The buffers only grow, so a run of similar texts allocates once.
  const bool room = parser_.capacity() >= text.size() && parser_.max_depth() == depth;
  // Taking the larger size keeps a change of depth from shrinking the buffers: with capacity 5000,
  // a 1000-byte text at a new depth allocates for 5000 again.
  if ((room || parser_.allocate(std::max(text.size(), parser_.capacity()), depth) == simdjson::SUCCESS) &&
      parser_.parse(text.data(), text.size(), !padded).get(document.root_) == simdjson::SUCCESS) {
    document.on_tape_ = true;
    return document;
  }
  auto tree = parse_json_with_limit(text, max_depth, enclosing_levels);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // A document read this way owns its tree, so the reader's next parse does not affect it.
  document.tree_ = std::make_unique<nlohmann::json>(std::move(*tree));
  return document;
}

}  // namespace brindlemar
