#include "models/json_parse.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "models/json_text.h"

namespace brindlemar {

namespace {

// The characters of several texts in turn, without copying them into one.
class JoinedTextIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  JoinedTextIterator() = default;
  JoinedTextIterator(const std::array<std::string_view, 3>* parts, std::size_t part) : parts_(parts), part_(part) {
    skip_empty();
  }

  reference operator*() const { return (*parts_)[part_][offset_]; }
  JoinedTextIterator& operator++() {
    if (++offset_ == (*parts_)[part_].size()) {
      ++part_;
      offset_ = 0;
      skip_empty();
    }
    return *this;
  }
  JoinedTextIterator operator++(int) {
    JoinedTextIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const JoinedTextIterator& other) const { return part_ == other.part_ && offset_ == other.offset_; }

 private:
  void skip_empty() {
    while (part_ < parts_->size() && (*parts_)[part_].empty()) ++part_;
  }

  const std::array<std::string_view, 3>* parts_ = nullptr;
  std::size_t part_ = 0;
  std::size_t offset_ = 0;
};

}  // namespace

// A linear scan is much cheaper than checking from a parser callback, which also slows every
// value down.
bool json_nests_deeper_than(std::string_view text, int limit) {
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

std::expected<nlohmann::json, JsonParseError> parse_json_with_limit(std::string_view text, int max_depth,
                                                                    int enclosing_levels) {
  if (json_nests_deeper_than(text, max_depth + enclosing_levels)) return std::unexpected(JsonParseError{true, {}});
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(JsonParseError{false, sanitize_utf8(e.what())});
  }
}

std::expected<nlohmann::json, std::string> parse_secret_json_limited(std::string_view text, int max_depth,
                                                                     int enclosing_levels) {
  if (json_nests_deeper_than(text, max_depth + enclosing_levels))
    return parse_json_limited(text, max_depth, enclosing_levels);
  // No token of the text is longer than the text itself; every token's bytes land at the start of
  // the lexer's buffers, which the last string then covers.
  const std::size_t pad = std::max<std::size_t>(text.size() + 2, 32);
  std::string opening = "[\"";
  opening.append(pad, ' ');
  opening += "\",";
  std::string closing = ",\"";
  closing.append(pad, ' ');
  closing += "\"]";
  const std::array<std::string_view, 3> parts{opening, text, closing};
  try {
    auto padded = nlohmann::json::parse(JoinedTextIterator(&parts, 0), JoinedTextIterator(&parts, parts.size()));
    if (padded.is_array() && padded.size() == 3) return std::move(padded[1]);
  } catch (const nlohmann::json::exception&) {
  }
  // Not one JSON value, or one only on its own (a leading byte-order mark): the plain parse
  // decides, with its own error message.
  return parse_json_limited(text, max_depth, enclosing_levels);
}

std::expected<nlohmann::json, std::string> parse_json_limited(std::string_view text, int max_depth,
                                                              int enclosing_levels) {
  auto parsed = parse_json_with_limit(text, max_depth, enclosing_levels);
  if (parsed) return std::move(*parsed);
  if (parsed.error().too_deep)
    return std::unexpected(fmt::format("payload is nested more than {} levels deep", max_depth));
  return std::unexpected(fmt::format("invalid JSON: {}", parsed.error().message));
}

}  // namespace brindlemar
