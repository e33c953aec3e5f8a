// The writer and the uninstaller: our Uninstall.exe added to a package that
// registers an uninstaller and installs none, the author's own kept,
// `inspect` telling them apart; the uninstaller's four settings by their
// names and their old ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "extraction/package/PackageFormat.h"
#include "tests/writer/WriterTestSupport.h"
#include "tools/Manifest.h"
#include "tools/PackageView.h"
#include "tools/PackageWriter.h"

namespace {

using namespace writer_test;

// A stand-in for our uninstaller: a program whose resources the writer can
// rewrite, with the product name UTF-16 as in version information.
std::string FakeUninstaller() {
  // The marker replaces bytes at 0x210 without changing the program's length: its 18 characters
  // make 36 bytes of UTF-16, and with the two closing NUL bytes 38 bytes replace 38. The tests use
  // this size as a constant when they choose the lengths of other files. A program shorter than
  // 0x210 bytes would make replace throw.
  std::string bytes = BarePeProgram();
  std::string name;
  // The braces build a string of two characters, the letter and a NUL, which is UTF-16LE for
  // ASCII. Parentheses would mean "c copies of NUL" instead.
  for (const char c : std::string("TOLQ Uninstall 1.0")) name += std::string{c, '\0'};
  return bytes.replace(0x210, name.size() + 2, name + std::string(2, '\0'));
}

// What one call of Write leaves behind. When ok is false, back and inspected keep their defaults,
// so a test asserts ok before it looks at them.
struct Written {
  bool ok = false;
  std::string messages;
  packwriter::WriteResult result;
  ReadBack back;
  std::string inspected;
};

// Builds out.exe from the manifest text, then reads it back in two independent ways: ReadProgram
// for the package's lines and InspectProgram for the report. Source files named in the manifest
// must already be in the folder. With giveUninstaller false the option stays at its default, and
// the writer has nothing to add.
Written Write(const ScratchFolder& folder, const std::string& manifest, bool giveUninstaller = true) {
  Written written;
  const std::string manifestPath = folder.Write("manifest.ini", manifest);
  const std::string stub = folder.Write("stub.bin", BarePeProgram());
  packwriter::WriteOptions options;
  // The uninstaller lies in a folder of its own, outside the payload folders of the manifests, so
  // a [Files] entry cannot pick it up as one of the author's files.
  if (giveUninstaller) options.uninstaller = folder.Write("ours/Uninstall.exe", FakeUninstaller());
  std::vector<std::string> messages;
  written.ok = packwriter::BuildProgram(manifestPath, stub, folder / "out.exe", options, &messages, &written.result,
                                        nullptr);
  // Errors and warnings arrive in the same list, so a test for a build without warnings compares
  // this joined text with an empty string.
  for (const std::string& message : messages) written.messages += message + "\n";
  // A failed build has no program to read; the caller gets the messages alone.
  if (!written.ok) return written;
  written.back = ReadProgram(folder / "out.exe");
  std::string error;
  packwriter::InspectProgram(folder / "out.exe", &written.inspected, &error);
  return written;
}

// Returns the text after the label, or an empty string when the report has no such line. The label
// with its leading line feed and three spaces is 15 characters long. In "x\nuninstaller   none\n"
// it is found at 1, the value starts at 16 and the next line feed is at 20, so 20 - 1 - 15 = 4
// characters are taken: "none". The search needs the line feed in front, so the line must not be
// the first of the report.
std::string UninstallerLine(const std::string& report) {
  const size_t at = report.find("\nuninstaller   ");
  return at == std::string::npos ? "" : report.substr(at + 15, report.find('\n', at + 1) - at - 15);
}

// Runs with a stored and a packed archive, because the added file has to reach the archive in
// both. The manifest does not mention RegisterUninstall, so this also shows that registration is
// on by default.
TEST(WriterUninstaller, OursIsAddedAsTheLastFileWhenThePackageHasNone) {
  for (const int compression : {0, 9}) {
    SCOPED_TRACE(compression);
    ScratchFolder folder;
    folder.Write("payload/app.exe", "MZ app");
    const Written w = Write(folder, "[Setup]\nProgramName = P\nCompression = " + std::to_string(compression) +
                                        "\n[Files]\nSource = payload\n");
    ASSERT_TRUE(w.ok) << w.messages;
    EXPECT_EQ(w.messages, "") << "no warning";
    // The result names the path that the added program was taken from, so a caller can tell which
    // one was used.
    EXPECT_EQ(w.result.uninstaller, folder / "ours/Uninstall.exe");
    ASSERT_TRUE(w.back.ok) << w.back.error;
    // One file from the payload and the added one. A file entry takes five lines, so entry 1
    // starts at index 5: name at 5, size at 6, target at 8.
    ASSERT_EQ(w.back.pkg.Line(package::kFileCount), "2");
    EXPECT_EQ(w.back.pkg.fileList[5], "Uninstall.exe");
    // The manifest sets neither an icon nor a version, so the uninstaller goes in unchanged and
    // its size is that of the source. A version key would enlarge it.
    EXPECT_EQ(w.back.pkg.fileList[6], std::to_string(FakeUninstaller().size()));
    EXPECT_EQ(w.back.pkg.fileList[8], "") << "into the installation folder";
    EXPECT_EQ(UninstallerLine(w.inspected), "file 1, Uninstall.exe: TOLQ Uninstall 1.0, the uninstaller that setup-pack adds");
    std::string report, error;
    ASSERT_TRUE(packwriter::ExtractProgram(folder / "out.exe", folder / "out", &report, &error)) << error;
    EXPECT_EQ(ReadFile(folder / "out/Uninstall.exe"), FakeUninstaller());
  }
}

// One manifest and the uninstaller that must come out of it, as told by the writer's result and by
// the inspect report.
struct SourceCase {
  const char* description;
  const char* files;  // the manifest's file sections
  // Becomes RegisterUninstall = yes or no. With "no" nothing is added, although Write still offers
  // an uninstaller.
  bool registers;
  const char* source;  // WriteResult::uninstaller; "ours" for the added one
  // The text after the label, as UninstallerLine returns it; file numbers in it count from 0.
  const char* inspected;
};

// The author's file counts as the uninstaller when it lands directly in the installation folder as
// Uninstall.exe, whatever the case of its letters. A Target elsewhere or a sub-folder in Name
// disqualifies it, and ours then becomes file 1 behind it. Inspect tells the two apart by the
// product name in the file, which own.exe lacks.
const SourceCase kSources[] = {
    {"the author's own wins", "[File]\nSource = own.exe\nName = uninstall.EXE\n", true, "the manifest's own",
     "file 0, Uninstall.exe: the package's own (not TOLQ Uninstall)"},
    {"an Uninstall.exe installed elsewhere is not the uninstaller",
     "[File]\nSource = own.exe\nName = Uninstall.exe\nTarget = C:\\Tools\\Uninstall.exe\n", true, "ours",
     "file 1, Uninstall.exe: TOLQ Uninstall 1.0, the uninstaller that setup-pack adds"},
    {"one in a sub-folder is not the uninstaller", "[File]\nSource = own.exe\nName = bin\\Uninstall.exe\n", true,
     "ours", "file 1, Uninstall.exe: TOLQ Uninstall 1.0, the uninstaller that setup-pack adds"},
    {"no uninstaller registered, none added", "[File]\nSource = own.exe\nName = app.exe\n", false, "", "none"},
};

TEST(WriterUninstaller, WhereTheUninstallerComesFrom) {
  for (const SourceCase& row : kSources) {
    SCOPED_TRACE(row.description);
    ScratchFolder folder;
    folder.Write("own.exe", "MZ the author's own");
    const Written w = Write(folder, std::string("[Setup]\nProgramName = P\nRegisterUninstall = ") +
                                        (row.registers ? "yes" : "no") + "\n" + row.files);
    ASSERT_TRUE(w.ok) << w.messages;
    // Copied into a string so that the comparison below looks at the text; comparing the table's
    // pointer with a literal would compare addresses.
    const std::string source = row.source;
    EXPECT_EQ(w.result.uninstaller, source == "ours" ? folder / "ours/Uninstall.exe" : source);
    EXPECT_EQ(UninstallerLine(w.inspected), row.inspected);
  }
}

// A missing uninstaller is no error: the program is still written. The gap must show twice, as a
// warning at build time and in the inspect report of the finished program.
TEST(WriterUninstaller, WithoutOneToAddThePackageIsWrittenWithAWarning) {
  ScratchFolder folder;
  folder.Write("app.exe", "MZ app");
  const Written w = Write(folder, "[Setup]\nProgramName = P\n[File]\nSource = app.exe\n", false);
  ASSERT_TRUE(w.ok) << w.messages;
  EXPECT_NE(w.messages.find("warning: RegisterUninstall is on, but no file entry installs Uninstall.exe and no "
                            "uninstaller was found to add"),
            std::string::npos)
      << w.messages;
  EXPECT_EQ(UninstallerLine(w.inspected), "none: RegisterUninstall is on, but no file installs Uninstall.exe");
}

// Settings as an author writes them and the four header lines that they must turn into.
struct SettingCase {
  const char* description;
  const char* settings;
  const char* expected[4];  // lines 59, 60, 61, 62
};

// Old and new names fill the same four lines. "yes" and "1" are both stored as 1, a slash in the
// data path becomes a backslash, and the program keeps its quotes and arguments. Both rows with a
// data path also switch the question on, since a path without it draws a warning.
const SettingCase kSettings[] = {
    {"new names", "UninstallAskData = yes\nUninstallFinishText = Спасибо\nUninstallDataPath = %PROGDR%/logs\n"
                  "PreUninstallProgram = \"tools\\clean up.exe\" /all\n",
     {"1", "Спасибо", "%PROGDR%\\logs", "\"tools\\clean up.exe\" /all"}},
    {"old names", "UninstallDR = 1\nUninstallKM = Пока\nUninstallFL = C:\\Data\\Tool\nUninstallPR = \"tools\\clean up.exe\"\n",
     {"1", "Пока", "C:\\Data\\Tool", "\"tools\\clean up.exe\""}},
    {"defaults", "", {"0", "", "", ""}},
};

TEST(WriterUninstaller, TheFourSettingsByTheirNamesAndTheirOldOnes) {
  for (const SettingCase& row : kSettings) {
    SCOPED_TRACE(row.description);
    ScratchFolder folder;
    // PreUninstallProgram must name an installed file, or the build warns and the check for empty
    // messages fails. The space in the name is why the setting needs quotes.
    folder.Write("payload/tools/clean up.exe", "MZ");
    const Written w = Write(folder, std::string("[Setup]\nProgramName = P\n") + row.settings + "[Files]\nSource = payload\n");
    ASSERT_TRUE(w.ok) << w.messages;
    EXPECT_EQ(w.messages, "");
    for (int i = 0; i < 4; ++i) {
      // The four lines follow one another in the header, so the loop steps from the first
      // constant; a change in their order would break it.
      EXPECT_EQ(w.back.pkg.Line(package::kUninstallDR + i), row.expected[i]) << "line " << 59 + i;
    }
  }
}

// A setting that the writer must refuse or question, with the place and wording of its message.
struct ProblemCase {
  const char* description;
  const char* settings;
  const char* message;  // expected after the manifest's path
  // True when the build must fail, false when it must succeed with a warning.
  bool error;
};

const ProblemCase kProblems[] = {
    {"data path relative", "UninstallAskData = yes\nUninstallDataPath = logs\n", ":3: UninstallDataPath: expected a folder", true},
    {"data path climbing out", "UninstallAskData = yes\nUninstallDataPath = %PROGDR%\\..\\x\n", ":3: UninstallDataPath: expected", true},
    {"data path the installation folder", "UninstallAskData = yes\nUninstallDataPath = %PROGDR%\n", ":3: UninstallDataPath: expected", true},
    {"data path a drive", "UninstallAskData = yes\nUninstallDataPath = D:\\\n", ":3: UninstallDataPath: expected", true},
    {"data path in Windows", "UninstallAskData = yes\nUninstallDataPath = %WINDIR%\\Tool\n",
     ":3: UninstallDataPath: the uninstaller never removes anything in the Windows folder", true},
    {"data path never asked about", "UninstallDataPath = C:\\Data\\Tool\n",
     ":2: warning: UninstallDataPath is removed only when UninstallAskData is on", false},
    {"program outside the folder", "PreUninstallProgram = ..\\x.exe /a\n",
     ":2: PreUninstallProgram: the program must be a file of the installation folder", true},
    {"program with a drive", "PreUninstallProgram = C:\\x.exe\n",
     ":2: PreUninstallProgram: the program must be a file of the installation folder", true},
    {"program not installed", "PreUninstallProgram = gone.exe\n",
     ":2: warning: PreUninstallProgram: no file entry installs \"gone.exe\"", false},
    {"old and new name together", "UninstallDR = 1\nUninstallAskData = yes\n",
     ":2: UninstallDR is the old name of UninstallAskData, which is given too (line 3)", true},
    {"ask flag not a flag", "UninstallAskData = perhaps\n", ":2: UninstallAskData: expected yes or no", true},
};

TEST(WriterUninstaller, DoubtfulSettingsAreNamedByLine) {
  for (const ProblemCase& row : kProblems) {
    SCOPED_TRACE(row.description);
    ScratchFolder folder;
    folder.Write("app.exe", "MZ");
    // ProgramName follows the settings instead of preceding them, so their line numbers do not
    // depend on it.
    const Written w = Write(folder, std::string("[Setup]\n") + row.settings + "ProgramName = P\n[File]\nSource = app.exe\n");
    // Checks both directions: an error row must stop the build, and a warning row must not.
    EXPECT_EQ(w.ok, !row.error) << w.messages;
    const std::string expected = folder / "manifest.ini" + row.message;
    EXPECT_NE(w.messages.find(expected), std::string::npos) << "expected: " << expected << "\nmessages:\n" << w.messages;
  }
}

// The entry in the list of installed programs: the values that a package
// adds to its registry section, in the key that the setup program registers.
struct ProductCase {
  const char* description;
  // Extra [Setup] lines; they follow UninstallName and come before the sections.
  const char* setup;  // [Setup] lines after ProgramName
  const char* extra;  // sections after [Setup]
  bool ours;          // our uninstaller is added (else the manifest installs its own)
  std::vector<std::string> expected;  // "name = value (type)" in list order; {} for none
};

// app.exe and, with our uninstaller, both together are exactly 4 KiB; a
// version key gives our uninstaller a new resource section (5 KB then).
const ProductCase kProducts[] = {
    {"no key given: folder, icon, quiet command, no Modify/Repair, size", "", "", true,
     {"DisplayIcon = %PROGDR%\\Uninstall.exe (String)", "InstallLocation = %PROGDR% (String)",
      "QuietUninstallString = \"%PROGDR%\\Uninstall.exe\" /VERYSILENT (String)", "NoModify = 1 (DWORD)",
      "NoRepair = 1 (DWORD)", "EstimatedSize = 4 (DWORD)"}},
    {"every key", "ProductVersion = 1.2.3\nPublisher = ООО «Ромашка»\nCompanyName = Другая\n"
     "SupportURL = https://example.ru/help?a=1\nDisplayIcon = %PROGDR%/bin/app.exe,1\n", "", true,
     {"DisplayVersion = 1.2.3 (String)", "Publisher = ООО «Ромашка» (String)",
      "URLInfoAbout = https://example.ru/help?a=1 (String)", "HelpLink = https://example.ru/help?a=1 (String)",
      "DisplayIcon = %PROGDR%\\bin\\app.exe,1 (String)", "InstallLocation = %PROGDR% (String)",
      "QuietUninstallString = \"%PROGDR%\\Uninstall.exe\" /VERYSILENT (String)", "NoModify = 1 (DWORD)",
      "NoRepair = 1 (DWORD)", "EstimatedSize = 5 (DWORD)"}},
    {"publisher from CompanyName, icon a full path, four-part version",
     "CompanyName = Фирма\nDisplayIcon = C:\\Tools\\tool.ico\nProductVersion = 65535.0.0.7\n", "", true,
     {"DisplayVersion = 65535.0.0.7 (String)", "Publisher = Фирма (String)",
      "DisplayIcon = C:\\Tools\\tool.ico (String)", "InstallLocation = %PROGDR% (String)",
      "QuietUninstallString = \"%PROGDR%\\Uninstall.exe\" /VERYSILENT (String)", "NoModify = 1 (DWORD)",
      "NoRepair = 1 (DWORD)", "EstimatedSize = 5 (DWORD)"}},
    {"the author's own uninstaller: no quiet command; 4097 bytes are 5 KB", "",
     "[File]\nSource = own.exe\nName = Uninstall.exe\n", false,
     {"DisplayIcon = %PROGDR%\\Uninstall.exe (String)", "InstallLocation = %PROGDR% (String)",
      "NoModify = 1 (DWORD)", "NoRepair = 1 (DWORD)", "EstimatedSize = 5 (DWORD)"}},
    {"registry switched off: the entry of old", "WriteRegistry = no\nProductVersion = 1\n", "", true, {}},
    {"no registration: no entry", "RegisterUninstall = no\nProductVersion = 1\n", "", true, {}},
};

// Reads the product entry back from the package's registry list, where it follows the author's own
// entry, and compares names, values, types and order. UninstallName differs from ProgramName here,
// so the key checked below shows which of the two is used.
TEST(WriterUninstaller, ProductEntryTravelsInTheRegistrySection) {
  for (const ProductCase& row : kProducts) {
    SCOPED_TRACE(row.description);
    ScratchFolder folder;
    // Sized so that this file and our uninstaller add up to 4096 bytes, which gives EstimatedSize
    // 4. The subtraction is unsigned: an uninstaller larger than 4096 bytes would wrap it round to
    // a huge length.
    folder.Write("app.exe", std::string(4096 - FakeUninstaller().size(), 'a'));
    // One byte longer than our uninstaller, so that installing it instead makes 4097 bytes, which
    // must round up to 5 KB.
    folder.Write("own.exe", std::string(FakeUninstaller().size() + 1, 'o'));
    const Written w = Write(folder,
                            std::string("[Setup]\nProgramName = Редактор\nUninstallName = Редактор 2\n") + row.setup +
                                "[File]\nSource = app.exe\n[Registry]\nRoot = HKCU\nKey = Software\\Фирма\nName = v\n" +
                                row.extra,
                            row.ours);
    ASSERT_TRUE(w.ok) << w.messages;
    const package::LineList& list = w.back.pkg.registryList;
    ASSERT_GE(list.size(), package::kRegistryEntryLines);
    // The author's entry stays first.
    EXPECT_EQ(list[1], "Software\\Фирма");
    std::vector<std::string> entries;
    // Starts behind the author's entry and walks in steps of one entry. In the two rows that
    // expect no product entry the body is not entered and the list stays empty.
    for (size_t first = package::kRegistryEntryLines; first + package::kRegistryEntryLines <= list.size();
         first += package::kRegistryEntryLines) {
      // Root 2 is HKEY_LOCAL_MACHINE, although the author's entry uses HKCU: the product entry has
      // its own root.
      EXPECT_EQ(list[first], "2");
      EXPECT_EQ(list[first + 1], "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Редактор 2");
      entries.push_back(std::string(list[first + 2]) + " = " + std::string(list[first + 3]) + " (" +
                        std::string(list[first + 4]) + ")");
    }
    EXPECT_EQ(entries, row.expected);
    // Switched off by the author, the registry stays off.
    const bool switchedOff = std::string(row.setup).find("WriteRegistry = no") != std::string::npos;
    // The line stays 1 without a registration too, because the author's own registry entry is
    // still to be written; WriteRegistry = no is what turns it off.
    EXPECT_EQ(w.back.pkg.Line(package::kWriteRegistry), switchedOff ? "0" : "1");
  }
}

}  // namespace
