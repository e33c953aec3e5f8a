#pragma once
// UTF-8 <-> UTF-16 at the Win32 boundary (wide functions only).
#include <windows.h>

#include <string>

#include "platform/Text.h"

namespace platform {

inline std::wstring Wide(const std::string& utf8) {
  const std::u16string wide = text::Utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

inline std::string Narrow(const wchar_t* wide) {
  const std::u16string_view view(reinterpret_cast<const char16_t*>(wide), wcslen(wide));
  return text::Utf16ToUtf8(view);
}

}  // namespace platform
