/*
 * Checks how the text of Uninstall.ini becomes an UninstallInfo and when it is refused. Each test
 * puts the file into the installation folder, either through the fixture's settings, files and
 * registers or as raw text, and hands its path to ReadUninstallIni. Where the contents are looked
 * at, the state is asserted first, since they count only after kRead. Whether a file is accepted
 * turns on PP, which must name the folder the file lies in.
 */
#include "Uninstall/UninstallIni.h"

#include "tests/uninstall/UninstallFixture.h"

namespace uninstall_test {
namespace {

using uninstall::IniState;
using uninstall::ReadUninstallIni;
using uninstall::UninstallInfo;

TEST_F(UninstallerTest, ReadsEverySettingFromCp1251) {
  // H1 to H3 fill imageTransparent, imageTop and imageLeft, and the top may be negative.
  settings = {{"KF", "1"},  {"NP", "Инструмент"}, {"DR", "1"},  {"KM", "Спасибо!"}, {"FL", "C:\\Данные"},
              {"PR", "clean.exe /all"}, {"KR", "1"}, {"RU", "Инструмент 1.0"}, {"PP", "C:\\Program Files\\Tool\\"},
              {"H1", "1"}, {"H2", "-3"}, {"H3", "12"}};
  files = {"C:\\Program Files\\Tool\\Справка.txt"};
  registers = {{"2", "Software\\Вендор", "Путь"}};
  WriteIni();
  UninstallInfo info;
  ASSERT_EQ(ReadUninstallIni(fs, kIni, &info), IniState::kRead);
  EXPECT_EQ(info.programName, "Инструмент");
  // The backslash at the end of PP is taken off.
  EXPECT_EQ(info.installDir, "C:\\Program Files\\Tool");
  EXPECT_EQ(info.uninstallKey, "Инструмент 1.0");
  EXPECT_TRUE(info.askAboutData);
  EXPECT_EQ(info.closingText, "Спасибо!");
  EXPECT_EQ(info.dataPath, "C:\\Данные");
  EXPECT_EQ(info.preUninstallProgram, "clean.exe /all");
  EXPECT_TRUE(info.imageTransparent);
  EXPECT_EQ(info.imageTop, -3);
  EXPECT_EQ(info.imageLeft, 12);
  EXPECT_EQ(info.files, std::vector<std::string>{"C:\\Program Files\\Tool\\Справка.txt"});
  ASSERT_EQ(info.registryValues.size(), 1u);
  // H_Key 2 stands for HKEY_LOCAL_MACHINE.
  EXPECT_EQ(info.registryValues[0].root, RootKey::kLocalMachine);
  EXPECT_EQ(info.registryValues[0].key, "Software\\Вендор");
  EXPECT_EQ(info.registryValues[0].name, "Путь");
}

// An earlier, larger installation into the same folder leaves keys beyond
// KF and sections beyond KR; the numbers, not the order in the file, give
// the order.
TEST_F(UninstallerTest, ListsEveryNumberedKeyAndSectionWhateverTheCounts) {
  // KF and KR say 1, yet three files and two values are expected. Sorted as text, 10 would come
  // before 2; as numbers the files run 1, 2, 10. Register_3 has no ValueName and is dropped.
  std::string text =
      "[Settings]\r\nKF=1\r\nKR=1\r\nPP=C:\\Program Files\\Tool\\\r\n"
      "[Files]\r\n1=C:\\Program Files\\Tool\\new.exe\r\n10=C:\\Program Files\\Tool\\ten.dat\r\n"
      "2=C:\\Program Files\\Tool\\old.dll\r\nnote=not a file key\r\n"
      "[Register_2]\r\nH_Key=1\r\nSybKey=Software\\Old\r\nValueName=b\r\n"
      "[Register_1]\r\nH_Key=1\r\nSybKey=Software\\New\r\nValueName=a\r\n"
      "[Register_3]\r\nH_Key=1\r\nSybKey=Software\\Half\r\n"
      "[Register_x]\r\nH_Key=1\r\nSybKey=Software\\Odd\r\nValueName=c\r\n";
  WriteFile(kIni, text);
  UninstallInfo info;
  ASSERT_EQ(ReadUninstallIni(fs, kIni, &info), IniState::kRead);
  EXPECT_EQ(info.files, (std::vector<std::string>{"C:\\Program Files\\Tool\\new.exe",
                                                  "C:\\Program Files\\Tool\\old.dll",
                                                  "C:\\Program Files\\Tool\\ten.dat"}));
  ASSERT_EQ(info.registryValues.size(), 2u) << "an incomplete section and a section without a number are passed over";
  EXPECT_EQ(info.registryValues[0].key, "Software\\New");
  EXPECT_EQ(info.registryValues[1].key, "Software\\Old");
}

struct StateCase {
  const char* description;
  const char* bytes;  // nullptr: no file
  IniState expected;
};

// PP is compared without regard to letter case or a closing backslash. A path with ".." is refused
// even where it leads back to the right folder, as Other\..\Tool does.
const StateCase kStates[] = {
    {"no file", nullptr, IniState::kMissing},
    {"empty file", "", IniState::kDamaged},
    {"binary garbage", "\x01\xff\xfe garbage \x1a\x7f", IniState::kDamaged},
    {"no Settings", "[Files]\r\n1=C:\\Program Files\\Tool\\a.exe\r\n", IniState::kDamaged},
    {"no PP", "[Settings]\r\nNP=Tool\r\n", IniState::kDamaged},
    {"relative PP", "[Settings]\r\nPP=Tool\\\r\n", IniState::kDamaged},
    {"PP a drive root", "[Settings]\r\nPP=C:\\\r\n", IniState::kDamaged},
    {"PP another folder", "[Settings]\r\nPP=C:\\Program Files\\Other\\\r\n", IniState::kDamaged},
    {"PP climbing back in", "[Settings]\r\nPP=C:\\Program Files\\Other\\..\\Tool\\\r\n", IniState::kDamaged},
    {"PP in another letter case", "[Settings]\r\nPP=c:\\program files\\TOOL\\\r\n", IniState::kRead},
    {"PP without the backslash", "[Settings]\r\nPP=C:\\Program Files\\Tool\r\n", IniState::kRead},
};

class IniStateTest : public UninstallerTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(IniStateTest, OnlyADescriptionOfThisFolderIsRead) {
  const StateCase& c = GetParam();
  // The folder is made in each case, so the "no file" row lacks only the file.
  fs.CreateFolders(kInstallDir);
  // nullptr writes nothing and gives kMissing, while an empty string writes an empty file, which
  // is kDamaged.
  if (c.bytes) WriteFile(kIni, c.bytes);
  UninstallInfo info;
  EXPECT_EQ(ReadUninstallIni(fs, kIni, &info), c.expected) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, IniStateTest, ::testing::ValuesIn(kStates));

}  // namespace
}  // namespace uninstall_test
