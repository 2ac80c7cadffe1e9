// The one JSON printer of the program. Compact output, strings escaped only where JSON requires
// (non-ASCII stays UTF-8), integers as plain digits and floats by the house float rule: shortest
// round-trip digits, plain notation for decimal exponents -5..15, exponent form (1e+16, 1e-6)
// otherwise, ".0" on whole numbers, null for non-finite values. Value trees print with every
// object's keys in ascending byte order. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace brindlemar {

void write_json_string(std::string& out, std::string_view text);
// Whether `text` is ASCII that write_json_string prints as it is between its quotes: no quote,
// backslash or control character, no byte above 0x7f (so it is valid UTF-8 too).
bool json_string_as_is(std::string_view text);
void write_json_float(std::string& out, double value);
void write_json_int(std::string& out, std::int64_t value);
void write_json_uint(std::string& out, std::uint64_t value);

// Prints a value tree compact, object keys sorted (nlohmann's std::map keeps them sorted).
void write_json_value(std::string& out, const nlohmann::json& value);
std::string json_value_text(const nlohmann::json& value);

// The pretty form every JSON file of the program is written in: two-space indent, ": " after a
// key, empty arrays and objects as "[]" and "{}", the same string and number forms as the
// compact printer, no final newline.
void write_json_value_pretty(std::string& out, const nlohmann::json& value, int indent = 0);
std::string json_value_pretty_text(const nlohmann::json& value);

// The same pretty form, written as it goes instead of from a tree, for files too large to build
// as one. The caller opens and closes containers and names each object's keys in ascending byte
// order (the order the tree printer takes from its sorted map); the text is then byte for byte
// what write_json_value_pretty prints for the same tree. `depth` is the nesting of the first
// value: a value printed at depth d can be put into another writer's container at depth d with
// `printed`.
class JsonPrettyWriter {
 public:
  explicit JsonPrettyWriter(std::string& out, int depth = 0) : out_(out), base_depth_(depth) {}

  void begin_object();
  void begin_array();
  void end();  // closes the innermost open container
  void key(std::string_view key);
  // A key as `key` prints it ("\"key\": "), for keys printed once and written many times over.
  static std::string printed_key(std::string_view key);

  void string(std::string_view text);
  void integer(std::int64_t value);
  void real(double value);
  void null();
  void value(const nlohmann::json& value);  // a whole tree at this position
  void printed(std::string_view text);      // a value another writer printed at this depth
  // The text, ready for a value printed straight into it at this depth (after a comma and new
  // line where the container needs them), for the hottest loops.
  std::string& value_text();
  // The depth of the innermost open container: a value printed into `value_text` closes its
  // own containers at this depth and indents their members one deeper.
  std::size_t depth() const { return static_cast<std::size_t>(base_depth_) + levels_.size(); }

 private:
  struct Level {
    bool object;
    bool empty;
  };
  void before_value();
  void before_member();
  void new_line(std::size_t depth);

  std::string& out_;
  int base_depth_;
  std::vector<Level> levels_;
};

// Replaces every byte sequence that is not well-formed UTF-8 by U+FFFD, so texts that quote
// outside input can always be printed as valid JSON.
std::string sanitize_utf8(std::string_view text);

}  // namespace brindlemar
