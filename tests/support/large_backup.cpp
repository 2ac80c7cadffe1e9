/*
 * Builds a backup document in memory, writes it out in one go and hands back the personal values
 * it contains. A single 64-bit state starts from the seed and is stepped by mix for each number
 * drawn; the numbers become digits directly, or letters through distinct_letters. Each finished
 * value passes through keep, which records it on its way into the JSON, so the returned list and
 * the file cannot drift apart.
 */
#include "support/large_backup.h"

#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace brindlemar::testing {

namespace {

// The SplitMix64 step: the addition, the xor-shifts and the multiplications by odd constants can
// each be undone modulo 2^64, so two different inputs never give the same output.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::string letters(std::uint64_t n, int count) { return distinct_letters(n, count); }

}  // namespace

// Reads the mixed number as base-26 digits, lowest first, so a remainder of 0 gives 'a' and 25
// gives 'z'. A 64-bit number has at most 14 such digits; the calls in write_large_backup ask for
// nine or fewer.
std::string distinct_letters(std::uint64_t n, int count) {
  n = mix(n);
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += static_cast<char>('a' + n % 26);
    n /= 26;
    if (n == 0) n = mix(static_cast<std::uint64_t>(i) + out.size());
  }
  return out;
}

LargeBackup write_large_backup(const std::filesystem::path& file, int trusts, int beneficiaries, std::uint64_t seed) {
  LargeBackup made;
  std::uint64_t next = mix(seed);
  const auto fresh = [&] { return next = mix(next); };
  const auto keep = [&](std::string value) {
    made.values.push_back(value);
    return value;
  };
  nlohmann::json list = nlohmann::json::array();
  for (int t = 0; t < trusts; ++t) {
    const std::string trust_id = fmt::format("large-trust-{}", t);
    // Padding keeps the width fixed: draws of 5 and 1234 give "05-0001234".
    const std::string tax_id = keep(fmt::format("{:02}-{:07}", fresh() % 100, fresh() % 10000000));
    // Names and ids repeat a pattern and are not kept. In an address the fixed " Street, " is nine
    // bytes long, so a twelve-byte stretch still covers at least three drawn letters.
    nlohmann::json parties = nlohmann::json::array();
    for (int b = 0; b < beneficiaries; ++b)
      parties.push_back(
          {{"id", fmt::format("{}-b{}", trust_id, b)},
           {"trust_id", trust_id},
           {"name", fmt::format("Beneficiary {}", b)},
           {"email",
            keep(fmt::format("{}.{}@{}.example", letters(fresh(), 7), letters(fresh(), 6), letters(fresh(), 8)))},
           {"phone", keep(fmt::format("+1 {:03} {:03} {:04}", fresh() % 1000, fresh() % 1000, fresh() % 10000))},
           {"address",
            keep(fmt::format("{} {} Street, {}", fresh() % 9000 + 100, letters(fresh(), 9), letters(fresh(), 6)))},
           {"is_primary", 0}});
    nlohmann::json entities = {{"beneficiaries", std::move(parties)}};
    for (const char* kind :
         {"assets", "documents", "grantors", "meeting_minutes", "representatives", "trust_protectors", "trustees"})
      entities[kind] = nlohmann::json::array();
    list.push_back({{"clause_configs", nullptr},
                    {"entities", std::move(entities)},
                    {"trust",
                     {{"id", trust_id},
                      {"name", fmt::format("Large Trust {}", t)},
                      {"type", "living"},
                      {"state", "CA"},
                      {"is_draft", false},
                      {"is_encrypted", false},
                      {"terms", ""},
                      {"terms_notarized", false},
                      {"trust_settings", nlohmann::json({{"tax_id", tax_id}}).dump()}}}});
  }
  const nlohmann::json backup = {
      {"app_version", "1.0.0"}, {"backup_version", "1.0"}, {"exported_at", "2026-01-01T00:00:00Z"}, {"trusts", list}};
  // The stream is a temporary, closed at the end of this statement, so its buffer is flushed
  // before the caller opens the file.
  std::ofstream(file, std::ios::binary) << backup.dump();
  return made;
}

}  // namespace brindlemar::testing
