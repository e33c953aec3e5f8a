/*
 * Checks the editing of INI text, which has to match what Windows profile writes do to a file.
 * Each table row is run twice, once with a load and save for every write and once with all edits
 * on a single loaded document, and both must give the same bytes. A last test builds a large
 * document from nothing, without a file. Names and values go in as UTF-8 and come out in cp1251.
 */
#include "platform/ProfileFile.h"

#include <array>

#include "tests/engine/EngineFixture.h"

namespace engine_test {
namespace {

struct ProfileCase {
  const char* description;
  const char* before;  // null: no file
  // Applied from first to last; the order decides where new keys and sections land.
  std::vector<std::array<const char*, 3>> writes;  // section, key, value (UTF-8)
  std::string expected;  // cp1251 bytes
};

// Replacing a key rewrites its line as stored name, equals sign and new value, so " x = 1" becomes
// "x=2". The row with n1 and n2 guards the positions of later lines: the two inserts push section
// B down by two lines, and the write to y must still hit its line there.
const ProfileCase kProfileCases[] = {
    {"missing file is created", nullptr, {{"Settings", "KF", "5"}}, "[Settings]\r\nKF=5\r\n"},
    {"keys in the order written, new section at the end", nullptr,
     {{"S", "b", "1"}, {"S", "a", "2"}, {"T", "c", "3"}}, "[S]\r\nb=1\r\na=2\r\n[T]\r\nc=3\r\n"},
    {"existing key replaced in place, its name kept", "[S]\r\nKey=old\r\nz=1\r\n", {{"s", "KEY", "new"}},
     "[S]\r\nKey=new\r\nz=1\r\n"},
    {"new key at the end of its section", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", {{"A", "n", "v"}},
     "[A]\r\nx=1\r\nn=v\r\n[B]\r\ny=2\r\n"},
    {"new key ahead of the blank lines before the next section", "[A]\r\nx=1\r\n\r\n[B]\r\n", {{"A", "n", "v"}},
     "[A]\r\nx=1\r\nn=v\r\n\r\n[B]\r\n"},
    {"new key into an empty section", "[A]\r\n[B]\r\n", {{"A", "n", "v"}}, "[A]\r\nn=v\r\n[B]\r\n"},
    {"last line without line end", "[A]\r\nx=1", {{"B", "y", "2"}}, "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
    {"LF line ends become CR LF", "[A]\nx=1\n", {{"A", "x", "2"}}, "[A]\r\nx=2\r\n"},
    {"blanks around names", "[ A ]\r\n x = 1\r\n", {{"A", "x", "2"}}, "[ A ]\r\nx=2\r\n"},
    {"comment line is not a key", "[A]\r\n;x=1\r\n", {{"A", "x", "2"}}, "[A]\r\n;x=1\r\nx=2\r\n"},
    {"key of another section is not touched", "[A]\r\nx=1\r\n[B]\r\n", {{"B", "x", "2"}},
     "[A]\r\nx=1\r\n[B]\r\nx=2\r\n"},
    {"keys added to an earlier section move the later ones", "[A]\r\nx=1\r\n[B]\r\ny=1\r\n",
     {{"A", "n1", "1"}, {"A", "n2", "2"}, {"B", "y", "3"}, {"B", "z", "4"}, {"A", "x", "5"}},
     "[A]\r\nx=5\r\nn1=1\r\nn2=2\r\n[B]\r\ny=3\r\nz=4\r\n"},
    {"only the first section of a name counts", "[A]\r\nx=1\r\n[a]\r\ny=1\r\n", {{"A", "y", "2"}},
     "[A]\r\nx=1\r\ny=2\r\n[a]\r\ny=1\r\n"},
    {"only the first key of a name counts", "[A]\r\nx=1\r\nX=2\r\n", {{"A", "x", "3"}},
     "[A]\r\nx=3\r\nX=2\r\n"},
    {"Cyrillic in cp1251, names compared without case", "[\xd4\xe0\xe9\xeb\xfb]\r\n\xca\xeb\xfe\xf7=1\r\n",
     {{"ФАЙЛЫ", "ключ", "Путь"}}, "[\xd4\xe0\xe9\xeb\xfb]\r\n\xca\xeb\xfe\xf7=\xcf\xf3\xf2\xfc\r\n"},
};

class ProfileTest : public EngineTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(ProfileTest, HasTheEffectOfAProfileWrite) {
  const ProfileCase& c = GetParam();
  const std::string path = "C:\\p\\Uninstall.ini";
  fs.CreateFolders("C:\\p");
  // Rows without a starting text leave the path empty, so the first write has to create the file.
  if (c.before) WriteFile(path, c.before);
  // Each write through its own load and save, as separate profile calls do.
  for (const auto& write : c.writes) {
    EXPECT_TRUE(platform::WriteProfileString(fs, path, write[0], write[1], write[2])) << c.description;
  }
  EXPECT_EQ(ReadFile(path), c.expected) << c.description;

  // The same edits on one loaded document give the same bytes.
  if (c.before) WriteFile(path, c.before);
  else fs.RemoveFile(path);
  // The result of Load is not checked, because for rows without a file it must simply leave an
  // empty document.
  platform::ProfileFile profile;
  profile.Load(fs, path);
  for (const auto& write : c.writes) profile.Set(write[0], write[1], write[2]);
  EXPECT_EQ(profile.Bytes(), c.expected) << c.description;
}

TEST_F(EngineTest, ManyKeysKeepTheirPlaces) {
  platform::ProfileFile profile;
  std::string expectedFiles = "[Files]\r\n";
  for (int i = 1; i <= 500; ++i) {
    profile.Set("Files", std::to_string(i), "old");
    // With Settings placed right after key 1, each of the other 499 keys has to be inserted ahead
    // of it and moves it down.
    if (i == 1) profile.Set("Settings", "KF", "0");
  }
  // Going backwards and with the section name in lower case, each write must find its own line by
  // name. The keys keep the order 1 to 500 and the section keeps its first spelling.
  for (int i = 500; i >= 1; --i) profile.Set("files", std::to_string(i), "v" + std::to_string(i));
  for (int i = 1; i <= 500; ++i) expectedFiles += std::to_string(i) + "=v" + std::to_string(i) + "\r\n";
  // Settings has been moved 499 times by now, and the new key must still land behind KF.
  profile.Set("Settings", "NP", "x");
  EXPECT_EQ(profile.Bytes(), expectedFiles + "[Settings]\r\nKF=0\r\nNP=x\r\n");
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileTest, ::testing::ValuesIn(kProfileCases));

}  // namespace
}  // namespace engine_test
