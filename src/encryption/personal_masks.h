// How a stored personal value or a tax identifier is printed in a document: in full when the
// user chose to reveal it, else masked so that only its last four characters show. A document
// never prints a stored ciphertext, whatever the choice.
//
// Pure functions apart from the decryption, which uses the key loaded in the process (safe on
// any thread; see field_encryption.h).
#pragma once

#include <string>
#include <string_view>

namespace brindlemar {

// "****" under five characters, else "*****" and the last four characters.
std::string mask_tax_id(std::string_view tax_id);

// The mask of a stored personal value: its plain text (decrypted under the loaded key, or the
// value itself when it is stored in clear) masked as `mask_tax_id` masks; "****" for a value
// that looks encrypted but does not decrypt. An empty value stays empty, stored in clear or
// sealed: there is nothing to hide, and the documents print no mask where a party has no such
// detail, exactly as they print the value revealed.
std::string masked_personal_value(std::string_view stored);

// With `reveal`, the value in full: decrypted under the loaded key, as stored when it is stored in
// clear, "****" when it looks encrypted but does not decrypt. Without it, its mask.
std::string printed_personal_value(std::string_view stored, bool reveal);

}  // namespace brindlemar
