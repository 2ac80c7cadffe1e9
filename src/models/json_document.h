// A read-only parsed JSON text for large texts that are read once (backup files). It reads every
// text exactly as `parse_json_with_limit` does (same values, same refusals with the same
// messages, same nesting limit), but most texts go through simdjson, whose parse is several
// times faster and keeps values on one tape instead of a tree with an allocation per value.
// The few texts simdjson refuses are read again by the tree parser, which decides: it reads some
// simdjson does not (integers beyond 64 bits) and it words the refusals.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include "models/json_parse.h"

namespace brindlemar {

class JsonDocument {
 public:
  enum class Type : std::uint8_t { Null, Boolean, Integer, Unsigned, Real, String, Array, Object };

  // A value inside a JsonDocument, which must outlive it. A default one reads as null.
  class Value {
   public:
    struct Member;

    Value() = default;

    // Non-negative integers are Unsigned, negative ones Integer, as the tree parser reads them.
    Type type() const;
    bool is_null() const { return type() == Type::Null; }
    bool is_boolean() const { return type() == Type::Boolean; }
    bool is_string() const { return type() == Type::String; }
    bool is_array() const { return type() == Type::Array; }
    bool is_object() const { return type() == Type::Object; }
    bool is_number() const { return type() == Type::Integer || type() == Type::Unsigned || type() == Type::Real; }

    bool boolean() const;
    std::int64_t integer() const;
    std::uint64_t unsigned_integer() const;
    double real() const;  // any number as a double
    std::string_view string() const;

    // Elements of an array, in document order; none for any other value.
    std::vector<Value> children() const;
    // Members of an object in document order (a repeated key appears each time); none for any
    // other value. Read in order, the last of a key is the one that counts.
    std::vector<Member> members() const;
    // Calls `visit(key, value)` for each member as `members` lists them, without the list.
    template <typename Visit>
    void for_each_member(Visit&& visit) const;
    // An object's member by key (the last one of that key), or null: also when this is no object.
    Value member(std::string_view key) const;
    bool contains(std::string_view key) const;

    // The value as a tree, for the rare member that must be printed again.
    nlohmann::json tree() const;

   private:
    friend class JsonDocument;
    enum class Source : std::uint8_t { None, Tape, Tree };
    explicit Value(simdjson::dom::element element) : element_(element), source_(Source::Tape) {}
    explicit Value(const nlohmann::json* tree) : tree_(tree), source_(Source::Tree) {}

    simdjson::dom::element element_;
    const nlohmann::json* tree_ = nullptr;
    Source source_ = Source::None;
  };

  Value root() const;

 private:
  friend class JsonDocumentReader;
  friend std::expected<JsonDocument, JsonParseError> parse_json_document_with_limit(const std::string&, int, int);
  std::unique_ptr<simdjson::dom::parser> parser_;  // owns the tape the root points into, when parsed alone
  simdjson::dom::element root_;
  bool on_tape_ = false;                  // the fast parser read the text
  std::unique_ptr<nlohmann::json> tree_;  // when the tree parser read the text
};

// Parses many texts one after another with one fast parser, whose buffers are kept between
// them: a document it answers is readable only until its next parse. Same rules as below.
class JsonDocumentReader {
 public:
  // `padded`: at least simdjson::SIMDJSON_PADDING readable bytes follow the text (a piece of a
  // larger padded text), so it is parsed in place.
  std::expected<JsonDocument, JsonParseError> parse(std::string_view text, bool padded, int max_depth,
                                                    int enclosing_levels = 0);

 private:
  simdjson::dom::parser parser_;
};

struct JsonDocument::Value::Member {
  std::string_view key;
  Value value;
};

template <typename Visit>
void JsonDocument::Value::for_each_member(Visit&& visit) const {
  if (source_ == Source::Tape) {
    if (element_.type() != simdjson::dom::element_type::OBJECT) return;
    const simdjson::dom::object object = element_.get_object().value_unsafe();
    for (const simdjson::dom::key_value_pair field : object) visit(field.key, Value(field.value));
  } else if (source_ == Source::Tree && tree_->is_object()) {
    for (const auto& [key, value] : tree_->items()) visit(std::string_view(key), Value(&value));
  }
}

// Parses `text` with the rules and limit of `parse_json_with_limit`. The string's spare capacity
// is used as the fast parser's padding when there is enough of it, which spares a copy.
std::expected<JsonDocument, JsonParseError> parse_json_document_with_limit(const std::string& text, int max_depth,
                                                                           int enclosing_levels = 0);

}  // namespace brindlemar
