#pragma once
// A complete engine over the host platform: a test folder as drive C:, an
// in-memory registry, recorded links and program starts, a wizard stand-in
// that logs what the engine does on it, and a log sink that keeps the lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Main/engine/Engine.h"
#include "extraction/package/PackageFormat.h"
#include "platform/File_host.h"
#include "platform/Registry_host.h"
#include "platform/ShellLink_host.h"
#include "platform/System_host.h"
#include "tests/support/HostFolder.h"

namespace engine_test {

class FakeUi : public engine::InstallUi {
 public:
  std::string FolderText() override { return folder; }
  void SetFolderText(const std::string& text) override { folder = text; }
  std::string GroupText() override { return group; }
  bool IsChecked(engine::InstallCheck box) override { return checked[static_cast<int>(box)]; }
  bool IsVisible(engine::InstallCheck box) override { return visible[static_cast<int>(box)]; }
  void SetStatusText(std::string_view text) override { log.push_back("status " + std::string(text)); }
  void DrawProgress(int width) override {
    widths.push_back(width);
    log.push_back("draw " + std::to_string(width));
  }
  void ProcessMessages() override {
    log.push_back("messages");
    if (clock) *clock += messagesTake;
  }
  void NextPage() override { log.push_back("next page"); }
  void HideBackground() override { log.push_back("hide background"); }
  void HideWizard() override { log.push_back("hide wizard"); }
  void PostWizardClose() override { log.push_back("close wizard"); }
  int ShowMessage(std::string_view text, std::string_view caption, uint32_t style) override {
    messages.push_back(std::string(caption) + "|" + std::string(text) + "|" + std::to_string(style));
    log.push_back("message " + std::string(caption));
    if (onMessage) onMessage();
    if (answers.empty()) return answer;
    const int next = answers.front();
    answers.erase(answers.begin());
    return next;
  }
  void EndProgram(int exitCode) override {
    exitCodes.push_back(exitCode);
    log.push_back("end " + std::to_string(exitCode));
  }

  std::string folder = "C:\\Program Files\\Tool\\";
  std::string group = "Tool";
  bool checked[6] = {true, true, true, true, true, true};
  bool visible[6] = {true, true, true, true, false, false};
  int answer = 7;  // IDNO
  // Answers given first, one per box, before `answer`; and what the user
  // does while a box is up.
  std::vector<int> answers;
  std::function<void()> onMessage;
  // A clock that handling the window messages moves on (a slow repaint).
  uint32_t* clock = nullptr;
  uint32_t messagesTake = 0;
  std::vector<std::string> log;
  std::vector<int> widths;
  std::vector<std::string> messages;
  std::vector<int> exitCodes;
};

class RecordingLog : public engine::LogSink {
 public:
  void Write(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest()
      : root_(MakeRoot()),
        fs(root_),
        links(fs),
        context{pkg, fs, registry, links, system, ui, state, log, options} {
    pkg.tempDir = "C:\\Temp\\";
    pkg.header.AppendEmpty(package::kHeaderLineCount);
    fs.CreateFolders("C:\\Temp\\TOLQ");
    // As on Windows, where it always exists (a folder made in it keeps its
    // access rules).
    fs.CreateFolders("C:\\Program Files");
  }
  ~EngineTest() override { std::filesystem::remove_all(root_); }

  void SetLine(int line, const std::string& text) { pkg.header.Set(static_cast<size_t>(line), text); }

  // Appends one file entry (lines 0..4) and counts it in header line 57.
  void AddFile(const std::string& name, const std::string& size, const std::string& attributes = "32",
               const std::string& target = "", const std::string& replace = "") {
    for (const std::string& line : {name, size, attributes, target, replace}) pkg.fileList.Append(line);
    SetLine(package::kFileCount, std::to_string(pkg.fileList.size() / package::kFileEntryLines));
  }
  void AddShortcut(const std::string& location, const std::string& name, const std::string& target,
                   const std::string& workingFolder = "", const std::string& arguments = "",
                   const std::string& description = "") {
    for (const std::string& line : {location, name, target, workingFolder, arguments, description}) {
      pkg.shortcutList.Append(line);
    }
    SetLine(package::kShortcutCount, std::to_string(pkg.shortcutList.size() / package::kShortcutEntryLines));
  }
  void AddRegistry(const std::string& code, const std::string& key, const std::string& name,
                   const std::string& value, const std::string& type) {
    for (const std::string& line : {code, key, name, value, type}) pkg.registryList.Append(line);
    SetLine(package::kRegistryCount, std::to_string(pkg.registryList.size() / package::kRegistryEntryLines));
  }

  void WriteFile(const std::string& windowsPath, const std::string& bytes) {
    testing_support::WriteHostFile(fs, windowsPath, bytes);
  }
  std::string ReadFile(const std::string& windowsPath) { return testing_support::ReadHostFile(fs, windowsPath); }
  bool Exists(const std::string& windowsPath) { return fs.FileExists(windowsPath); }

  // A stored archive (line 65 = 0): the package copy holds `prefix` bytes of
  // text and images, then the file contents from DataOffset.
  void StoreArchive(const std::string& contents, size_t prefix = 37) {
    SetLine(package::kArchivePacking, "0");
    pkg.dataOffset = static_cast<int32_t>(prefix);
    WriteFile("C:\\Temp\\TOLQ\\Tmp_Data.tmp", std::string(prefix, '#') + contents);
  }
  // An unpacked archive (line 65 > 0) in TOLQ\NewUnDat.tmp from offset 0.
  void PackedArchive(const std::string& contents) {
    SetLine(package::kArchivePacking, "3");
    WriteFile("C:\\Temp\\TOLQ\\NewUnDat.tmp", contents);
  }

  static std::string MakeRoot() { return testing_support::MakeTestFolder("engine_test"); }

  std::string root_;

 public:
  package::Package pkg;
  platform::HostFileSystem fs;
  platform::MemoryRegistry registry;
  platform::RecordingShellLinks links;
  platform::RecordingSystem system;
  FakeUi ui;
  engine::InstallState state;
  RecordingLog log;
  engine::Options options;
  engine::InstallContext context;
};

}  // namespace engine_test
