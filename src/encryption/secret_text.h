// A text that holds a secret (a passphrase, a data key): its bytes are overwritten when it is
// replaced or released, so copies do not linger in freed memory. Copying is explicit.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace brindlemar {

// Overwrites the bytes of a text's whole buffer in a way the compiler may not drop, then empties it.
void wipe_text(std::string& text);

// Wipes every string value inside a JSON value (a parsed request that may carry a passphrase)
// before the tree is destroyed. Object keys are names, never secrets, and are left as they are.
void wipe_json_strings(nlohmann::json& value);

// Wipes a value that held secrets with `Wipe` when the scope ends, whichever way it is left.
template <class T, void (*Wipe)(T&)>
class WipedOnExit {
 public:
  explicit WipedOnExit(T& wiped) : value_(wiped) {}
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;
  ~WipedOnExit() { Wipe(value_); }

 private:
  T& value_;
};

// A text (a passphrase argument) wiped when the scope ends.
using WipeOnExit = WipedOnExit<std::string, wipe_text>;

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : value_(text) {}
  // Takes over the text's bytes and wipes the caller's copy.
  static SecretText take(std::string& text);

  SecretText(const SecretText& other) : value_(other.value_) {}
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(const SecretText& other);
  SecretText& operator=(SecretText&& other) noexcept;
  ~SecretText() { wipe_text(value_); }

  std::string_view view() const { return value_; }
  bool empty() const { return value_.empty(); }
  std::size_t size() const { return value_.size(); }

 private:
  std::string value_;
};

}  // namespace brindlemar
