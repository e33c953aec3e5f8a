#pragma once
// A digest of bytes, to tell whether a file is still the one the program
// wrote, and unpredictable names. The Win32 half is SHA-256 from the system's crypto provider; the
// host half is a stand-in for the tests (the same bytes give the same text,
// other bytes another), not a cryptographic hash.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The digest as lowercase hexadecimal text; empty when it cannot be made.
std::string DigestHex(std::string_view bytes);

// `count` bytes from the system's random generator as lowercase hexadecimal
// text, for names that nobody can guess beforehand; empty when there is no
// generator.
std::string RandomHex(uint32_t count);

}  // namespace platform
