#include "models/uuid.h"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace brindlemar {

namespace {

std::string format_uuid_v4(unsigned char* bytes) {
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 9562 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(36, '-');
  char* next = out.data();
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++next;  // over a dash
    *next++ = kHex[bytes[i] >> 4];
    *next++ = kHex[bytes[i] & 0xF];
  }
  return out;
}

// Named apart from the crypto layer's random_bytes, which this layer sits below and cannot use.
void draw_uuid_bytes(unsigned char* out, std::size_t size) {
  if (RAND_bytes(out, static_cast<int>(size)) != 1) throw std::runtime_error("random source failed");
}

}  // namespace

std::string new_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  draw_uuid_bytes(bytes.data(), bytes.size());
  return format_uuid_v4(bytes.data());
}

std::string UuidBatch::next() {
  if (used_ + 16 > sizeof bytes_) {
    draw_uuid_bytes(bytes_, sizeof bytes_);
    used_ = 0;
  }
  std::string out = format_uuid_v4(bytes_ + used_);
  used_ += 16;
  return out;
}

}  // namespace brindlemar
