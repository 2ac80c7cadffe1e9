// Strict JSON parsing with a nesting limit, for every JSON text that comes from outside (the
// page's payloads, backup files): nlohmann's parser has no limit of its own, and a deeply nested
// text would otherwise exhaust the stack when the tree is walked.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace brindlemar {

// The nesting limit of every outside JSON text.
inline constexpr int kMaxJsonDepth = 128;

struct JsonParseError {
  bool too_deep = false;  // the text nests more than the limit allows
  std::string message;    // the parser's message, valid UTF-8; empty when too_deep
};

// Parses strict JSON (no comments, no trailing commas, valid UTF-8). `enclosing_levels` are
// allowed on top of `max_depth` (levels around the value the limit is meant for).
std::expected<nlohmann::json, JsonParseError> parse_json_with_limit(std::string_view text, int max_depth,
                                                                    int enclosing_levels = 0);

// The same parse with its failure as the readable text the page is answered with (never invalid
// UTF-8); a too-deep text's error names `max_depth` alone, without the enclosing levels.
std::expected<nlohmann::json, std::string> parse_json_limited(std::string_view text, int max_depth = kMaxJsonDepth,
                                                              int enclosing_levels = 0);

// The same parse (same rules, limit and error texts) into a flat, read-only form for large texts
// that are read once: one vector of values in document order and one buffer of their strings,
// instead of a tree of maps with an allocation per value. Members are found by key as the tree
// would find them: a key given twice means its last value.
class JsonFlat {
 public:
  enum class Type : std::uint8_t { Null, Boolean, Integer, Unsigned, Real, String, Array, Object };

 private:
  struct Node {
    Type type = Type::Null;
    union {
      bool boolean;
      std::int64_t integer;
      std::uint64_t unsigned_integer;
      double real;
    } number{};
    std::size_t key_offset = 0, key_length = 0;    // in strings_, when a member
    std::size_t text_offset = 0, text_length = 0;  // in strings_, when a string
    std::size_t end = 0;  // the index after this value's last descendant
  };
 public:

  // A value inside a JsonFlat, which must outlive it. A default one reads as null.
  class Value {
   public:
    Value() = default;

    Type type() const { return flat_ ? node().type : Type::Null; }
    bool is_null() const { return type() == Type::Null; }
    bool is_boolean() const { return type() == Type::Boolean; }
    bool is_string() const { return type() == Type::String; }
    bool is_array() const { return type() == Type::Array; }
    bool is_object() const { return type() == Type::Object; }
    bool is_number() const { return type() == Type::Integer || type() == Type::Unsigned || type() == Type::Real; }

    bool boolean() const { return node().number.boolean; }
    std::int64_t integer() const { return node().number.integer; }
    std::uint64_t unsigned_integer() const { return node().number.unsigned_integer; }
    double real() const;  // any number as a double
    std::string_view string() const;

    // Elements of an array, members of an object, in document order.
    std::vector<Value> children() const;
    // An object's member by key (the last one of that key), or null: also when this is no object.
    Value member(std::string_view key) const;
    bool contains(std::string_view key) const;

    // The value as a tree, for the rare member that must be printed again.
    nlohmann::json tree() const;

   private:
    friend class JsonFlat;
    Value(const JsonFlat* flat, std::size_t index) : flat_(flat), index_(index) {}
    const Node& node() const { return flat_->nodes_[index_]; }

    const JsonFlat* flat_ = nullptr;
    std::size_t index_ = 0;
  };

  Value root() const { return nodes_.empty() ? Value() : Value(this, 0); }

 private:
  friend std::expected<JsonFlat, JsonParseError> parse_json_flat_with_limit(std::string_view, int, int);
  friend class FlatBuilder;
  std::vector<Node> nodes_;
  std::string strings_;
};

std::expected<JsonFlat, JsonParseError> parse_json_flat_with_limit(std::string_view text, int max_depth,
                                                                   int enclosing_levels = 0);

}  // namespace brindlemar
