// Start-up, the initialization window, the extraction with its status texts
// and failures, and the hand-over to the wizard.
#include "Main/engine/Journal.h"
#include "platform/Digest.h"
#include "tests/wizard/WizardFixture.h"
#include "tools/ParallelLzma.h"

namespace wizard_test {
namespace {

using ui::HeadlessControl;

// All three windows exist before the extraction begins, but only the initialization window is
// visible. It is also the main window of the application.
TEST_F(WizardTest, StartUpBuildsTheThreeWindowsInOrder) {
  setup::StartProgram(program);
  std::vector<std::string> windows;
  for (auto& control : app.controls)
    if (control->kind == ui::ControlKind::kWindow) windows.push_back(control->text);
  // The captions are compared as one list, so a fourth window or another order of creation fails
  // too.
  EXPECT_EQ(windows, (std::vector<std::string>{"SetupProgram", "Ground", "SetupForm"}));
  EXPECT_EQ(app.mainWindow, H(init().window));
  EXPECT_TRUE(init().window->Visible());
  EXPECT_FALSE(ground().window->Visible());
  EXPECT_FALSE(wizard().window->Visible());
  EXPECT_EQ(app.title, "Setup");
  // Leaving before the installation completes is exit code 2.
  EXPECT_EQ(app.exitCode, engine::kExitUserLeft);
}

// Everything here is set by StartProgram alone; neither the message loop nor the timer has run.
TEST_F(WizardTest, InitializationWindowIsAnOvalWithACentredStatus) {
  setup::StartProgram(program);
  HeadlessControl* window = H(init().window);
  EXPECT_EQ(window->frame, ui::WindowFrame::kPopup);
  EXPECT_TRUE(window->waitCursor);
  EXPECT_TRUE(window->fixedSize);
  EXPECT_TRUE(window->hasRegion);
  EXPECT_EQ((std::vector<int>{window->regionLeft, window->regionTop, window->regionRight, window->regionBottom}),
            (std::vector<int>{4, 4, 284, 80}));
  // Centred: the outer size of a 280 x 59 client area under a standard frame.
  EXPECT_EQ(window->left, (app.screenWidth - window->width) / 2);
  EXPECT_EQ(window->top, (app.screenHeight - window->height) / 2);
  // The client area is 280 wide and the frame adds its width on both sides. The two centring
  // checks above use this outer width and height.
  EXPECT_EQ(window->width, 280 + 2 * app.frameWidth);

  HeadlessControl* panel = H(init().initPanel);
  EXPECT_TRUE(panel->fillParent);
  EXPECT_EQ(panel->edge, ui::Edge::kThin);
  EXPECT_EQ(panel->width, window->ClientWidth());
  // The first strip is black and the middle one is 0x7F in each channel, that is 127 or about half
  // of 255, so the run stays a neutral grey.
  const std::vector<uint32_t> strips = app.GradientStrips(panel);
  ASSERT_FALSE(strips.empty());
  EXPECT_EQ(strips.front(), 0x000000u);
  EXPECT_EQ(strips[strips.size() / 2], 0x7F7F7Fu);

  HeadlessControl* label = H(init().initStatusLabel);
  EXPECT_EQ(label->text, "Инициализация мастера установки...");
  EXPECT_EQ(label->font.face, "verdana");
  EXPECT_EQ(label->font.height, 13);
  EXPECT_FALSE(label->font.bold);
  EXPECT_EQ(label->textColour, ui::Colour::Rgb(255, 255, 255));
  EXPECT_TRUE(label->transparent);
  // The 2 is the thin edge of the panel, one pixel on each side. The integer division drops an odd
  // pixel, so the test must compute it in the same way.
  EXPECT_EQ(label->left, (panel->width - 2 - label->width) / 2);
  EXPECT_EQ(label->top, (panel->height - 2 - label->height) / 2);

  // The extraction waits for this timer, which lets the window appear before the long work starts.
  EXPECT_TRUE(init().initTimer->Enabled());
  EXPECT_EQ(init().initTimer->Interval(), 500);
}

// The normal way through: one tick extracts the package, fills the wizard, hides the
// initialization window and brings the wizard to the front, with no message box and the
// application still running.
TEST_F(WizardTest, ExtractionRunsOnceAndHandsOverToTheWizard) {
  AddFile("a.txt", "aaaa");
  Start();
  EXPECT_FALSE(init().initTimer->Enabled());  // never runs twice
  // The path ends in a backslash, so names are appended to it directly.
  EXPECT_EQ(package().tempDir, "C:\\Temp\\");
  EXPECT_EQ(package().Line(package::kProgramName), "Tool");
  EXPECT_FALSE(init().window->Visible());
  EXPECT_FALSE(ground().window->Visible());
  EXPECT_TRUE(wizard().window->Visible());
  EXPECT_EQ(app.foreground, H(wizard().window));
  EXPECT_TRUE(app.messageBoxes.empty());
  EXPECT_FALSE(app.ended);
  // Each status text let the pending messages run, and the label was centred
  // again for its new width.
  EXPECT_GE(app.messagePumps, 2);
  HeadlessControl* panel = H(init().initPanel);
  HeadlessControl* label = H(init().initStatusLabel);
  EXPECT_EQ(label->text, "Считывание данных...");
  // The text has changed since the window was built. If the label were not centred again, it would
  // keep the left edge that suited the first, longer text.
  EXPECT_EQ(label->left, (panel->width - 2 - label->width) / 2);
}

TEST_F(WizardTest, JournalOfAKilledRunIsUndoneBeforeTheExtraction) {
  // What a killed installation left: a file it wrote over, with the old one
  // moved aside, and its journal with its record.
  WriteFile("C:\\Apps\\Old\\tool.exe", "new, half written");
  // The suffix of the file moved aside is the id of the journal created next. The two must agree,
  // or the undo could not match the old file to its journal.
  WriteFile("C:\\Apps\\Old\\tool.exe.~0000beef", "the old one");
  engine::Journal journal("0000beef");
  journal.Add(engine::ChangeKind::kFile, true, platform::RootKey::kClassesRoot, "C:\\Apps\\Old\\tool.exe");
  const std::string path = engine::JournalPath("C:\\Temp\\", journal.id);
  WriteFile(path, journal.bytes);
  // The record is a value named after the path of the journal, holding the digest of its bytes.
  // File and record are made from the same bytes here, so they agree; a change to one needs the
  // same change to the other.
  registry.Put(platform::RootKey::kLocalMachine, engine::kJournalRecordKey, path, 1, platform::DigestHex(journal.bytes));
  AddFile("a.txt", "aaaa");

  Start();

  // The undo puts the old content back over the half-written file. The journal is then removed, so
  // the next start has nothing left to undo.
  EXPECT_EQ(ReadFile("C:\\Apps\\Old\\tool.exe"), "the old one");
  EXPECT_FALSE(Exists(path));
  // This must be the first status text: the undo comes before the extraction touches the disk.
  EXPECT_EQ(app.shownStatuses.front(), "Отмена незавершённой установки...");
  EXPECT_TRUE(wizard().window->Visible()) << "then the setup goes on";
}

struct PackingCase {
  const char* description;
  const char* packing;  // header line 65
  // The whole list is compared, so a text that is missing, repeated or out of order fails.
  std::vector<std::string> statuses;  // in the order they were on screen
  bool archiveFiles;  // TmpzData.tmp and NewUnDat.tmp written
};

void PrintTo(const PackingCase& c, std::ostream* out) { *out << c.description; }

// Unpacking adds a step of its own after the reading, and with it the third text. A stored archive
// is used as it is and needs neither of the two files.
const PackingCase kPackingCases[] = {
    {"stored archive: two status texts, no archive files", "0",
     {"Извлечение файлов...", "Считывание данных..."}, false},
    {"packed archive: the third status text and both archive files", "3",
     {"Извлечение файлов...", "Считывание данных...", "Распаковка файлов..."}, true},
};

class PackingTest : public WizardTest, public ::testing::WithParamInterface<PackingCase> {};

TEST_P(PackingTest, StatusTextsAndTemporaryFiles) {
  const PackingCase& c = GetParam();
  // Leftovers of an earlier run are deleted even when nothing replaces them.
  WriteFile("C:\\Temp\\TOLQ\\NewUnDat.tmp", "stale");
  // With a stored archive nothing writes these names again, so a stale file can vanish only by
  // being deleted. With a packed one they exist again at the end.
  WriteFile("C:\\Temp\\TOLQ\\TmpzData.tmp", "stale");
  raw.header[package::kArchivePacking] = c.packing;
  AddFile("a.txt", "contents");
  if (std::string(c.packing) != "0") raw.archive = testing_support::PackBlock(raw.archive);
  Start();
  EXPECT_EQ(app.shownStatuses, c.statuses);
  EXPECT_EQ(Exists("C:\\Temp\\TOLQ\\NewUnDat.tmp"), c.archiveFiles);
  EXPECT_EQ(Exists("C:\\Temp\\TOLQ\\TmpzData.tmp"), c.archiveFiles);
  // The copy of the package is written in both cases and is still there when the wizard appears.
  EXPECT_TRUE(Exists("C:\\Temp\\TOLQ\\Tmp_Data.tmp"));
  EXPECT_TRUE(wizard().window->Visible());
}

INSTANTIATE_TEST_SUITE_P(Extraction, PackingTest, ::testing::ValuesIn(kPackingCases));

struct BackgroundCase {
  const char* description;
  const char* line1;
  bool shown;
};

void PrintTo(const BackgroundCase& c, std::ostream* out) { *out << c.description; }

// Only the exact text 1 shows the backdrop; an empty line and "1 " both mean no.
const BackgroundCase kBackgroundCases[] = {
    {"exactly 1: the backdrop covers the screen", "1", true},
    {"0: only the wizard", "0", false},
    {"empty: only the wizard", "", false},
    {"1 and a blank: only the wizard", "1 ", false},
};

class BackgroundTest : public WizardTest, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(BackgroundTest, HandOver) {
  raw.header[package::kShowBackground] = GetParam().line1;
  Start();
  HeadlessControl* backdrop = H(ground().window);
  // Visible and maximized go together: a backdrop that is not wanted is not maximized either,
  // which could bring it on screen.
  EXPECT_EQ(backdrop->visible, GetParam().shown);
  EXPECT_EQ(backdrop->maximized, GetParam().shown);
  EXPECT_FALSE(init().window->Visible());
  EXPECT_TRUE(wizard().window->Visible());
  EXPECT_EQ(app.foreground, H(wizard().window));  // the wizard always ends in front
}

INSTANTIATE_TEST_SUITE_P(Extraction, BackgroundTest, ::testing::ValuesIn(kBackgroundCases));

TEST_F(WizardTest, BitmapsAreLoadedFromTheUnpackedImageFiles) {
  Start();
  ASSERT_TRUE(wizard().topImage && wizard().leftImage);
  EXPECT_EQ(wizard().topImage->Width(), 32);
  EXPECT_EQ(wizard().topImage->TopLeftPixel(), 0x00FF00FFu);
  EXPECT_EQ(wizard().leftImage->Height(), 262);
  // The unpacked image stays on the disk after it has been loaded.
  EXPECT_TRUE(Exists("C:\\Temp\\TOLQ\\top.bmp"));
}

// An image that cannot be written is no reason to stop: the wizard still opens. It gets blank
// bitmaps of 60 x 48 and 146 x 314 instead of null pointers, so the paint handlers have something
// to draw.
TEST_F(WizardTest, ImageTargetsInAMissingFolderLeaveEmptyBitmapsOfTheHolderSizes) {
  raw.header[package::kTopImageFile] = "NoSuch\\top.bmp";
  raw.header[package::kLeftImageFile] = "NoSuch\\left.bmp";
  Start();
  ASSERT_TRUE(wizard().topImage && wizard().leftImage);
  // The cast reaches the loaded flag, which the plain bitmap interface does not offer here.
  auto* top = static_cast<ui::HeadlessBitmap*>(wizard().topImage.get());
  auto* left = static_cast<ui::HeadlessBitmap*>(wizard().leftImage.get());
  EXPECT_FALSE(top->loaded);
  EXPECT_EQ(top->width, 60);
  EXPECT_EQ(top->height, 48);
  EXPECT_FALSE(left->loaded);
  EXPECT_EQ(left->width, 146);
  EXPECT_EQ(left->height, 314);
  EXPECT_TRUE(wizard().window->Visible());
}

TEST_F(WizardTest, FileLinesAreExpandedWhileTheFolderBoxIsEmpty) {
  // The five lines of one file entry are written by hand to put a macro into the full target,
  // which is the line with index 3.
  raw.files = {"a.txt", "0", "32", "%PROGDR%\\a.txt", ""};
  Start();
  // The folder box has no text yet at this point, so %PROGDR% is built from the program files
  // folder and the program name: C:\Program Files plus Tool.
  EXPECT_EQ(package().fileList[3], "C:\\Program Files\\Tool\\a.txt");
}

TEST_F(WizardTest, LicenceIsDescrambled) {
  // The test scrambles the Windows-1251 bytes itself. Reading must undo both steps, first the
  // scrambling and then the code page, and keep the line end.
  raw.header[package::kLicenseText] = package::ScrambleLicense(Cp1251("Лицензия\r\nтекст"));
  Start();
  EXPECT_EQ(package().plainLicenseText, "Лицензия\r\nтекст");
  EXPECT_EQ(wizard().licenseText->Text(), "Лицензия\r\nтекст");
}

struct FailureCase {
  const char* description;
  int kind;  // 0 no package, 1 trailer of 1, 2 trailer beyond the file, 3 corrupt archive,
             // 4 corrupt LZMA archive, 5 unknown method, 6 LZMA archive read as zlib
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.description; }

// An LZMA packed block of `content` (extraction/package/LzmaBlock.h), made
// with the writer's packer.
std::string LzmaBlockOf(const std::string& content) {
  // The block starts with the unpacked size in four bytes, low byte first; the packed data is
  // appended behind it.
  std::string block = testing_support::Le32(static_cast<uint32_t>(content.size()));
  size_t readPos = 0;
  uint64_t length = 0;
  std::string error;
  packwriter::LzmaSettings settings;
  settings.preset = 1;
  // EXPECT is used and not ASSERT because the function returns a value, and ASSERT works only in
  // functions that return nothing.
  EXPECT_TRUE(packwriter::LzmaJoined(
      content.size(), settings,
      [&](char* buffer, size_t size) {
        // The packer asks for its input piece by piece, so readPos carries the position from one
        // call to the next.
        content.copy(buffer, size, readPos);
        readPos += size;
        return true;
      },
      [&](const char* data, size_t size) {
        block.append(data, size);
        return true;
      },
      nullptr, &length, &error))
      << error;
  return block;
}

// The first three cases break the trailer, the others the archive behind a readable trailer. All
// of them must end in the same message and exit code.
const FailureCase kFailureCases[] = {
    {"a stub without a package: its last four bytes are zero", 0},
    {"a trailer of 1", 1},
    {"a trailer larger than the file (a truncated download)", 2},
    {"a packed archive that does not inflate", 3},
    {"an LZMA archive with a damaged byte", 4},
    {"an archive of a method this program does not know (line 66 is 2)", 5},
    {"an LZMA archive in a package that does not say so (as a reader blind to line 66 sees it)", 6},
};

class FailureTest : public WizardTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, ShowsTheMessageAndEndsWithCode1) {
  AddFile("a.txt", "contents");
  // This test builds the file itself instead of leaving it to Start(), so the counts in the header
  // have to be brought in line by hand.
  raw.FixCounts();
  std::string file;
  switch (GetParam().kind) {
    // The zeros are made by count because a literal would end at the first of them.
    case 0: file = std::string("MZstub") + std::string(4, '\0'); break;
    case 1: file = "MZstub" + testing_support::Le32(1); break;
    case 2: {
      file = raw.Program();
      // Ten bytes are taken out near the front. The trailer at the end keeps its value, so it now
      // counts more bytes than the file holds.
      file.erase(6, 10);
      break;
    }
    case 3: {
      raw.header[package::kArchivePacking] = "3";
      raw.archive = testing_support::PackBlock(raw.archive);
      // XOR with a value other than zero always changes the byte, while the length stays right;
      // only the content is damaged.
      raw.archive[raw.archive.size() - 3] ^= 0x55;
      file = raw.Program();
      break;
    }
    case 4:
    case 5:
    case 6: {
      raw.header[package::kArchivePacking] = "1";
      raw.header[package::kArchiveMethod] = GetParam().kind == 5 ? "2" : GetParam().kind == 6 ? "0" : "1";
      raw.archive = LzmaBlockOf(raw.archive);
      if (GetParam().kind == 4) raw.archive[raw.archive.size() - 6] ^= 0x55;
      file = raw.Program();
      break;
    }
  }
  WriteFile("C:\\setup.exe", file);
  setup::StartProgram(program);
  app.Start();
  // The tick is what runs the extraction and so brings up the message.
  app.Tick(init().initTimer);

  // The first status text was on screen before the message.
  ASSERT_FALSE(app.shownStatuses.empty());
  EXPECT_EQ(app.shownStatuses.front(), "Извлечение файлов...");
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  const ui::MessageBoxCall& box = app.messageBoxes[0];
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.text, "Данные повреждены или отсутствуют!");
  EXPECT_EQ(box.caption, "Ошибка");
  EXPECT_EQ(box.style, ui::kMbOk | ui::kMbIconError);
  // The process is ended with this code instead of going on to the wizard, so the initialization
  // window is still the visible one.
  EXPECT_EQ(app.exitProcessCode, std::optional<int>(engine::kExitPackageUnreadable));
  EXPECT_FALSE(wizard().window->Visible());
  EXPECT_TRUE(init().window->Visible());
}

INSTANTIATE_TEST_SUITE_P(Extraction, FailureTest, ::testing::ValuesIn(kFailureCases));

// The files below the test's drive C:, as the drive would list them.
std::vector<std::string> FilesOnDrive(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Folders are left out, so an empty folder does not count as something written. generic_string
    // gives forward slashes on every platform.
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(root).generic_string());
  }
  // The order in which a directory is listed is not defined; sorting makes the comparison with a
  // fixed list possible.
  std::sort(files.begin(), files.end());
  return files;
}

// What a damaged package leaves: the message box, exit code 1, no wizard and
// no pre-install program; only the package copy was written.
struct EscapeCase {
  const char* description;
  // A plain function pointer is enough, since the lambdas below capture nothing.
  void (*change)(testing_support::RawPackage&);
};

void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.description; }

// Each name would end outside its folder. Two steps up from C:\Program Files\Tool, or one up from
// C:\WINDOWS, give C:\escape.txt. The second and third targets look harmless until their macros
// are expanded, so the check has to see the expanded path.
const EscapeCase kEscapeCases[] = {
    {"a file name that climbs out of the installation folder",
     [](testing_support::RawPackage& r) { r.files[0] = "..\\..\\escape.txt"; }},
    {"a full target that climbs out once its macro is expanded",
     [](testing_support::RawPackage& r) { r.files[3] = "%WINDIR%\\..\\escape.txt"; }},
    {"a full target through a program name that climbs out",
     [](testing_support::RawPackage& r) {
       r.header[package::kProgramName] = "..\\..";
       r.files[3] = "%PROGDR%\\escape.txt";
     }},
    {"an image name at the root of the drive",
     [](testing_support::RawPackage& r) { r.header[package::kLeftImageFile] = "\\escape.txt"; }},
};

class EscapeTest : public WizardTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeTest, IsADamagedPackage) {
  // The pre-install program is switched on so that the empty list of calls means something: the
  // package must be refused before anything is started.
  raw.header[package::kRunPreInstall] = "1";
  raw.header[package::kPreInstallProgram] = "C:\\pre.exe";
  AddFile("a.txt", "contents");
  // The change comes after AddFile because it overwrites lines of the entry that AddFile has made.
  GetParam().change(raw);
  Start();
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].text, "Данные повреждены или отсутствуют!");
  EXPECT_EQ(app.messageBoxes[0].caption, "Ошибка");
  EXPECT_EQ(app.exitProcessCode, std::optional<int>(engine::kExitPackageUnreadable));
  EXPECT_FALSE(wizard().window->Visible());
  EXPECT_TRUE(system.calls.empty()) << "no pre-install program";
  // The full listing shows that no file was written under another name either: the package copy is
  // the only addition, and neither an image nor the file itself was unpacked.
  EXPECT_EQ(FilesOnDrive(root_), (std::vector<std::string>{"C/Temp/TOLQ/Tmp_Data.tmp", "C/setup.exe"}));
}

INSTANTIATE_TEST_SUITE_P(Extraction, EscapeTest, ::testing::ValuesIn(kEscapeCases));

// Without a temporary folder the names would be joined to nothing and could land at the root of
// the drive. The start must fail before the first write, so here even the package copy is missing.
TEST_F(WizardTest, EmptyTemporaryPathIsAFailedExtractionNotTheDriveRoot) {
  fs.tempPath = "";
  Start();
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].text, "Данные повреждены или отсутствуют!");
  EXPECT_EQ(app.exitProcessCode, std::optional<int>(engine::kExitPackageUnreadable));
  EXPECT_EQ(FilesOnDrive(root_), (std::vector<std::string>{"C/setup.exe"}));
}

TEST_F(WizardTest, RunEndsWhenTheMainWindowCloses) {
  raw.FixCounts();
  WriteFile("C:\\setup.exe", raw.Program());
  // The answer is laid in before the loop runs, ready for the question that closing the wizard
  // brings up.
  app.messageAnswers = {ui::kIdYes};
  // The loop ticks the timer (extraction), then nothing is left to do; the
  // user then closes the wizard and confirms.
  setup::StartProgram(program);
  app.Run();
  ASSERT_TRUE(wizard().window->Visible());
  app.RequestClose(wizard().window);
  // The first Run() returned with the wizard still open; this one ends the program. Since nothing
  // was installed, the exit code is still the one set at the start.
  EXPECT_EQ(app.Run(), engine::kExitUserLeft);
  EXPECT_TRUE(app.ended);
}

}  // namespace
}  // namespace wizard_test
