// The Unicode-aware text rules of the terms: which placeholders count as placeholders when the
// terms are filled, the vesting number in a clause text, and lower-casing for keyword
// tests. "Word character" and "decimal digit" are meant in the Unicode sense: letters,
// combining marks, decimal digits (any script), connector punctuation and the join controls.
//
// Input may hold bytes that are not valid UTF-8; they never match and never fail. The compiled
// patterns are shared read-only; safe on any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brindlemar {

// `text` in one pass over its placeholders, "{{" word-characters "}}" found leftmost first
// without overlap: each is replaced by what `replacement` gives for its bare name, or kept as
// written when that gives nothing. Replacements are never searched again, so the result is at
// most the text plus the replacements. "{{A B}}", "{{}}" and "{{A-B}}" are no placeholders.
std::string replace_placeholders(std::string_view text,
                                 const std::function<std::optional<std::string_view>(std::string_view)>& replacement);

// The leftmost run of decimal digits (Unicode Nd) in `text`, exactly as written.
std::optional<std::string> first_decimal_number(std::string_view text);

// Full Unicode lower-case mapping (locale-independent) of UTF-8 text.
std::string unicode_lower(std::string_view text);

}  // namespace brindlemar
