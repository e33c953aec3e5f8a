#pragma once
// Text conversions. Inside the program text is UTF-8; package lines and
// Uninstall.ini are Windows code page 1251; Windows is called with UTF-16.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace text {

// Every byte maps to one code point (0x98, undefined in cp1251, maps to
// U+0098), so decoding never fails and EncodeCp1251(DecodeCp1251(b)) == b.
std::string DecodeCp1251(std::string_view bytes);

// Returns false when a character has no cp1251 byte; such characters are
// written as '?' so the output is still usable.
bool EncodeCp1251(std::string_view utf8, std::string* out);

// Length of the UTF-8 sequence starting at s[pos] and its code point;
// malformed input yields U+FFFD and consumes one byte.
char32_t NextCodePoint(std::string_view s, size_t* pos);

// Appends the UTF-8 bytes of one code point.
void AppendUtf8(char32_t c, std::string* out);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// The decimal form of a 64-bit number ("-12"), made with 32-bit divisions
// only: the i686 programs then link no 64-bit division code.
std::string Decimal(int64_t value);

// The text with A to Z lowered; other characters as they are. Windows
// compares names without regard to case; this is enough to tell names that
// our own programs wrote apart.
std::string AsciiLower(std::string_view text);

// One piece of a text built from pieces. A literal's length is counted by
// the compiler (consteval): a view made from a pointer is counted with
// strlen where it is made, at every call. A piece from a pointer known only
// at run time is written std::string_view(pointer).
// clang 14, which builds the fuzz target, crashes on a consteval
// constructor in an initializer list; there it is an ordinary constructor
// (the GCC builds still hold every call to the rule).
#if defined(__clang__)
#define TEXT_PIECE_FROM_LITERAL constexpr
#else
#define TEXT_PIECE_FROM_LITERAL consteval
#endif
struct Piece : std::string_view {
  TEXT_PIECE_FROM_LITERAL Piece(const char* literal) : std::string_view(literal) {}
  Piece(std::string_view text) : std::string_view(text) {}
  Piece(const std::string& text) : std::string_view(text) {}
};

// One text from its pieces, built in one string: a + b + c would build a
// temporary for every +.
std::string Join(std::initializer_list<Piece> pieces);

}  // namespace text
