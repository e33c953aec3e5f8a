/*
 * Checks how the package's registry entries become typed registry values. Each test fills the
 * package lines, runs engine::WriteRegistryEntries on the context and then looks into the
 * fixture's registry. The tables cover the choice of root and the conversion of the text by type
 * word, the quotation mark ahead of a macro, and the flag and count that switch the step on. The
 * remaining tests cover failing and repeated entries.
 */
#include "Main/engine/RegistryEntries.h"

#include "tests/engine/EngineFixture.h"

namespace engine_test {
namespace {

using platform::RootKey;

// Marks rows that must write nothing; the other three are the Windows type codes REG_SZ,
// REG_BINARY and REG_DWORD.
constexpr uint32_t kNone = 0;
constexpr uint32_t kSz = 1;
constexpr uint32_t kBinary = 3;
constexpr uint32_t kDword = 4;

struct ValueCase {
  const char* description;
  // The root as the text stands in the package, not yet a number.
  const char* code;
  const char* value;
  const char* type;
  RootKey root;
  uint32_t expectedType;  // kNone: nothing written, no key created
  // The stored bytes: the text itself for a string, four bytes with the lowest first for a DWORD.
  std::string expectedData;
};

// A DWORD is read digit by digit until another character: "12abc" gives 12 (0x0c), "0x10" stops at
// the x and gives 0, and 4294967297 is 2^32 + 1 and wraps to 1. Binary text must be whole pairs,
// or the entry is dropped. A root code outside 0 to 6, empty or with a leading blank falls back to
// the classes root, while "+2" and "02" still read as 2. Expected data with zero bytes needs the
// explicit length, since a plain literal would end at the first zero.
const ValueCase kValueCases[] = {
    {"String: REG_SZ text", "2", "Привет", "String", RootKey::kLocalMachine, kSz, "Привет"},
    {"DWORD: digits up to the first other character", "1", "12abc", "DWORD", RootKey::kCurrentUser, kDword,
     std::string("\x0c\0\0\0", 4)},
    {"DWORD: empty text is 0", "1", "", "DWORD", RootKey::kCurrentUser, kDword, std::string(4, '\0')},
    {"DWORD: minus one is 0xFFFFFFFF", "1", "-1", "DWORD", RootKey::kCurrentUser, kDword, std::string(4, '\xff')},
    {"DWORD: ten digits wrap modulo 2^32", "1", "4294967297", "DWORD", RootKey::kCurrentUser, kDword,
     std::string("\x01\0\0\0", 4)},
    {"DWORD: 0x10 reads as 0", "1", "0x10", "DWORD", RootKey::kCurrentUser, kDword, std::string(4, '\0')},
    {"Binary: pairs with blanks", "1", "01 0a ff", "Binary", RootKey::kCurrentUser, kBinary,
     std::string("\x01\x0a\xff", 3)},
    {"Binary: pairs with commas", "1", "01,0A,FF", "Binary", RootKey::kCurrentUser, kBinary,
     std::string("\x01\x0a\xff", 3)},
    {"Binary: not hexadecimal writes nothing", "1", "hello", "Binary", RootKey::kCurrentUser, kNone, ""},
    {"Binary: odd digit count writes nothing", "1", "012", "Binary", RootKey::kCurrentUser, kNone, ""},
    {"type word in lower case writes nothing", "1", "x", "string", RootKey::kCurrentUser, kNone, ""},
    {"unknown type word writes nothing", "1", "x", "REG_SZ", RootKey::kCurrentUser, kNone, ""},
    {"code 0: classes root", "0", "v", "String", RootKey::kClassesRoot, kSz, "v"},
    {"code 3: users", "3", "v", "String", RootKey::kUsers, kSz, "v"},
    {"code 4: performance data", "4", "v", "String", RootKey::kPerformanceData, kSz, "v"},
    {"code 5: current config", "5", "v", "String", RootKey::kCurrentConfig, kSz, "v"},
    {"code 6: dynamic data", "6", "v", "String", RootKey::kDynData, kSz, "v"},
    {"code 7: classes root", "7", "v", "String", RootKey::kClassesRoot, kSz, "v"},
    {"empty code: classes root", "", "v", "String", RootKey::kClassesRoot, kSz, "v"},
    {"blank before the 2: classes root", " 2", "v", "String", RootKey::kClassesRoot, kSz, "v"},
    {"minus one: classes root", "-1", "v", "String", RootKey::kClassesRoot, kSz, "v"},
    {"+2: local machine", "+2", "v", "String", RootKey::kLocalMachine, kSz, "v"},
    {"02: local machine", "02", "v", "String", RootKey::kLocalMachine, kSz, "v"},
};

class RegistryValueTest : public EngineTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RegistryValueTest, Writes) {
  const ValueCase& c = GetParam();
  SetLine(package::kWriteRegistry, "1");
  // No test here but the gate test sets the entry count, so AddRegistry has to keep it up to date;
  // with an empty count nothing would be written.
  AddRegistry(c.code, "Software\\Vendor\\Product", "Name", c.value, c.type);
  engine::WriteRegistryEntries(context);
  const platform::StoredValue* value = registry.Find(c.root, "Software\\Vendor\\Product", "Name");
  if (c.expectedType == kNone) {
    // Counting keys, not values, shows that the text is converted before the key is created: a bad
    // entry must not leave an empty key behind.
    EXPECT_EQ(registry.KeyCount(), 0u) << c.description;
    return;
  }
  // The assertion leaves the test on null, before the pointer is used below.
  ASSERT_NE(value, nullptr) << c.description;
  EXPECT_EQ(value->type, c.expectedType) << c.description;
  EXPECT_EQ(value->data, c.expectedData) << c.description;
  // One key in total means that the value did not also land under another root.
  EXPECT_EQ(registry.KeyCount(), 1u) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryValueTest, ::testing::ValuesIn(kValueCases));

TEST_F(EngineTest, ValueTextIsMacroExpandedAtWriteTime) {
  SetLine(package::kWriteRegistry, "1");
  AddRegistry("2", "Software\\Vendor\\Product", "ProgPath", "%ProgDr%", "String");
  // An empty name addresses the default value of the key.
  AddRegistry("2", "Software\\Vendor\\Product", "", "default", "String");
  // The box is filled only after the entries were added, so the macro must be expanded during the
  // write. The trailing backslash is dropped as in file paths.
  ui.folder = "D:\\Apps\\Tool\\";
  engine::WriteRegistryEntries(context);
  const platform::StoredValue* path = registry.Find(RootKey::kLocalMachine, "Software\\Vendor\\Product", "ProgPath");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->data, "D:\\Apps\\Tool");
  const platform::StoredValue* byDefault = registry.Find(RootKey::kLocalMachine, "Software\\Vendor\\Product", "");
  ASSERT_NE(byDefault, nullptr);
  EXPECT_EQ(byDefault->data, "default");
}

// A command line quotes the installed program, so that a folder with blanks
// stays one argument; the macro behind the quotation mark is expanded.
const struct {
  // Also used as the name of the registry value, so the descriptions must differ; a repeated one
  // would overwrite the earlier row's result.
  const char* description;
  const char* value;
  const char* expected;
} kQuotedCases[] = {
    {"quoted macro path with arguments", "\"%PROGDR%\\Uninstall.exe\" /VERYSILENT",
     "\"D:\\My Apps\\Uninstall.exe\" /VERYSILENT"},
    {"quoted macro alone", "\"%PROGDR%\"", "\"D:\\My Apps\""},
    {"quotation mark alone stays", "\"", "\""},
    {"macro after a blank and a quotation mark stays", " \"%PROGDR%\"", " \"%PROGDR%\""},
    {"second quotation mark before the macro stays", "\"\"%PROGDR%", "\"\"%PROGDR%"},
};

// One quotation mark as the very first character is passed over and kept, and the macro right
// behind it is expanded: "%PROGDR%" in quotes becomes "D:\My Apps" in quotes. With a blank ahead
// of the mark or a second mark, the text no longer starts with a macro and stays as it is.
TEST_F(EngineTest, MacroBehindAQuotationMarkIsExpanded) {
  SetLine(package::kWriteRegistry, "1");
  // All rows go into one key and are written by a single run.
  for (const auto& row : kQuotedCases) AddRegistry("2", "Software\\Vendor\\Product", row.description, row.value, "String");
  ui.folder = "D:\\My Apps\\";
  engine::WriteRegistryEntries(context);
  for (const auto& row : kQuotedCases) {
    const platform::StoredValue* value = registry.Find(RootKey::kLocalMachine, "Software\\Vendor\\Product", row.description);
    ASSERT_NE(value, nullptr) << row.description;
    EXPECT_EQ(value->data, row.expected) << row.description;
  }
}

struct GateCase {
  const char* description;
  const char* writeFlag;  // line 49
  const char* count;      // line 50
  size_t expectedKeys;
};

// The flag must be exactly "1", so even a trailing blank switches the step off. A count that is
// empty or no number means no entries, and a count below the number of entries limits how many are
// written.
const GateCase kGateCases[] = {
    {"flag 0", "0", "2", 0},
    {"flag 1 with a blank", "1 ", "2", 0},
    {"flag empty", "", "2", 0},
    {"count 0", "1", "0", 0},
    {"count empty", "1", "", 0},
    {"count not a number", "1", "two", 0},
    {"count 1 of 2 entries", "1", "1", 1},
    {"both on", "1", "2", 2},
};

class RegistryGateTest : public EngineTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(RegistryGateTest, WritesOnlyWhenOn) {
  // The two entries use different keys, so the number of keys equals the number of entries
  // written.
  AddRegistry("1", "Software\\A", "v", "1", "DWORD");
  AddRegistry("1", "Software\\B", "v", "2", "DWORD");
  SetLine(package::kWriteRegistry, GetParam().writeFlag);
  // Set after the entries were added, because AddRegistry maintains the count and would overwrite
  // the row's value.
  SetLine(package::kRegistryCount, GetParam().count);
  engine::WriteRegistryEntries(context);
  EXPECT_EQ(registry.KeyCount(), GetParam().expectedKeys) << GetParam().description;
}

INSTANTIATE_TEST_SUITE_P(Table, RegistryGateTest, ::testing::ValuesIn(kGateCases));

// Entries are independent: when a key cannot be created, the step goes on with the next entry, and
// it returns nothing that would report the failure.
TEST_F(EngineTest, FailingFirstKeyDoesNotStopTheSecond) {
  SetLine(package::kWriteRegistry, "1");
  AddRegistry("2", "Software\\Denied", "a", "1", "String");
  AddRegistry("1", "Software\\Allowed", "b", "2", "String");
  // Given in lower case although the entry has capitals, as key paths are compared without regard
  // to case.
  registry.failingKeys.push_back("software\\denied");
  engine::WriteRegistryEntries(context);
  EXPECT_FALSE(registry.KeyExists(RootKey::kLocalMachine, "Software\\Denied"));
  const platform::StoredValue* second = registry.Find(RootKey::kCurrentUser, "Software\\Allowed", "b");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->data, "2");
}

// The second entry spells key and value name in another case, yet meets the same value. It
// replaces the type along with the data, so the string "first" ends as the DWORD 7.
TEST_F(EngineTest, LaterEntryForTheSameValueWins) {
  SetLine(package::kWriteRegistry, "1");
  AddRegistry("1", "Software\\A", "v", "first", "String");
  AddRegistry("1", "SOFTWARE\\a", "V", "7", "DWORD");
  engine::WriteRegistryEntries(context);
  const platform::StoredValue* value = registry.Find(RootKey::kCurrentUser, "Software\\A", "v");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->type, kDword);
  EXPECT_EQ(value->data, std::string("\x07\0\0\0", 4));
}

}  // namespace
}  // namespace engine_test
