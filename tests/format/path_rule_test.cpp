// The path rule for names from a package: relative names, full paths after
// expansion, full paths as a package holds them (a leading macro), and the
// walk over a package's names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extraction/package/Package.h"
#include "extraction/package/PackageFormat.h"
#include "extraction/package/PathRule.h"

namespace {

using package::PathFault;

// One row of a rule table. The path is a std::string, not a C string, so that a row can hold a NUL
// byte in the middle, as "a\0b" with length 3 does.
struct PathCase {
  std::string path;
  PathFault fault;
  const char* why;
};

// Runs one of the three path checks, passed as a function pointer, over a table. EXPECT lets the
// remaining rows run after a mismatch, and the text with the fault's name is built just for a row
// that fails.
void ExpectFaults(PathFault (*check)(std::string_view), const std::vector<PathCase>& cases) {
  for (const PathCase& c : cases) {
    EXPECT_EQ(check(c.path), c.fault) << c.why << ": \"" << c.path << "\" (" << package::PathFaultText(check(c.path))
                                      << ")";
  }
}

// The table also fixes which fault wins when several could apply. "c:x" is a drive while "ab:c"
// holds a forbidden character, a network share is rooted and not an empty part, and ".." is a
// parent folder although it ends in a dot, whereas "..." counts as a trailing dot. For device
// names the part before the first dot counts, without its trailing blanks: "COM1.tar.gz" gives
// "COM1" and "con .txt" gives "con".
TEST(PathRule, RelativeNames) {
  ExpectFaults(package::CheckRelativePath, {
      {"readme.txt", PathFault::kNone, "a plain name"},
      {"docs\\Руководство.txt", PathFault::kNone, "a sub-folder and a Cyrillic name"},
      {"docs/readme.txt", PathFault::kNone, "a slash separates as a backslash does"},
      {" leading blank", PathFault::kNone, "a leading blank is kept by Windows"},
      {".profile", PathFault::kNone, "a leading dot"},
      {"%FOOBAR%\\x", PathFault::kNone, "not one of the five macros: '%' is a name character"},
      {"CONSOLE.txt", PathFault::kNone, "begins like a device, is none"},
      {"COM10", PathFault::kNone, "COM ends at 9"},
      {"LPT0", PathFault::kNone, "LPT starts at 1"},
      {"nul_x.txt", PathFault::kNone, "a device name must stand alone before the extension"},
      {"", PathFault::kEmpty, "empty"},
      {"\\x", PathFault::kRooted, "the root of the current drive"},
      {"/x", PathFault::kRooted, "the root, with a slash"},
      {"\\\\server\\share\\x", PathFault::kRooted, "a network share"},
      {"C:\\x", PathFault::kDrive, "a drive"},
      {"c:x", PathFault::kDrive, "a drive's current folder"},
      {"%WINDIR%\\x", PathFault::kMacro, "a path macro"},
      {"%progdr%\\x", PathFault::kMacro, "a path macro in small letters"},
      {"..\\x", PathFault::kParentFolderPart, "climbs out"},
      {"..\\..\\escape.txt", PathFault::kParentFolderPart, "climbs out twice"},
      {"a\\..\\..\\x", PathFault::kParentFolderPart, "climbs out from below"},
      {"a/../x", PathFault::kParentFolderPart, "climbs with slashes"},
      {"a\\..", PathFault::kParentFolderPart, "ends in .."},
      {".\\x", PathFault::kCurrentFolderPart, "a . name"},
      {"a\\.\\x", PathFault::kCurrentFolderPart, "a . name inside"},
      {"a\\\\x", PathFault::kEmptyPart, "two separators"},
      {"a\\", PathFault::kEmptyPart, "a separator at the end"},
      {"a<b", PathFault::kForbiddenCharacter, "<"},
      {"a>b", PathFault::kForbiddenCharacter, ">"},
      {"ab:c", PathFault::kForbiddenCharacter, ": (a stream name)"},
      {"a\"b", PathFault::kForbiddenCharacter, "\""},
      {"a|b", PathFault::kForbiddenCharacter, "|"},
      {"a?b", PathFault::kForbiddenCharacter, "?"},
      {"docs\\a*b", PathFault::kForbiddenCharacter, "* in a later name"},
      {"a\tb", PathFault::kControlCharacter, "tab"},
      {"a\x1f", PathFault::kControlCharacter, "byte 31"},
      {std::string("a\0b", 3), PathFault::kControlCharacter, "NUL byte"},
      {"CON", PathFault::kDeviceName, "CON"},
      {"prn", PathFault::kDeviceName, "prn in small letters"},
      {"AUX", PathFault::kDeviceName, "AUX"},
      {"NUL", PathFault::kDeviceName, "NUL"},
      {"COM1", PathFault::kDeviceName, "COM1"},
      {"com9", PathFault::kDeviceName, "com9"},
      {"LPT1", PathFault::kDeviceName, "LPT1"},
      {"LPT9", PathFault::kDeviceName, "LPT9"},
      {"COM\xC2\xB9", PathFault::kDeviceName, "COM with a superscript one"},
      {"CONIN$", PathFault::kDeviceName, "the console input"},
      {"nul.txt", PathFault::kDeviceName, "a device with an extension"},
      {"COM1.tar.gz", PathFault::kDeviceName, "a device with two extensions"},
      {"con .txt", PathFault::kDeviceName, "blanks before the extension"},
      {"docs\\aux", PathFault::kDeviceName, "a device in a later name"},
      {"con\\x", PathFault::kDeviceName, "a device as a folder"},
      {"a.", PathFault::kTrailingDotOrSpace, "a trailing dot, dropped by Windows"},
      {"a ", PathFault::kTrailingDotOrSpace, "a trailing blank"},
      {"...", PathFault::kTrailingDotOrSpace, "dots only"},
      {".. \\x", PathFault::kTrailingDotOrSpace, "'.. ', which Windows would read as '..'"},
      {"docs.\\x", PathFault::kTrailingDotOrSpace, "a folder with a trailing dot"},
  });
}

// A full path needs a drive letter, a colon and a separator, or a server and a share that are both
// non-empty. Doubled and final separators pass here, though the relative check refuses them,
// because a macro may expand to a folder that already ends in one: "C:\" plus "\a.txt" gives
// "C:\\a.txt". In "\\?\C:\a.txt" the "?" stands where a server name would, so it is refused as a
// character.
TEST(PathRule, FullPathsAfterExpansion) {
  ExpectFaults(package::CheckFullPath, {
      {"C:\\Program Files\\Tool\\a.txt", PathFault::kNone, "a drive path"},
      {"c:/tool/a.txt", PathFault::kNone, "small drive letter and slashes"},
      {"C:\\", PathFault::kNone, "a drive root"},
      {"C:\\Program Files\\\\a.txt", PathFault::kNone, "two separators in a row (a folder ending in one)"},
      {"C:\\Tool\\", PathFault::kNone, "a separator at the end"},
      {"\\\\server\\share\\a.txt", PathFault::kNone, "a network share"},
      {"\\\\server\\share", PathFault::kNone, "a share alone"},
      {"", PathFault::kEmpty, "empty"},
      {"a.txt", PathFault::kNotFull, "relative"},
      {"\\a.txt", PathFault::kNotFull, "the root of the current drive"},
      {"C:a.txt", PathFault::kNotFull, "a drive's current folder"},
      {"1:\\a.txt", PathFault::kNotFull, "no drive letter"},
      {"%WINDIR%\\a.txt", PathFault::kNotFull, "a macro left unexpanded"},
      {"\\\\server", PathFault::kNotFull, "a server without a share"},
      {"\\\\server\\", PathFault::kNotFull, "an empty share"},
      {"\\\\\\share", PathFault::kNotFull, "an empty server"},
      {"\\\\?\\C:\\a.txt", PathFault::kForbiddenCharacter, "a raw path, which skips Windows' checks"},
      {"\\\\.\\PhysicalDrive0", PathFault::kCurrentFolderPart, "a device path"},
      {"C:\\Program Files\\..\\..\\Windows\\evil.dll", PathFault::kParentFolderPart, "climbs out"},
      {"\\\\server\\..\\x", PathFault::kParentFolderPart, "climbs out of a share"},
      {"C:\\Tool\\.\\a.txt", PathFault::kCurrentFolderPart, "a . name"},
      {"C:\\Tool\\a.txt:hidden", PathFault::kForbiddenCharacter, "a stream"},
      {"C:\\Tool\\nul", PathFault::kDeviceName, "a device"},
      {"C:\\Tool\\a.txt.", PathFault::kTrailingDotOrSpace, "a trailing dot"},
      {"C:\\Tool\\a\x01", PathFault::kControlCharacter, "a control character"},
  });
}

// Here the macro is still unexpanded. It has to be followed by a separator or the end of the path:
// with "%WINDIR%evil.txt" the expansion would run the folder's name and the file's name together,
// naming something beside the folder instead of inside it.
TEST(PathRule, TargetPathsAsWritten) {
  ExpectFaults(package::CheckTargetPath, {
      {"%WINDIR%\\evil.txt", PathFault::kNone, "a macro and a name"},
      {"%progfs%\\Tool\\a.txt", PathFault::kNone, "a macro in small letters"},
      {"%PROGDR%", PathFault::kNone, "a macro alone"},
      {"%TMPDIR%\\", PathFault::kNone, "a macro and a separator"},
      {"C:\\Tool\\a.txt", PathFault::kNone, "a drive path"},
      {"%WINDIR%\\..\\..\\evil.txt", PathFault::kParentFolderPart, "climbs out of the macro's folder"},
      {"%SYSDIR%\\a\\nul", PathFault::kDeviceName, "a device below a macro"},
      {"%WINDIR%evil.txt", PathFault::kNotFull, "a macro glued to a name"},
      {"%FOOBAR%\\x", PathFault::kNotFull, "not a macro, not a full path"},
      {"Tool\\a.txt", PathFault::kNotFull, "relative"},
  });
}

// A package with the lines the walk reads: two files, one shortcut, the two
// image names.
package::Package NamedPackage() {
  package::Package pkg;
  // The header lines must be counted first, since Set ignores an index at or beyond the count.
  pkg.header.AppendEmpty(package::kHeaderLineCount);
  // The counts have to agree with the lists below: 2 files of five lines make the 10 file lines,
  // and 1 shortcut of six lines makes the 6 shortcut lines.
  pkg.header.Set(package::kFileCount, "2");
  pkg.header.Set(package::kShortcutCount, "1");
  pkg.header.Set(package::kTopImageFile, "TOLQ\\top.bmp");
  pkg.header.Set(package::kLeftImageFile, "TOLQ\\left.bmp");
  // Within a file's five lines the first is the name and the fourth the full target. The first
  // file leaves its target empty, which is no fault; an empty name is one.
  for (const char* line : {"a.txt", "1", "32", "", "", "docs\\b.txt", "1", "32", "C:\\Tool\\b.txt", "1"}) {
    pkg.fileList.Append(line);
  }
  // The second of the six lines, "Tool", is the shortcut's name, from which the link file's name
  // is made.
  for (const char* line : {"Пуск", "Tool", "a.txt", "", "", ""}) pkg.shortcutList.Append(line);
  return pkg;
}

// An owned copy of what the walk reports, so that results outlive the handler call and can be
// compared as a whole vector.
struct Named {
  std::string where;  // section, index and field
  std::string path;
  PathFault fault;
  bool operator==(const Named&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print entries when a
// comparison fails, in place of a dump of bytes.
void PrintTo(const Named& n, std::ostream* out) { *out << n.where << " \"" << n.path << "\""; }

// Collects the reported faults and passes the walk's own answer out through clean. The handler
// answers true to go on. With stopAfter 2 it answers true at size 1 and false at size 2, so
// exactly two entries are kept; the default of 100 is far above what these packages can produce.
std::vector<Named> Faults(const package::Package& pkg, bool* clean, size_t stopAfter = 100) {
  std::vector<Named> found;
  *clean = package::CheckPackageNames(pkg, [&](const package::NameFault& f) {
    found.push_back({std::string(f.section) + " " + std::to_string(f.index) + " " + f.field, f.path, f.fault});
    return found.size() < stopAfter;
  });
  return found;
}

// The same package is walked with and without a handler, as both forms have to accept it.
TEST(PackageNames, AGoodPackageKeepsTheRule) {
  bool clean = false;
  EXPECT_EQ(Faults(NamedPackage(), &clean), std::vector<Named>{});
  EXPECT_TRUE(clean);
  EXPECT_TRUE(package::CheckPackageNames(NamedPackage(), nullptr));
}

TEST(PackageNames, EveryNameTheSetupWritesIsChecked) {
  package::Package pkg = NamedPackage();
  pkg.fileList.Set(0, "..\\..\\escape.txt");
  pkg.fileList.Set(8, "C:\\Program Files\\..\\..\\Windows\\evil.dll");
  pkg.shortcutList.Set(1, "..\\..\\Startup\\evil");
  // This would pass as a full path, but image names follow the relative rule, so the drive alone
  // is a fault.
  pkg.header.Set(package::kTopImageFile, "C:\\victim.bmp");
  pkg.header.Set(package::kLeftImageFile, "");
  // Starts as the opposite of the expected answer, so that a walk which left it untouched would be
  // noticed.
  bool clean = true;
  // Comparing whole vectors also fixes the order of the walk: files, then shortcuts, then the two
  // image names. The shortcut's path is reported with ".lnk" already added.
  EXPECT_EQ(Faults(pkg, &clean),
            (std::vector<Named>{
                {"file 0 name", "..\\..\\escape.txt", PathFault::kParentFolderPart},
                {"file 1 target", "C:\\Program Files\\..\\..\\Windows\\evil.dll", PathFault::kParentFolderPart},
                {"shortcut 0 link", "..\\..\\Startup\\evil.lnk", PathFault::kParentFolderPart},
                {"header line 69 TopImageFile", "C:\\victim.bmp", PathFault::kDrive},
                {"header line 75 LeftImageFile", "", PathFault::kEmpty},
            }));
  EXPECT_FALSE(clean);
  // Without a handler the walk stops at the first fault.
  EXPECT_FALSE(package::CheckPackageNames(pkg, nullptr));
  // A handler that answers false stops it as well.
  EXPECT_EQ(Faults(pkg, &clean, 2).size(), 2u);
  EXPECT_FALSE(clean);
}

TEST(PackageNames, ShortcutNamesAreCheckedAsTheirLinkFiles) {
  package::Package pkg = NamedPackage();
  // "CON" alone names a device, and so does the link file "CON.lnk"; a name
  // ending in a dot is harmless once ".lnk" follows it.
  pkg.shortcutList.Set(1, "Read me...");
  bool clean = false;
  EXPECT_EQ(Faults(pkg, &clean), std::vector<Named>{});
  // The name is judged with its extension, and "CON.lnk" is a device because the part before the
  // first dot is "CON".
  pkg.shortcutList.Set(1, "CON");
  EXPECT_EQ(Faults(pkg, &clean), (std::vector<Named>{{"shortcut 0 link", "CON.lnk", PathFault::kDeviceName}}));
}

TEST(PackageNames, EntriesPastTheEndOfTheTextHaveEmptyNames) {
  package::Package pkg = NamedPackage();
  pkg.header.Set(package::kFileCount, "3");
  pkg.fileList.AppendEmpty(5);
  bool clean = true;
  EXPECT_EQ(Faults(pkg, &clean), (std::vector<Named>{{"file 2 name", "", PathFault::kEmpty}}));
}

TEST(LineList, OneBufferKeepsEveryLineInPlace) {
  package::LineList list;
  list.Append("first");
  list.Append("");
  list.Append("третья");
  // Raises the count by two without storing text; such lines read as empty.
  list.AppendEmpty(2);
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(list[2], "третья");
  EXPECT_EQ(list[4], "");
  // Reading past the count gives an empty line, so callers can index by entry number without
  // checking the length first.
  EXPECT_EQ(list[99], "");
  // Replacing a line in the middle moves the lines after it, and a line that
  // was only counted can be set.
  list.Set(0, "1");
  list.Set(1, "second line");
  list.Set(3, "four");
  EXPECT_EQ(list[0], "1");
  EXPECT_EQ(list[1], "second line");
  EXPECT_EQ(list[2], "третья");
  EXPECT_EQ(list[3], "four");
  EXPECT_EQ(list[4], "");
  // Index 5 is the first one outside a list of five lines: the call changes nothing and does not
  // lengthen the list.
  list.Set(5, "beyond the count");
  EXPECT_EQ(list.size(), 5u);
  list.Clear();
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list[0], "");
}

}  // namespace
