#pragma once
// The whole program over the headless window layer and the host platform: a
// test folder as drive C:, an in-memory registry with the shell folders,
// recorded links and program starts. A test writes a setup program (stub +
// package) to C:\setup.exe, starts the program and lets the timer tick once,
// then acts as the user would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "FonSetup/Ground.h"
#include "Main/wizard/Pages.h"
#include "Main/wizard/Wizard.h"
#include "Setup/Program.h"
#include "extraction/Extraction.h"
#include "extraction/InitWindow.h"
#include "extraction/package/PackageFormat.h"
#include "platform/File_host.h"
#include "platform/Registry_host.h"
#include "platform/ShellLink_host.h"
#include "platform/System_host.h"
#include "platform/Text.h"
#include "platform/Ui_headless.h"
#include "tests/support/Bitmap.h"
#include "tests/support/HostFolder.h"
#include "tests/support/PackageBuilder.h"

namespace wizard_test {

inline constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char* kMapGroups = "Software\\Microsoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups";

// A 24-bit bottom-up BMP whose top-left pixel is `topLeft` (0x00BBGGRR) and
// every other pixel `rest`.
inline std::string Bmp(int width, int height, uint32_t topLeft, uint32_t rest = 0x00FFFFFF) {
  return testing_support::Bmp24(width, height,
                                [&](int x, int y) { return x == 0 && y == 0 ? topLeft : rest; });
}

// cp1251 bytes of a UTF-8 text, for package lines.
inline std::string Cp1251(const std::string& utf8) {
  std::string out;
  text::EncodeCp1251(utf8, &out);
  return out;
}

// The headless application, noting what the initialization window shows
// each time the pending messages run (when a status text becomes visible),
// and letting a test look at the screen then (onMessages).
class StatusRecordingApplication : public ui::HeadlessApplication {
 public:
  using HeadlessApplication::HeadlessApplication;
  void ProcessMessages() override {
    if (program && program->setupProgram && program->setupProgram->window->Visible())
      shownStatuses.push_back(program->setupProgram->initStatusLabel->Text());
    if (onMessages) onMessages();
    HeadlessApplication::ProcessMessages();
  }
  setup::Program* program = nullptr;
  std::vector<std::string> shownStatuses;
  std::function<void()> onMessages;
};

class WizardTest : public ::testing::Test {
 protected:
  WizardTest()
      : root_(MakeRoot()),
        fs(root_),
        links(fs),
        app("Setup", &fs),
        program(app, fs, registry, links, system) {
    app.program = &program;
    fs.CreateFolders("C:\\Temp");
    // As on Windows, where it always exists (a folder made in it keeps its
    // access rules).
    fs.CreateFolders("C:\\Program Files");
    SetShellFolder("Programs", "C:\\Menu\\Programs");
    SetShellFolder("Start Menu", "C:\\Menu");
    SetShellFolder("Desktop", "C:\\Desktop");
    registry.Put(platform::RootKey::kCurrentUser, kMapGroups, "Quick Launch", 1, "C:\\Quick");
    raw.header[package::kWizardCaption] = "Tool Setup";
    raw.header[package::kCompanyName] = "Acme";
    raw.header[package::kProgramGroup] = "Tool";
    raw.header[package::kDefaultFolder] = "%PROGFS%\\Tool";
    raw.header[package::kArchivePacking] = "0";
    raw.header[package::kProgramFile] = "tool.exe";
    raw.topBlock = testing_support::PackBlock(Bmp(32, 32, 0x00FF00FF));
    raw.leftBlock = testing_support::PackBlock(Bmp(122, 262, 0x000000FF));
  }
  ~WizardTest() override { std::filesystem::remove_all(root_); }

  void SetShellFolder(const std::string& name, const std::string& folder) {
    registry.Put(platform::RootKey::kCurrentUser, kShellFolders, name, 1, folder);
  }
  void SetLine(int line, const std::string& utf8) { raw.header[static_cast<size_t>(line)] = Cp1251(utf8); }
  void AddShortcut(const std::string& location, const std::string& name = "App") {
    for (const std::string& line : {Cp1251(location), name, std::string("tool.exe"), std::string(),
                                    std::string(), std::string("Tool")})
      raw.shortcuts.push_back(line);
  }
  void AddFile(const std::string& name, const std::string& contents) {
    for (const std::string& line : {name, std::to_string(contents.size()), std::string("32"),
                                    std::string(), std::string()})
      raw.files.push_back(line);
    raw.archive += contents;
  }

  // Writes C:\setup.exe, builds the windows and runs the extraction as the
  // first timer tick does.
  void Start() {
    raw.FixCounts();
    WriteFile("C:\\setup.exe", raw.Program());
    setup::StartProgram(program);
    app.Start();
    ASSERT_TRUE(app.Tick(init().initTimer));
  }

  // The wizard moved on `count` times by Enter.
  void PressNext(int count = 1) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(app.PressEnter(wizard().window)) << "Next press " << i;
  }

  void WriteFile(const std::string& path, const std::string& bytes) {
    fs.CreateFolders(platform::FolderPart(path));
    std::ofstream out(fs.HostPath(path), std::ios::binary);
    out << bytes;
  }
  bool Exists(const std::string& path) { return std::filesystem::exists(fs.HostPath(path)); }
  std::string ReadFile(const std::string& path) { return testing_support::ReadHostFile(fs, path); }

  setup::SetupProgram& init() { return *program.setupProgram; }
  package::Package& package() { return program.state.package; }
  setup::Wizard& wizard() { return *program.wizard; }
  setup::Ground& ground() { return *program.ground; }
  static ui::HeadlessControl* H(ui::Control* control) { return ui::HeadlessApplication::Of(control); }

  // The page panels that are visible.
  std::vector<std::string> VisiblePages() {
    setup::Wizard& w = wizard();
    const std::pair<const char*, ui::Control*> pages[] = {
        {"welcome", w.welcomePage}, {"licence", w.licensePage}, {"folder", w.folderPage},
        {"shortcuts", w.shortcutsPage}, {"summary", w.summaryPage}, {"install", w.installPage},
        {"finish", w.finishPage}};
    std::vector<std::string> names;
    for (const auto& page : pages)
      if (page.second->Visible()) names.push_back(page.first);
    return names;
  }

  static std::string MakeRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wizard_test_XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : pattern;
  }

  std::string root_;
  platform::HostFileSystem fs;
  platform::MemoryRegistry registry;
  platform::RecordingShellLinks links;
  platform::RecordingSystem system;
  StatusRecordingApplication app;
  setup::Program program;
  testing_support::RawPackage raw;
};

}  // namespace wizard_test
