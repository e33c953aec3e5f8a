/*
 * Runs engine::InstallFiles against the fixture's test folder and checks the bytes, attributes,
 * counters, paints and messages it leaves behind. Each test lays down an archive, appends the
 * entries that cut it up, sets the folder box, clock or header lines it cares about, then makes
 * the call. The archive is one run of bytes with no marks between files, so an entry's position
 * follows from the sizes of the entries before it, skipped ones included. Many checks therefore
 * look at the file after the interesting one. Rules with several variants are tables of cases run
 * through one parameterized test.
 */
#include "Main/engine/InstallFiles.h"

#include <algorithm>

#include "tests/engine/EngineFixture.h"

namespace engine_test {
namespace {

TEST_F(EngineTest, FourFilesFromAStoredArchive) {
  // The compiler joins these pieces into one string; the gaps only show where the entries' sizes
  // 4, 2, 6 and 1 cut it. StoreArchive puts 37 filler bytes in front, so a read that ignored
  // dataOffset would deliver '#' characters.
  StoreArchive("aaaa" "bb" "cccccc" "d");
  AddFile("a.txt", "4", "32");
  AddFile("Data\\Sub\\b.dat", "2", "1");
  AddFile("c.bin", "6");
  AddFile("Uninstall.exe", "1");
  ui.folder = "C:\\Program Files\\Tool";  // no trailing backslash: one is added
  // The interval matters here: with a smaller step some of the four widths below would be missing.
  system.clockStep = 50;  // one paint interval per file: every file is painted

  ASSERT_TRUE(engine::InstallFiles(context));

  EXPECT_EQ(ui.folder, "C:\\Program Files\\Tool\\");
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\a.txt"), "aaaa");
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\Data\\Sub\\b.dat"), "bb");
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\c.bin"), "cccccc");
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\Uninstall.exe"), "d");
  EXPECT_EQ(fs.Attributes("C:\\Program Files\\Tool\\Data\\Sub\\b.dat"), 1u);
  EXPECT_EQ(fs.Attributes("C:\\Program Files\\Tool\\a.txt"), 32u);
  EXPECT_EQ(state.filesDone, 4);
  EXPECT_EQ(state.filesTotal, 4);
  // The full bar is 456 wide, so four files advance it by 114 each.
  EXPECT_EQ(ui.widths, (std::vector<int>{114, 228, 342, 456}));
  const std::vector<std::string> firstFile = {"draw 114", "status a.txt", "messages"};
  EXPECT_EQ(std::vector<std::string>(ui.log.begin(), ui.log.begin() + 3), firstFile);
  // A painted file logs three lines (draw, status, messages), so index 4 is the second file's
  // status. It shows the bare name, without the Data\Sub folder of the entry.
  EXPECT_EQ(ui.log[4], "status b.dat");
  EXPECT_TRUE(ui.exitCodes.empty());
}

TEST_F(EngineTest, SevenFilesBarWidths) {
  PackedArchive("1234567");
  for (int i = 0; i < 7; ++i) AddFile("f" + std::to_string(i), "1");
  system.clockStep = 50;
  ASSERT_TRUE(engine::InstallFiles(context));
  // Widths are rounded down from 456 * done / 7: two files give 130.28, so 130, and six give
  // 390.86, so 390. Adding a rounded 65 per file would end at 455 and leave the bar short of its
  // end.
  EXPECT_EQ(ui.widths, (std::vector<int>{65, 130, 195, 260, 325, 390, 456}));
  // The seventh one-byte entry gets the seventh byte, which shows that an unpacked archive is read
  // from offset 0.
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\f6"), "7");
}

// The progress bar and the status line are painted for the first file, then
// once 50 ms have passed since the last paint ended, and always for the last
// file written.
struct PaintCase {
  const char* description;
  uint32_t clockStart;
  uint32_t clockStep;  // milliseconds between the readings of the clock
  int files;
  std::vector<int> painted;  // the files (counted from 1) after which a paint came
  uint32_t paintTakes = 0;   // milliseconds each paint's window messages take
};

// With 10 ms between files, file 1 is painted and file 6 is the next one 50 ms later, then 11 and
// 16; file 20 comes only 40 ms after 16 and is painted because it is the last. The wrapping clock
// starts 10 ms below 2^32 and must give the same list. In the last row an interval counted from
// the start of a paint would make file 2 due already, after 40 + 10 ms. Rows that leave out
// paintTakes get 0.
const PaintCase kPaintCases[] = {
    {"1000 files within one interval: the first and the last", 0, 0, 1000, {1, 1000}},
    {"10 ms apart: one paint per 50 ms, then the last", 0, 10, 20, {1, 6, 11, 16, 20}},
    {"25 ms apart: every other file; the last one falls on an interval", 0, 25, 7, {1, 3, 5, 7}},
    {"50 ms apart: every file", 0, 50, 4, {1, 2, 3, 4}},
    {"the clock wraps around during the step", 0xFFFFFFF6u, 10, 20, {1, 6, 11, 16, 20}},
    {"one file: painted once", 0, 0, 1, {1}},
    {"a paint that takes 40 ms does not count toward the next one", 0, 10, 20, {1, 6, 11, 16, 20}, 40},
};

// googletest builds a new fixture object for each row, so the folder, clock and log of one case
// never reach the next.
class FilePaintTest : public EngineTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(FilePaintTest, PaintsAtMostOncePerIntervalAndTheLastFile) {
  const PaintCase& c = GetParam();
  // One byte per file keeps even the row of 1000 files cheap.
  PackedArchive(std::string(static_cast<size_t>(c.files), 'x'));
  for (int i = 1; i <= c.files; ++i) AddFile("f" + std::to_string(i), "1");
  system.clock = c.clockStart;
  system.clockStep = c.clockStep;
  ui.clock = &system.clock;
  ui.messagesTake = c.paintTakes;

  ASSERT_TRUE(engine::InstallFiles(context)) << c.description;

  // Each paint: the bar for the files done, the name of the file just
  // written, then the pending window messages.
  std::vector<std::string> expected;
  for (int file : c.painted) {
    // The width comes from the engine's own function, so this test settles which files are
    // painted; the literal widths in the tests above pin the formula.
    expected.push_back("draw " + std::to_string(engine::ProgressWidth(file, c.files)));
    expected.push_back("status f" + std::to_string(file));
    expected.push_back("messages");
  }
  // Comparing the whole log also proves that no extra paint, message box or page change happened
  // in between.
  EXPECT_EQ(ui.log, expected) << c.description;
  EXPECT_EQ(state.filesDone, c.files) << c.description;
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\f" + std::to_string(c.files)), "x") << c.description;
}

// A failing row is named only by its index in the table, which is why the checks also print the
// description.
INSTANTIATE_TEST_SUITE_P(Table, FilePaintTest, ::testing::ValuesIn(kPaintCases));

TEST_F(EngineTest, SkippedLastEntryLeavesTheLastWrittenFilePainted) {
  WriteFile("D:\\Shared\\lib.dll", "old");
  StoreArchive("A" "B" "CCC");
  AddFile("a", "1");
  AddFile("b", "1");
  // The target exists and the replace line is empty, so this entry is skipped.
  AddFile("lib.dll", "3", "32", "D:\\Shared\\lib.dll", "");
  ASSERT_TRUE(engine::InstallFiles(context));
  // File b is the last one written though not the last entry, and still gets its paint. The bar
  // stops at 304, two thirds of 456, since the skipped entry stays in the total but is not counted
  // as done.
  EXPECT_EQ(ui.log, (std::vector<std::string>{"draw 152", "status a", "messages",
                                              "draw 304", "status b", "messages"}));
}

struct SourceCase {
  const char* description;
  const char* packing;  // header line 65
  const char* expected;
};

const SourceCase kSourceCases[] = {
    {"0: the package copy at DataOffset", "0", "stored"},
    {"above 0: the unpacked archive from its start", "3", "packed"},
    {"negative: like 0, as the extraction treats it", "-1", "stored"},
    {"not a number: like 0", "x", "stored"},
};

class ArchiveSourceTest : public EngineTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(ArchiveSourceTest, ReadsTheRightFile) {
  // "HEADER", "stored" and "packed" all have six bytes, so a wrong offset or a wrong file yields a
  // complete but different text instead of a read failure.
  WriteFile("C:\\Temp\\TOLQ\\Tmp_Data.tmp", "HEADERstored");
  WriteFile("C:\\Temp\\TOLQ\\NewUnDat.tmp", "packed");
  // Set for every row: for the unpacked archive it has to be ignored, as offset 6 is already that
  // file's end.
  pkg.dataOffset = 6;
  SetLine(package::kArchivePacking, GetParam().packing);
  AddFile("x", "6");
  ASSERT_TRUE(engine::InstallFiles(context)) << GetParam().description;
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\x"), GetParam().expected) << GetParam().description;
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiveSourceTest, ::testing::ValuesIn(kSourceCases));

// The middle one of three entries has an explicit target. Only the exact text "1" in the replace
// line lets it overwrite an existing file; a trailing blank is enough to make it a skip.
struct TargetCase {
  const char* description;
  bool targetExists;
  const char* replace;  // line 4
  const char* expectedTarget;
  int expectedDone;
};

const TargetCase kTargetCases[] = {
    {"existing explicit target, line 4 empty: skipped", true, "", "old", 2},
    {"existing explicit target, line 4 \"1\": replaced", true, "1", "BBB", 3},
    {"existing explicit target, line 4 \"1 \": skipped", true, "1 ", "old", 2},
    {"missing explicit target: written", false, "", "BBB", 3},
};

class ExplicitTargetTest : public EngineTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(ExplicitTargetTest, SkipsOrReplaces) {
  const TargetCase& c = GetParam();
  if (c.targetExists) WriteFile("D:\\Shared\\lib.dll", "old");
  StoreArchive("A" "BBB" "CC");
  AddFile("a", "1");
  AddFile("lib.dll", "3", "32", "D:\\Shared\\lib.dll", c.replace);
  AddFile("c", "2");

  ASSERT_TRUE(engine::InstallFiles(context)) << c.description;

  EXPECT_EQ(ReadFile("D:\\Shared\\lib.dll"), c.expectedTarget) << c.description;
  // The contents of c start at byte 4, after "A" and "BBB". If a skip did not move past the three
  // bytes of lib.dll, c would hold "BB".
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\c"), "CC") << c.description;  // its own bytes
  EXPECT_FALSE(Exists("C:\\Program Files\\Tool\\lib.dll")) << c.description;
  EXPECT_EQ(state.filesDone, c.expectedDone) << c.description;
  // The total stays 3 in every row, so the last paint is 304 wide after a skip and 456 otherwise.
  EXPECT_EQ(ui.widths.back(), engine::ProgressWidth(c.expectedDone, 3)) << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, ExplicitTargetTest, ::testing::ValuesIn(kTargetCases));

struct FolderRulesCase {
  const char* description;
  const char* folder;         // the folder box
  const char* existing;       // a folder that exists beforehand ("" none)
  const char* keepWritable;   // header line 67
  const char* programFiles;   // the Program Files folder the system names
  // Names the outermost folder that the step had to create; the folders made inside it are not
  // given rules of their own.
  const char* expected;       // the folder given Program Files' rules ("" none)
};

// The rows near Program Files rule out a plain comparison of beginnings: "Program Files2" starts
// with the same letters, and the path with ".." starts inside but leads out. That path is expected
// back as written, with the ".." still in it. Letter case must not matter, for Cyrillic names as
// well.
const FolderRulesCase kFolderRulesCases[] = {
    {"new folder on a drive's root: its outermost new folder", "C:\\Apps\\Tool", "", "", "C:\\Program Files",
     "C:\\Apps"},
    {"line 67 0, as packages before it hold it", "C:\\Apps\\Tool\\", "", "0", "C:\\Program Files", "C:\\Apps"},
    {"parent exists: the folder itself", "C:\\Apps\\Tool", "C:\\Apps", "", "C:\\Program Files", "C:\\Apps\\Tool"},
    {"folder exists already: its rules stay", "C:\\Apps\\Tool", "C:\\Apps\\Tool", "", "C:\\Program Files", ""},
    {"the package keeps it writable", "C:\\Apps\\Tool", "", "1", "C:\\Program Files", ""},
    {"in Program Files: inherits its rules", "C:\\Program Files\\Vendor\\Tool", "C:\\Program Files", "",
     "C:\\Program Files", ""},
    {"in Program Files, written in other letter case", "C:\\PROGRAM FILES\\Tool", "C:\\PROGRAM FILES", "",
     "C:\\Program Files", ""},
    {"Cyrillic Program Files in other letter case", "C:\\программы\\Tool", "C:\\программы", "", "C:\\ПРОГРАММЫ",
     ""},
    {"a name that only begins like Program Files", "C:\\Program Files2\\Tool", "C:\\Program Files", "",
     "C:\\Program Files", "C:\\Program Files2"},
    {"out of Program Files by \"..\"", "C:\\Program Files\\..\\Apps\\Tool", "C:\\Program Files", "",
     "C:\\Program Files", "C:\\Program Files\\..\\Apps"},
    {"in the Windows folder, whose Temp any user may write", "C:\\WINDOWS\\Temp\\Tool", "C:\\WINDOWS\\Temp", "",
     "C:\\Program Files", "C:\\WINDOWS\\Temp\\Tool"},
};

class FolderRulesTest : public EngineTest, public ::testing::WithParamInterface<FolderRulesCase> {};

TEST_P(FolderRulesTest, OutermostNewFolderGetsProgramFilesRules) {
  const FolderRulesCase& c = GetParam();
  ui.folder = c.folder;
  // Must come before the install step, because which folders already exist decides the one that
  // gets the rules.
  if (*c.existing) fs.CreateFolders(c.existing);
  fs.programFilesFolders = {c.programFiles};
  SetLine(package::kKeepFolderWritable, c.keepWritable);
  StoreArchive("abc");
  // The entry's own subfolder is new as well, so a step that protected each folder it creates
  // would record more than the one expected.
  AddFile("sub\\app.exe", "3");

  ASSERT_TRUE(engine::InstallFiles(context)) << c.description;

  // The whole list is compared: exactly one folder, or none when the expected text is empty.
  EXPECT_EQ(fs.protectedFolders, *c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
      << c.description;
  // The table writes the folder both with and without a final backslash, so it is evened out
  // before the name is added.
  EXPECT_EQ(ReadFile(platform::WithTrailingBackslash(c.folder) + "sub\\app.exe"), "abc") << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, FolderRulesTest, ::testing::ValuesIn(kFolderRulesCases));

// Rules that cannot be set weaken the installation but lose nothing.
TEST_F(EngineTest, FolderRulesThatCannotBeSetAreLoggedAndTheFilesStillInstall) {
  fs.protectFolderWorks = false;
  ui.folder = "C:\\Apps\\Tool";
  StoreArchive("abc");
  AddFile("app.exe", "3");

  ASSERT_TRUE(engine::InstallFiles(context));

  EXPECT_EQ(ReadFile("C:\\Apps\\Tool\\app.exe"), "abc");
  // The user sees no message box; the log line checked next is the only trace.
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
                      "Access rules of Program Files not set (no administrator rights, or the drive keeps none): "
                      "C:\\Apps"),
            log.lines.end());
}

// The entries go from A to B, back to A and then below A, so a shortcut that remembers the folder
// of the previous file must still notice every change. Differing attributes show that these stay
// with their own file too.
TEST_F(EngineTest, FilesInAlternatingFoldersAreAllWritten) {
  StoreArchive("1" "2" "3" "4");
  AddFile("A\\one", "1");
  AddFile("B\\two", "1");
  AddFile("A\\three", "1", "2");
  AddFile("A\\Deeper\\four", "1");
  ASSERT_TRUE(engine::InstallFiles(context));
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\A\\one"), "1");
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\B\\two"), "2");
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\A\\three"), "3");
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\A\\Deeper\\four"), "4");
  EXPECT_EQ(fs.Attributes("C:\\Program Files\\Tool\\A\\three"), 2u);
  EXPECT_EQ(fs.Attributes("C:\\Program Files\\Tool\\B\\two"), 32u);
}

TEST_F(EngineTest, FileBelowInstallDirIsAlwaysReplaced) {
  // The old content is longer than the new, so a file opened without being cut to zero length
  // would keep the old ending.
  WriteFile("C:\\Program Files\\Tool\\a", "a much longer old content");
  StoreArchive("new");
  // An empty replace line protects only an explicit target; without one the entry overwrites what
  // is there.
  AddFile("a", "3", "32", "", "");
  ASSERT_TRUE(engine::InstallFiles(context));
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\a"), "new");
}

TEST_F(EngineTest, SizeZeroEntryIsEmptyAndTakesNoBytes) {
  StoreArchive("xyz");
  AddFile("empty", "0");
  AddFile("next", "3");
  ASSERT_TRUE(engine::InstallFiles(context));
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\empty"), "");
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\next"), "xyz");
}

TEST_F(EngineTest, NoEntriesStillCreatesTheFolder) {
  StoreArchive("");
  // AddFile normally keeps this count, so a test without entries has to write it by hand.
  SetLine(package::kFileCount, "0");
  ui.folder = "C:\\New\\Folder";
  ASSERT_TRUE(engine::InstallFiles(context));
  EXPECT_TRUE(fs.FolderExists("C:\\New\\Folder\\"));
  EXPECT_TRUE(ui.widths.empty());
  EXPECT_EQ(state.filesTotal, 0);
}

TEST_F(EngineTest, EmptyFolderBoxBecomesOneBackslash) {
  StoreArchive("q");
  AddFile("top.txt", "1");
  ui.folder = "";
  ASSERT_TRUE(engine::InstallFiles(context));
  // The rule that adds a missing backslash holds for an empty box too, and the file then lands in
  // the root of drive C.
  EXPECT_EQ(ui.folder, "\\");
  EXPECT_EQ(ReadFile("C:\\top.txt"), "q");
}

// FakeUi records a box as caption|text|style. In English: "Error!", "Cannot create file:", then
// the path, then "Installation cannot continue! All changes made by setup will be undone." The 16
// at the end is the style in decimal, MB_ICONERROR with just an OK button.
const char kFailureText[] = "Ошибка!|Невозможно создать файл: ";
const char kFailureEnd[] =
    "\r\nПродолжение инсталляции невозможно!\r\nВсе изменения, внесённые установкой, будут отменены.|16";

TEST_F(EngineTest, ShortArchiveStopsAtTheFirstIncompleteEntry) {
  StoreArchive("aaaa" "bb");
  AddFile("a", "4");
  // Entry a takes four of the six bytes, which leaves two for the three that b needs. The step
  // ends there, so c is not created and only a counts as done.
  AddFile("b", "3");  // one byte missing
  AddFile("c", "1");
  EXPECT_FALSE(engine::InstallFiles(context));
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\a"), "aaaa");
  EXPECT_FALSE(Exists("C:\\Program Files\\Tool\\c"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], std::string(kFailureText) + "C:\\Program Files\\Tool\\b" + kFailureEnd);
  EXPECT_TRUE(ui.exitCodes.empty()) << "the run undoes the step, then ends the program";
  EXPECT_EQ(state.filesDone, 1);
}

TEST_F(EngineTest, ReadOnlyFileFromAnEarlierRunStopsTheStep) {
  StoreArchive("rw" "ro");
  AddFile("first", "2", "32");
  AddFile("locked", "2", "1");
  ASSERT_TRUE(engine::InstallFiles(context));
  EXPECT_EQ(fs.Attributes("C:\\Program Files\\Tool\\locked"), 1u);

  // Only the state starts afresh; the files on disk stay, including the read-only one (attribute
  // 1) that the second run cannot overwrite. The single message names "locked", so the writable
  // "first" was replaced without complaint.
  state = engine::InstallState{};
  EXPECT_FALSE(engine::InstallFiles(context));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], std::string(kFailureText) + "C:\\Program Files\\Tool\\locked" + kFailureEnd);
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\locked"), "ro");
}

TEST_F(EngineTest, MissingArchiveNamesTheArchiveFile) {
  SetLine(package::kArchivePacking, "3");
  AddFile("a", "1");
  EXPECT_FALSE(engine::InstallFiles(context));
  ASSERT_EQ(ui.messages.size(), 1u);
  // The wording is the same as for a file that cannot be created, but the path is the archive's,
  // because the step fails before it reaches an entry.
  EXPECT_EQ(ui.messages[0], std::string(kFailureText) + "C:\\Temp\\TOLQ\\NewUnDat.tmp" + kFailureEnd);
}

// The archive is read in 1 MiB pieces: entries that cross a piece's end,
// and skipped entries within a piece, across its end and far beyond it.
struct PieceCase {
  const char* description;
  size_t before;   // bytes of the entry before the skipped one
  size_t skipped;  // bytes of the skipped entry (its target exists)
};

// A piece has 1048576 bytes. In the second row the skipped entry starts at 1048573, with 3 bytes
// in the first piece and 7 in the next. In the third, 7 written bytes spill over and the skip
// covers bytes 7 to 106 of the second piece. In the last, the skip runs from byte 5 to 2097168,
// past the whole second piece and 16 bytes into the third.
const PieceCase kPieceCases[] = {
    {"skipped entry inside the first piece", 1000, 10},
    {"skipped entry across the first piece's end", (1u << 20) - 3, 10},
    {"written entry across the first piece's end, skip in the second", (1u << 20) + 7, 100},
    {"skipped entry reaching beyond the next piece", 5, (2u << 20) + 11},
};

class ArchivePieceTest : public EngineTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(ArchivePieceTest, EveryFileGetsItsOwnBytes) {
  const PieceCase& c = GetParam();
  WriteFile("D:\\Shared\\lib.dll", "old");
  std::string before(c.before, '\0');
  // Neighbouring bytes differ, so content shifted by a few bytes does not compare equal.
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<char>(i * 7 + 1);
  // The skipped entry is filled with 's', so a skip that stops short shows up at the start of
  // after.txt.
  PackedArchive(before + std::string(c.skipped, 's') + "after" + "end");
  AddFile("before.bin", std::to_string(c.before));
  AddFile("lib.dll", std::to_string(c.skipped), "32", "D:\\Shared\\lib.dll", "");
  AddFile("after.txt", "5");
  AddFile("end.txt", "3");

  ASSERT_TRUE(engine::InstallFiles(context)) << c.description;
  // EXPECT_TRUE on the comparison keeps a failure from printing a megabyte of binary data, which
  // EXPECT_EQ would do.
  EXPECT_TRUE(ReadFile("C:\\Program Files\\Tool\\before.bin") == before) << c.description;
  EXPECT_EQ(ReadFile("D:\\Shared\\lib.dll"), "old") << c.description;
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\after.txt"), "after") << c.description;
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\end.txt"), "end") << c.description;
}

INSTANTIATE_TEST_SUITE_P(Table, ArchivePieceTest, ::testing::ValuesIn(kPieceCases));

TEST_F(EngineTest, LargeFileCopiedAcrossBufferBoundaries) {
  // Three whole pieces and 12345 bytes of a fourth; the tail entry then has to start exactly
  // there, at byte 3158073.
  std::string big((3u << 20) + 12345, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) >> 7);
  PackedArchive(big + "tail");
  AddFile("big.bin", std::to_string(big.size()));
  AddFile("tail", "4");
  ASSERT_TRUE(engine::InstallFiles(context));
  EXPECT_TRUE(ReadFile("C:\\Program Files\\Tool\\big.bin") == big);
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\tail"), "tail");
}

}  // namespace
}  // namespace engine_test
