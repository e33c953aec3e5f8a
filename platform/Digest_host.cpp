/*
 * Test versions of the digest and random-name functions, built on standard C++ alone; they share
 * no state, and both return two lowercase hexadecimal digits for each byte.
 */
#include "platform/Digest.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace platform {

// Two 64-bit FNV-1a sums with different seeds: enough for the tests to tell
// bytes apart.
std::string DigestHex(std::string_view bytes) {
  uint64_t first = 0xcbf29ce484222325u;
  uint64_t second = 0x84222325cbf29ce4u;
  for (const char c : bytes) {
    first = (first ^ static_cast<uint8_t>(c)) * 0x100000001b3u;
    second = (second ^ static_cast<uint8_t>(c)) * 0x100000001b3u;
  }
  // Two sums of 16 digits each plus the terminating zero; the zero padding keeps the text at 32
  // characters.
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(second));
  return text;
}

std::string RandomHex(uint32_t count) {
  // Made on the first call and then reused by later ones.
  static std::random_device device;
  std::string text;
  for (uint32_t i = 0; i < count; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(device() & 0xFF));
    text += pair;
  }
  return text;
}

}  // namespace platform
