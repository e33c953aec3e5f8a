#pragma once
// UTF-8 <-> UTF-16 at the Win32 boundary (wide functions only).
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/Text.h"

namespace platform {

// The system's own conversions: a malformed sequence (which the program's
// own text never holds) becomes U+FFFD, as text::Utf8ToUtf16 makes it.
inline std::wstring Wide(std::string_view utf8) {
  // UTF-16 never takes more units than UTF-8 takes bytes.
  std::wstring wide(utf8.size(), L'\0');
  // Cut to what was written (erase only shortens: no growth code).
  wide.erase(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                     &wide[0], static_cast<int>(wide.size()))));
  return wide;
}

// Most callers hold a std::string: handing on its address alone is the
// shorter call.
[[gnu::noinline]] inline std::wstring Wide(const std::string& utf8) { return Wide(std::string_view(utf8)); }
inline std::wstring Wide(const char* utf8) { return Wide(std::string_view(utf8)); }

inline std::string Narrow(const wchar_t* wide) {
  // Three UTF-8 bytes at most for each UTF-16 unit (a pair takes four).
  const size_t units = wcslen(wide);
  std::string utf8(3 * units, '\0');
  utf8.erase(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), &utf8[0],
                                                     static_cast<int>(utf8.size()), nullptr, nullptr)));
  return utf8;
}

}  // namespace platform
