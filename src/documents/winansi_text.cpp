#include "documents/winansi_text.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "models/utf8.h"

namespace brindlemar {

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char16_t kHighBlock[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte for a code point the encoding holds; nothing for any other.
std::optional<unsigned char> winansi_byte(std::uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  if (cp == 0x2500) return static_cast<unsigned char>('-');
  for (unsigned i = 0; i < 32; ++i)
    if (kHighBlock[i] != 0 && kHighBlock[i] == cp) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

void append_encoded(std::string& out, std::uint32_t cp) {
  if (cp == 0) return;
  const auto byte = winansi_byte(cp);
  out.push_back(byte ? static_cast<char>(*byte) : '?');
}

class Latinizer {
 public:
  // Appends the Latin form of `run` (code points the encoding does not hold).
  void append(std::string& out, std::string_view run) {
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(run.data(), static_cast<std::int32_t>(run.size())));
    {
      std::lock_guard lock(mutex_);
      if (!created_) create();
      if (transliterator_) transliterator_->transliterate(text);
    }
    for (std::int32_t i = 0; i < text.length();) {
      const UChar32 cp = text.char32At(i);
      append_encoded(out, static_cast<std::uint32_t>(cp));
      i += U16_LENGTH(cp);
    }
  }

 private:
  void create() {
    created_ = true;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_SUCCESS(status)) transliterator_ = std::move(made);  // else every such character is "?"
  }

  std::mutex mutex_;
  bool created_ = false;
  std::unique_ptr<icu::Transliterator> transliterator_;
};

Latinizer& latinizer() {
  static Latinizer instance;
  return instance;
}

}  // namespace

std::string to_winansi(std::string_view utf8) {
  std::string out;
  append_winansi(out, utf8);
  return out;
}

void append_winansi(std::string& out, std::string_view utf8) {
  out.reserve(out.size() + utf8.size());
  std::size_t run_start = std::string_view::npos;  // start of a run the encoding cannot hold
  const auto flush_run = [&](std::size_t end) {
    if (run_start == std::string_view::npos) return;
    latinizer().append(out, utf8.substr(run_start, end - run_start));
    run_start = std::string_view::npos;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      flush_run(i);
      // A run of ASCII is its own code and goes in at once; NUL is dropped.
      std::size_t end = i;
      while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) - 1u < 0x7Fu) ++end;
      out.append(utf8.data() + i, end - i);
      i = end == i ? i + 1 : end;
      continue;
    }
    const std::size_t len = utf8_sequence_length(utf8, i);
    if (len == 0) {
      flush_run(i);
      out.push_back('?');
      ++i;
      continue;
    }
    const std::uint32_t cp = utf8_code_point(utf8, i, len);
    if (winansi_byte(cp)) {
      flush_run(i);
      append_encoded(out, cp);
    } else if (run_start == std::string_view::npos) {
      run_start = i;
    }
    i += len;
  }
  flush_run(utf8.size());
}

}  // namespace brindlemar
