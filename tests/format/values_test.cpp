// Number rule, value forms, text conversion and licence scrambling.
#include <gtest/gtest.h>

#include <string>

#include "extraction/package/PackageFormat.h"
#include "platform/Text.h"

namespace {

using package::ParseInt;

// Digits build up modulo 2^32 and the result is read as a signed value, so an overlong number
// wraps instead of failing: 99999999999 is 23 * 4294967296 + 1215752191, and the remainder is what
// comes back. There is no error result, so text without leading digits can't be told from a real
// 0.
TEST(ParseInt, FollowsTheNumberRule) {
  const struct {
    const char* text;
    int32_t expected;
    const char* why;
  } cases[] = {
      {"", 0, "empty text"},
      {"0", 0, "zero"},
      {"4", 4, "plain"},
      {"-12", -12, "minus sign"},
      {"+2", 2, "plus sign"},
      {"02", 2, "leading zero"},
      {" 2", 0, "leading blank reads as 0"},
      {"12abc", 12, "digits up to the first other byte"},
      {"3 entries", 3, "count with trailing text"},
      {"0x10", 0, "stops at the x"},
      {"-", 0, "sign without digits"},
      {"+-1", 0, "two signs"},
      {"x1", 0, "letter first"},
      {"2147483647", 2147483647, "largest value"},
      {"2147483648", INT32_MIN, "wraps to negative"},
      {"-2147483648", INT32_MIN, "smallest value"},
      {"4294967296", 0, "wraps around 2^32"},
      {"4294967295", -1, "all bits set"},
      {"99999999999", 1215752191, "eleven digits wrap"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text), c.expected) << c.why << ": " << c.text;
}

// The flag is matched as exact text and does not go through the number rule: ParseInt reads "01"
// and "1 " as 1, yet both must leave the flag off.
TEST(HeaderValues, FlagIsOnOnlyForExactlyOne) {
  EXPECT_TRUE(package::IsOn("1"));
  for (const char* off : {"", "0", "1 ", " 1", "01", "true", "yes", "11"}) {
    EXPECT_FALSE(package::IsOn(off)) << '"' << off << '"';
  }
}

// The sign picks the kind of colour. A negative number is a system colour whose index is the low
// byte: -16777208 is 0xFF000008, which gives 8, and -1 gives 0xFF. Other numbers are plain colours
// with red in the low byte and blue in the high one, which is why navy is 0x800000.
TEST(HeaderValues, ColourValues) {
  const struct {
    const char* line;
    bool system;
    uint32_t value;
  } cases[] = {
      {"-16777208", true, 8},         // window text colour
      {"16777215", false, 0xFFFFFF},  // white
      {"32768", false, 0x008000},     // dark green
      {"8388608", false, 0x800000},   // navy
      {"", false, 0},                 // not a number: black
      {"-1", true, 0xFF},
  };
  for (const auto& c : cases) {
    const package::Colour colour = package::ParseColour(c.line);
    EXPECT_EQ(colour.system, c.system) << c.line;
    EXPECT_EQ(colour.value, c.value) << c.line;
  }
}

// The rows fit a factor of 1.55 with ties going to the even neighbour: 10 gives 15.5 and so 16,
// while 30 gives 46.5 and so 46. Negative sizes mirror this, and a height outside the int range
// stops at the nearest limit.
TEST(HeaderValues, FontSizeToHeightRoundsHalvesToEven) {
  const struct {
    int32_t size, height;
  } cases[] = {{8, 12}, {9, 14}, {10, 16}, {12, 19}, {24, 37}, {30, 46},
               {50, 78}, {0, 0}, {1, 2}, {-10, -16}, {2, 3}, {-30, -46},
               // Products beyond 32 bits, and heights beyond the int range.
               {20000001, 31000002}, {-20000003, -31000005}, {1385452000, 2147450600},
               {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(package::FontHeight(c.size), c.height) << c.size;
  // The line goes by the number rule first, so "10pt" counts as 10 and text without digits as 0.
  EXPECT_EQ(package::FontHeightOfLine("10pt"), 16);
  EXPECT_EQ(package::FontHeightOfLine("big"), 0);
}

// INT64_MIN is the row to watch: its magnitude does not fit in int64_t, so negating the value
// before taking digits would overflow.
TEST(Decimal, SignedSixtyFourBitValues) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {-1, "-1"},
               {10, "10"},
               {65536, "65536"},
               {4294967294, "4294967294"},   // two largest int counts added
               {-4294967296, "-4294967296"}, // two smallest int counts added
               {1234567890123456789, "1234567890123456789"},
               {INT64_MAX, "9223372036854775807"},
               {INT64_MIN, "-9223372036854775808"}};
  for (const auto& c : cases) EXPECT_EQ(text::Decimal(c.value), c.text) << c.text;
}

// Only the low eight bits are kept: 460 is 256 + 204 and gives 204, and -1 has all bits set and
// gives 255.
TEST(HeaderValues, CharsetIsTheLowByte) {
  EXPECT_EQ(package::ParseCharset("460"), 204);
  EXPECT_EQ(package::ParseCharset("204"), 204);
  EXPECT_EQ(package::ParseCharset("1"), 1);
  EXPECT_EQ(package::ParseCharset("-1"), 255);
}

TEST(HeaderTable, HasEightyFourNamedLines) {
  for (int i = 0; i < package::kHeaderLineCount; ++i) {
    // Has to be an ASSERT: a null name must end the test before a later round hands it to the
    // comparison below.
    ASSERT_NE(package::kHeaderLines[i].name, nullptr) << i;
    for (int j = 0; j < i; ++j) {
      EXPECT_STRNE(package::kHeaderLines[i].name, package::kHeaderLines[j].name) << i << " " << j;
    }
  }
  // Ties the index constants to the table order; a line added or dropped in one place only would
  // shift these entries.
  EXPECT_STREQ(package::kHeaderLines[package::kProgramName].name, "ProgramName");
  EXPECT_EQ(package::kHeaderLines[package::kLicenseText].form, package::Form::kScrambled);
}

TEST(Cp1251, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  EXPECT_TRUE(text::EncodeCp1251(text::DecodeCp1251(all), &back));
  EXPECT_EQ(back, all);
}

TEST(Cp1251, KnownCharacters) {
  EXPECT_EQ(text::DecodeCp1251("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
  EXPECT_EQ(text::DecodeCp1251("\xA8\xB8"), "Ёё");
  EXPECT_EQ(text::DecodeCp1251("\x88\xB9"), "€№");
  EXPECT_EQ(text::DecodeCp1251("\x98"), "\xC2\x98");  // undefined byte -> U+0098
  std::string bytes;
  EXPECT_TRUE(text::EncodeCp1251("Пуск->Программы", &bytes));
  EXPECT_EQ(bytes, "\xCF\xF3\xF1\xEA->\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xFB");
}

// A false result does not leave the output empty: the character that has no byte becomes a single
// '?', though it takes three bytes in UTF-8, and the text around it is kept.
TEST(Cp1251, UnrepresentableTextIsReported) {
  std::string bytes;
  EXPECT_FALSE(text::EncodeCp1251("a中b", &bytes));
  EXPECT_EQ(bytes, "a?b");
  EXPECT_FALSE(text::EncodeCp1251("\xFF", &bytes));  // malformed UTF-8
}

TEST(Utf16, RoundTripsBeyondTheBasicPlane) {
  const std::string utf8 = "Папка 😀 C:\\";
  EXPECT_EQ(text::Utf16ToUtf8(text::Utf8ToUtf16(utf8)), utf8);
  // Sizes count UTF-16 units: one for a letter of the basic plane, two for a surrogate pair.
  EXPECT_EQ(text::Utf8ToUtf16("Я").size(), 1u);
  EXPECT_EQ(text::Utf8ToUtf16("😀").size(), 2u);
}

TEST(License, ScramblingRoundTripsAndKeepsLinesIntact) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(package::DescrambleLicense(package::ScrambleLicense(all)), all);
  EXPECT_EQ(package::ScrambleLicense(""), "");
  // No byte of licence text becomes a line end or the end-of-text byte.
  for (int b = 0; b < 256; ++b) {
    // Control characters other than tab, CR and LF are left out of the promise below, though they
    // still have to round-trip above.
    if (b < 0x20 && b != '\t' && b != '\r' && b != '\n') continue;
    const unsigned char s = static_cast<unsigned char>(package::ScrambleLicense(std::string(1, char(b)))[0]);
    EXPECT_TRUE(s != '\r' && s != '\n' && s != 26) << "byte " << b;
  }
}

// Separators may stand between pairs but not inside one, so "0 1" fails. The expected bytes carry
// explicit lengths because a string built from a plain literal would end at the zero byte.
TEST(BinaryValue, HexPairsWithOptionalSeparators) {
  const struct {
    const char* text;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"01 0a ff", true, std::string("\x01\x0a\xff", 3)},
      {"01,0A,FF", true, std::string("\x01\x0a\xff", 3)},
      {"010aff", true, std::string("\x01\x0a\xff", 3)},
      {"00", true, std::string(1, '\0')},
      {"", true, ""},
      {"1", false, ""},
      {"0g", false, ""},
      {"01 0", false, ""},
      {"0 1", false, ""},
      {"hello", false, ""},
  };
  for (const auto& c : cases) {
    // The old contents must be gone after a failure as well, since each failing row expects an
    // empty result.
    std::string bytes = "garbage";
    EXPECT_EQ(package::ParseBinaryValue(c.text, &bytes), c.ok) << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;
  }
}

}  // namespace
