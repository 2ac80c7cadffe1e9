#include "encryption/personal_masks.h"

#include <vector>

#include "encryption/field_encryption.h"
#include "models/utf8.h"

namespace brindlemar {

std::string mask_tax_id(std::string_view tax_id) {
  // Counted in characters; ill-formed bytes count one each so nothing is ever split.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < tax_id.size();) {
    starts.push_back(i);
    const std::size_t len = utf8_sequence_length(tax_id, i);
    i += len == 0 ? 1 : len;
  }
  if (starts.size() < 5) return "****";
  return "*****" + std::string(tax_id.substr(starts[starts.size() - 4]));
}

std::string masked_personal_value(std::string_view stored) {
  if (stored.empty()) return {};
  if (!looks_encrypted(stored)) return mask_tax_id(stored);
  // The last characters of a ciphertext would say nothing and look like data: a value that
  // does not decrypt (no key, another key, damage) shows no characters at all.
  const auto plain = decrypt_field(stored);
  if (!plain) return mask_tax_id({});
  // An empty value sealed as entered (a blank form field) holds nothing to hide.
  if (plain->empty()) return {};
  return mask_tax_id(*plain);
}

std::string printed_personal_value(std::string_view stored, bool reveal) {
  if (!reveal) return masked_personal_value(stored);
  if (!looks_encrypted(stored)) return std::string(stored);
  // Revealing shows what the user entered; a value this key cannot open has nothing to show.
  auto plain = decrypt_field(stored);
  return plain ? std::move(*plain) : mask_tax_id({});
}

}  // namespace brindlemar
