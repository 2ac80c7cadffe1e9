// UTF-8 text in the single-byte encoding of the built-in PDF fonts (WinAnsiEncoding, i.e.
// Windows-1252, all 27 characters of 0x80..0x9F included). A character the encoding cannot hold
// is written as its nearest Latin form (ICU's "Any-Latin; Latin-ASCII" over each run of such
// characters), so names stay legible; what has no Latin form becomes "?". U+2500 (the rule
// character of the documents) becomes "-", NUL is dropped, and ill-formed UTF-8 becomes "?".
// Never fails. Thread-safe (the shared transliterator is used under a mutex).
#pragma once

#include <string>
#include <string_view>

namespace brindlemar {

std::string to_winansi(std::string_view utf8);
// The same, appended to `out` (so a caller can reuse one buffer).
void append_winansi(std::string& out, std::string_view utf8);

}  // namespace brindlemar
