#include "encryption/secret_text.h"

#include <nlohmann/json.hpp>

#include "crypto/crypto.h"

namespace brindlemar {

// The whole buffer, not only the current text: a shorter value written over a longer one, or a
// short text moved away, leaves the earlier bytes behind its end.
void wipe_text(std::string& text) {
  wipe_bytes(text.data(), text.capacity());
  text.clear();
}

void wipe_json_strings(nlohmann::json& value) {
  if (value.is_string()) {
    wipe_text(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& element : value) wipe_json_strings(element);
  }
}

SecretText SecretText::take(std::string& text) {
  SecretText secret(text);
  wipe_text(text);
  return secret;
}

// A moved short string leaves its bytes in the source's inline buffer: copy, then wipe.
// NOLINTNEXTLINE(performance-move-constructor-init): the copy is the point, see above.
SecretText::SecretText(SecretText&& other) noexcept : value_(other.value_) { wipe_text(other.value_); }

SecretText& SecretText::operator=(const SecretText& other) {
  if (this != &other) {
    wipe_text(value_);
    value_ = other.value_;
  }
  return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    wipe_text(value_);
    value_ = other.value_;
    wipe_text(other.value_);
  }
  return *this;
}

}  // namespace brindlemar
