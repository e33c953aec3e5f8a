/*
 * Runs engine::RegisterUninstall and compares what it leaves behind: Uninstall.ini in the install
 * folder, the values under the uninstall key and the copied image. The constructor describes a
 * package of four files, one shortcut and one registry entry, and kSettings, kFourFiles and
 * kRegister are the pieces of the ini text expected for it. Link lines come from
 * state.createdLinkList and not from the package's shortcut list, so a test that wants one pushes
 * the path itself before the call.
 */
#include "Main/engine/Uninstall.h"

#include "platform/Digest.h"
#include "tests/engine/EngineFixture.h"

namespace engine_test {
namespace {

using platform::RootKey;

// The last part is the kUninstallName line set in the constructor; the two have to change
// together.
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool 1.0";

class UninstallTest : public EngineTest {
 protected:
  UninstallTest() {
    SetLine(package::kProgramName, "Tool");
    SetLine(package::kUninstallName, "Tool 1.0");
    SetLine(package::kUninstallDR, "1");
    SetLine(package::kUninstallKM, "0");
    SetLine(package::kUninstallFL, "%WINDIR%\\Fonts");
    SetLine(package::kUninstallPR, "P");
    SetLine(package::kCopyUninstallImage, "1");
    // Relative to the temp folder, where the constructor writes the bitmap as
    // C:\Temp\TOLQ\topimg.bmp.
    SetLine(package::kTopImageFile, "TOLQ\\topimg.bmp");
    SetLine(package::kTopImageTransparent, "1");
    SetLine(package::kTopImageTop, "5");
    SetLine(package::kTopImageLeft, "7");
    AddRegistry("2", "Software\\Vendor", "ProgPath", "%ProgDr%", "String");
    AddFile("Tool.exe", "548864");
    AddFile("Справка.txt", "100");
    AddFile("Data\\base.dat", "10");
    AddFile("Uninstall.exe", "39936");
    AddShortcut("Рабочий стол", "Tool", "Tool.exe");
    WriteFile("C:\\Temp\\TOLQ\\topimg.bmp", "BM-top");
    ui.folder = "D:\\Apps\\Tool";
    fs.CreateFolders("D:\\Apps\\Tool");
  }
  std::string Ini() { return ReadFile("D:\\Apps\\Tool\\Uninstall.ini"); }
};

// cp1251 of "Справка.txt".
const std::string kHelpName = "\xd1\xef\xf0\xe0\xe2\xea\xe0.txt";

// KF=5 is the four files plus the one shortcut of the package. FL shows %WINDIR% expanded, PP has
// gained its backslash, and H1 to H3 are the transparent, top and left lines of the image.
const std::string kSettings =
    "[Settings]\r\nKF=5\r\nNP=Tool\r\nDR=1\r\nKM=0\r\nFL=C:\\WINDOWS\\Fonts\r\nPR=P\r\nKR=1\r\n"
    "RU=Tool 1.0\r\nPP=D:\\Apps\\Tool\\\r\nH1=1\r\nH2=5\r\nH3=7\r\n";
// Built from kHelpName, which must stay defined above it: globals of one source file are
// initialized in the order they are written.
const std::string kFourFiles = "[Files]\r\n1=D:\\Apps\\Tool\\Tool.exe\r\n2=D:\\Apps\\Tool\\" + kHelpName +
                               "\r\n3=D:\\Apps\\Tool\\Data\\base.dat\r\n4=D:\\Apps\\Tool\\Uninstall.exe\r\n";
// Of the five fields of a registry entry the root, key and value name are kept; the data and its
// type are not.
const std::string kRegister = "[Register_1]\r\nH_Key=2\r\nSybKey=Software\\Vendor\r\nValueName=ProgPath\r\n";

TEST_F(UninstallTest, FourFilesAndOneShortcutByteForByte) {
  state.createdLinkList.push_back("C:\\Desktop\\Tool.lnk");
  engine::RegisterUninstall(context);
  // Links carry on the numbering of the files, so the first link after four files is number 5.
  EXPECT_EQ(Ini(), kSettings + kFourFiles + "5=C:\\Desktop\\Tool.lnk\r\n" + kRegister);
  EXPECT_EQ(ui.folder, "D:\\Apps\\Tool\\");

  const platform::StoredValue* name = registry.Find(RootKey::kLocalMachine, kUninstallKey, "DisplayName");
  const platform::StoredValue* command = registry.Find(RootKey::kLocalMachine, kUninstallKey, "UninstallString");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(name->data, "Tool 1.0");
  EXPECT_EQ(command->type, 1u);
  // The quotes are part of the stored value, so a path with blanks still reads as one program
  // name.
  EXPECT_EQ(command->data, "\"D:\\Apps\\Tool\\Uninstall.exe\"");
  EXPECT_EQ(ReadFile("D:\\Apps\\Tool\\Uninstall.bmp"), "BM-top");
}

// The day of the installation, local time, month and day with their zeros.
TEST_F(UninstallTest, InstallDateIsTheLocalDayAsEightDigits) {
  // The last millisecond of one day and the first of another, so a shift by a time zone would
  // change a date. The second row needs both zeros: month 1 and day 2 give 0102.
  const struct {
    platform::LocalTime now;
    const char* date;
  } cases[] = {
      {{2026, 12, 18, 23, 59, 59, 999}, "20261218"},
      {{2027, 1, 2, 0, 0, 0, 0}, "20270102"},
  };
  for (const auto& row : cases) {
    system.now = row.now;
    engine::RegisterUninstall(context);
    const platform::StoredValue* date = registry.Find(RootKey::kLocalMachine, kUninstallKey, "InstallDate");
    ASSERT_NE(date, nullptr) << row.date;
    EXPECT_EQ(date->type, 1u);
    EXPECT_EQ(date->data, row.date);
  }
}

// The record the uninstaller checks the file against: the SHA-256 of the
// bytes written, also after an update of an earlier file.
TEST_F(UninstallTest, TheKeyHoldsTheDigestOfTheFileAsWritten) {
  for (int run = 0; run < 2; ++run) {
    // The extra link adds a line to the ini, so a digest left over from the first pass would no
    // longer match.
    if (run == 1) state.createdLinkList.push_back("C:\\Desktop\\Tool.lnk");
    engine::RegisterUninstall(context);
    const platform::StoredValue* digest = registry.Find(RootKey::kLocalMachine, kUninstallKey, "UninstallIniSha256");
    ASSERT_NE(digest, nullptr);
    EXPECT_EQ(digest->type, 1u);
    EXPECT_EQ(digest->data, platform::DigestHex(Ini())) << run;
  }
}

// KF stays 5 because it counts the package's shortcut, saved or not, while [Files] ends at 4.
TEST_F(UninstallTest, NoLinkSavedKeepsTheCountButListsOnlyFiles) {
  engine::RegisterUninstall(context);
  EXPECT_EQ(Ini(), kSettings + kFourFiles + kRegister);
}

TEST_F(UninstallTest, SecondInstallWithFewerFilesUpdatesTheFile) {
  state.createdLinkList.push_back("C:\\Desktop\\Tool.lnk");
  engine::RegisterUninstall(context);

  pkg.fileList.Clear();
  pkg.shortcutList.Clear();
  AddFile("New.exe", "1");
  AddFile("Uninstall.exe", "1");
  // The count is a header line of its own, so clearing the shortcut list has to be matched here.
  SetLine(package::kShortcutCount, "0");
  state.createdLinkList.clear();
  engine::RegisterUninstall(context);

  std::string settings = kSettings;
  settings.replace(settings.find("KF=5"), 4, "KF=2");
  // The ini is updated key by key and not rewritten: entries 1 and 2 are replaced, while 3 to 5
  // stay from the first install. KF is 2 files plus 0 shortcuts.
  EXPECT_EQ(Ini(), settings +
                       "[Files]\r\n1=D:\\Apps\\Tool\\New.exe\r\n2=D:\\Apps\\Tool\\Uninstall.exe\r\n"
                       "3=D:\\Apps\\Tool\\Data\\base.dat\r\n4=D:\\Apps\\Tool\\Uninstall.exe\r\n"
                       "5=C:\\Desktop\\Tool.lnk\r\n" +
                       kRegister);
}

TEST_F(UninstallTest, RegistrySectionsFollowLine50Only) {
  SetLine(package::kRegistryCount, "0");
  engine::RegisterUninstall(context);
  EXPECT_EQ(Ini().find("[Register_"), std::string::npos);
  EXPECT_NE(Ini().find("KR=0\r\n"), std::string::npos);

  // Without this the second run would update the old file, and its KR=0 text would be the starting
  // point.
  fs.RemoveFile("D:\\Apps\\Tool\\Uninstall.ini");
  SetLine(package::kWriteRegistry, "0");
  AddRegistry("7", "Software\\Other", "", "x", "DWORD");  // line 50 becomes 2
  engine::RegisterUninstall(context);
  EXPECT_NE(Ini().find(kRegister + "[Register_2]\r\nH_Key=7\r\nSybKey=Software\\Other\r\nValueName=\r\n"),
            std::string::npos);
}

TEST_F(UninstallTest, ExplicitTargetIsStillListedBelowInstallDir) {
  // Index 3 is the fourth field of the first file's entry, its explicit target. The ini line is
  // still made from the name field and the install folder.
  pkg.fileList.Set(3, "C:\\WINDOWS\\Tool.exe");
  engine::RegisterUninstall(context);
  EXPECT_NE(Ini().find("1=D:\\Apps\\Tool\\Tool.exe\r\n"), std::string::npos);
}

TEST_F(UninstallTest, ImageCopyKeepsAnExistingFileAndFollowsLine68) {
  WriteFile("D:\\Apps\\Tool\\Uninstall.bmp", "stale");
  engine::RegisterUninstall(context);
  EXPECT_EQ(ReadFile("D:\\Apps\\Tool\\Uninstall.bmp"), "stale");

  fs.RemoveFile("D:\\Apps\\Tool\\Uninstall.bmp");
  SetLine(package::kCopyUninstallImage, "0");
  engine::RegisterUninstall(context);
  EXPECT_FALSE(Exists("D:\\Apps\\Tool\\Uninstall.bmp"));
}

// When no key can be created under the local machine root, the ini is still written in full.
TEST_F(UninstallTest, RegistryFailureDoesNotStopTheFile) {
  registry.failingRoots.push_back(RootKey::kLocalMachine);
  engine::RegisterUninstall(context);
  EXPECT_EQ(registry.KeyCount(), 0u);
  EXPECT_EQ(Ini(), kSettings + kFourFiles + kRegister);
}

}  // namespace
}  // namespace engine_test
