#include "platform/Digest.h"

#include <windows.h>
#include <wincrypt.h>

// The headers offer SHA-256 only to programs written for Windows XP SP3 and
// later; the program names its identifier itself (ALG_CLASS_HASH |
// ALG_TYPE_ANY | ALG_SID_SHA_256) and finds out at run time.
#ifndef CALG_SHA_256
#define CALG_SHA_256 0x0000800c
#endif

namespace platform {
namespace {

std::string Hex(const BYTE* bytes, DWORD count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (DWORD i = 0; i < count; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

}  // namespace

std::string DigestHex(std::string_view bytes) {
  // The AES provider is the one that offers SHA-256 (from Windows XP SP3 on);
  // a verify-only context needs no key container.
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return {};
  std::string text;
  HCRYPTHASH hash = 0;
  if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
    BYTE value[32];
    DWORD length = sizeof value;
    if (CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
        CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0) && length == sizeof value) {
      text = Hex(value, length);
    }
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  return text;
}

std::string RandomHex(uint32_t count) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return {};
  BYTE value[32];
  if (count > sizeof value) count = sizeof value;
  const bool made = CryptGenRandom(provider, count, value) != 0;
  CryptReleaseContext(provider, 0);
  return made ? Hex(value, count) : std::string();
}

}  // namespace platform
