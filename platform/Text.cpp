/*
 * Converts text between UTF-8, UTF-16 and code page 1251, with a few small string helpers beside
 * it. Conversions go through single code points: NextCodePoint reads them from UTF-8 and
 * AppendUtf8 writes them. Malformed input does not stop a conversion; it turns into U+FFFD, or
 * into '?' in code page 1251.
 */
#include "platform/Text.h"

#include <cstdint>

namespace text {
namespace {

// Code points of the bytes 0x80 to 0xFF in code page 1251.
constexpr char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

}  // namespace

// The lead byte carries the top bits and each following byte six more: U+0416 becomes 0xC0 | 0x10
// and 0x80 | 0x16, that is D0 96.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string DecodeCp1251(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      // Byte 0xC6 reads entry 0x46, which is U+0416. The result can outgrow the reserved size, as
      // such a byte becomes two or three.
      AppendUtf8(kCp1251High[b - 0x80], &out);
    }
  }
  return out;
}

// `*pos` must be below `s.size()`, as the lead byte is read unchecked. Every path moves `*pos` on
// by at least one, so the callers' loops end.
char32_t NextCodePoint(std::string_view s, size_t* pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(*pos);
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++*pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    ++*pos;
    return 0xFFFD;
  }
  // The sequence is cut off by the end of the text. Only the lead byte is skipped, here and on a
  // bad following byte, so a valid character right behind it is still read.
  if (extra > static_cast<int>(s.size() - *pos - 1)) {
    ++*pos;
    return 0xFFFD;
  }
  for (int i = 1; i <= extra; ++i) {
    const unsigned char b = byte(*pos + i);
    if ((b & 0xC0) != 0x80) {
      ++*pos;
      return 0xFFFD;
    }
    // E2 82 AC builds up as 0x02, 0x82, 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  *pos += extra + 1;
  return c;
}

// False means at least one character had no place in the code page; `*out` is still complete, with
// '?' in each such spot. `*out` is cleared first, so `utf8` must not view the same string.
bool EncodeCp1251(std::string_view utf8, std::string* out) {
  out->clear();
  out->reserve(utf8.size());
  bool ok = true;
  for (size_t pos = 0; pos < utf8.size();) {
    const char32_t c = NextCodePoint(utf8, &pos);
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
      continue;
    }
    int found = -1;
    // The Cyrillic block is contiguous: А..я are 0xC0..0xFF.
    if (c >= 0x0410 && c <= 0x044F) {
      found = static_cast<int>(c - 0x0410) + 0xC0;
    } else {
      for (int i = 0; i < 128; ++i) {
        if (kCp1251High[i] == c) {
          found = 0x80 + i;
          break;
        }
      }
    }
    if (found < 0) {
      out->push_back('?');
      ok = false;
    } else {
      out->push_back(static_cast<char>(found));
    }
  }
  return ok;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t c = NextCodePoint(utf8, &pos);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give the pair D83D
      // DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      // The low half was used up with the high one. A half without its partner takes the branch
      // below and becomes U+FFFD.
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(c, &out);
  }
  return out;
}

std::string Decimal(int64_t value) {
  // Negating as unsigned keeps the smallest int64_t exact, whose magnitude does not fit the signed
  // type. That is 19 digits, within the buffer.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[20];
  size_t count = 0;
  do {
    // One long division by 10 over the four 16-bit pieces, highest first:
    // a piece with the rest carried in stays below 10 x 65536.
    uint64_t quotient = 0;
    uint32_t rest = 0;
    for (int shift = 48; shift >= 0; shift -= 16) {
      // For 65546 the second-lowest piece is 1 and leaves rest 1; the lowest then gives 65536 +
      // 10, so quotient 6554 and digit 6.
      const uint32_t part = rest << 16 | static_cast<uint32_t>(magnitude >> shift & 0xFFFF);
      quotient |= static_cast<uint64_t>(part / 10) << shift;
      rest = part % 10;
    }
    // Digits come out lowest first and are read backwards below. The loop runs once even for 0,
    // which gives "0".
    digits[count++] = static_cast<char>('0' + rest);
    magnitude = quotient;
  } while (magnitude != 0);
  std::string out(value < 0 ? "-" : "");
  while (count > 0) out += digits[--count];
  return out;
}

std::string Join(std::initializer_list<Piece> pieces) {
  std::string joined;
  for (std::string_view piece : pieces) joined += piece;
  return joined;
}

std::string AsciiLower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    // Bytes of multi-byte UTF-8 characters lie above 'Z' or are negative as char, so they pass
    // unchanged and Cyrillic capitals stay capitals.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

}  // namespace text
