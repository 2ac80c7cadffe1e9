#include "services/terms_service/text_patterns.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "services/terms_service/placeholder_values.h"

namespace brindlemar {

namespace {

// The Unicode word class spelled out: PCRE2's own \w under UCP leaves out the combining marks.
constexpr std::string_view kPlaceholderPattern = R"(\{\{[\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control}]+\}\})";
constexpr std::string_view kDecimalNumberPattern = R"(\p{Nd}+)";

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

Code compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Stored texts are not guaranteed to be UTF-8: invalid sequences simply never match.
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr));
  if (code) pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);  // the interpreter serves when JIT is absent
  return code;
}

const pcre2_code* placeholder_pattern() {
  static const Code code = compile(kPlaceholderPattern);
  return code.get();
}

const pcre2_code* decimal_number_pattern() {
  static const Code code = compile(kDecimalNumberPattern);
  return code.get();
}

// The [start, end) of the leftmost match at or after `from`, or nothing.
std::optional<std::pair<std::size_t, std::size_t>> find_match(const pcre2_code* code, pcre2_match_data* data,
                                                              std::string_view text, std::size_t from) {
  if (code == nullptr || data == nullptr) return std::nullopt;
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data, nullptr);
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  return std::make_pair(static_cast<std::size_t>(ovector[0]), static_cast<std::size_t>(ovector[1]));
}

}  // namespace

std::string replace_placeholders(std::string_view text,
                                 const std::function<std::optional<std::string_view>(std::string_view)>& replacement) {
  if (text.find("{{") == std::string_view::npos) return std::string(text);
  const pcre2_code* code = placeholder_pattern();
  MatchData data(code ? pcre2_match_data_create_from_pattern(code, nullptr) : nullptr);
  // Every search runs over `text`, never over the output: what goes in is not searched again. A
  // match ends on "}}", an ASCII boundary, so the next search starts on a character. The pieces
  // are found first and the text is written at its final size: values may be personal details,
  // and a text that grows leaves copies of them in the buffers it gave up.
  struct Piece {
    std::size_t start, end;
    std::string_view with;
  };
  std::vector<Piece> pieces;
  std::size_t size = text.size();
  std::size_t pos = 0;
  while (auto match = find_match(code, data.get(), text, pos)) {
    const std::string_view placeholder = text.substr(match->first, match->second - match->first);
    const auto with = replacement(placeholder.substr(2, placeholder.size() - 4));
    pieces.push_back({match->first, match->second, with ? *with : placeholder});
    size = size - placeholder.size() + pieces.back().with.size();
    pos = match->second;
  }
  std::string out;
  out.reserve(size);
  pos = 0;
  for (const Piece& piece : pieces) {
    out.append(text.substr(pos, piece.start - pos));
    out.append(piece.with);
    pos = piece.end;
  }
  out.append(text.substr(pos));
  return out;
}

std::optional<std::string> first_decimal_number(std::string_view text) {
  const pcre2_code* code = decimal_number_pattern();
  MatchData data(code ? pcre2_match_data_create_from_pattern(code, nullptr) : nullptr);
  auto match = find_match(code, data.get(), text, 0);
  if (!match) return std::nullopt;
  return std::string(text.substr(match->first, match->second - match->first));
}

std::string unicode_lower(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace brindlemar
