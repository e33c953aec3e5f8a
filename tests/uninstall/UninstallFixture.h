#pragma once
// An installation on the host platform, as the setup program leaves it, for
// the uninstaller's tests: a test folder as drive C:, an in-memory registry,
// a recording System; Uninstall.ini written in cp1251 from UTF-8 lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Uninstall/UninstallProgram.h"
#include "platform/File_host.h"
#include "platform/Registry_host.h"
#include "platform/System_host.h"
#include "platform/Text.h"
#include "platform/Ui_headless.h"
#include "tests/support/HostFolder.h"

namespace uninstall_test {

using platform::RootKey;

inline constexpr const char* kInstallDir = "C:\\Program Files\\Tool";
inline constexpr const char* kUninstaller = "C:\\Program Files\\Tool\\Uninstall.exe";
inline constexpr const char* kIni = "C:\\Program Files\\Tool\\Uninstall.ini";
inline constexpr const char* kCopy = "C:\\Temp\\Un1.tmp";
inline constexpr const char* kPrograms = "C:\\Users\\U\\Start Menu\\Programs";
inline constexpr const char* kGroupLink = "C:\\Users\\U\\Start Menu\\Programs\\Tool\\Tool.lnk";
inline constexpr const char* kDesktopLink = "C:\\Users\\U\\Desktop\\Tool.lnk";
inline constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool 1.0";
inline constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The uninstaller's application, with a user: `user` runs when the message
// loop starts and acts on the window as a person would (its clicks run the
// handlers at once); then the loop goes on until the window closes. Message
// boxes are kept in `shown` when the application goes.
class ScriptedApplication : public ui::HeadlessApplication {
 public:
  ScriptedApplication(platform::FileSystem* files, std::function<void(ui::HeadlessApplication&)> user,
                      std::vector<ui::MessageBoxCall>* shown)
      : HeadlessApplication("Uninstall", files), user_(std::move(user)), shown_(shown) {}
  ~ScriptedApplication() override { shown_->insert(shown_->end(), messageBoxes.begin(), messageBoxes.end()); }
  int Run() override {
    Start();
    if (user_) user_(*this);
    return HeadlessApplication::Run();
  }

 private:
  std::function<void(ui::HeadlessApplication&)> user_;
  std::vector<ui::MessageBoxCall>* shown_;
};

class UninstallerTest : public ::testing::Test {
 protected:
  UninstallerTest() : root_(MakeRoot()), fs(root_) {
    fs.systemFolders = {"C:\\WINDOWS", "C:\\Temp", "C:\\Program Files", "C:\\Users\\U", "C:\\Users\\U\\Desktop",
                        "C:\\Users\\U\\Start Menu", kPrograms, "C:\\Users\\U\\AppData"};
    for (const std::string& folder : fs.systemFolders) fs.CreateFolders(folder);
    registry.Put(RootKey::kCurrentUser, kShellFolders, "Programs", 1, kPrograms);
    registry.CreateKey(RootKey::kCurrentUser, "Software");
    registry.CreateKey(RootKey::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    WriteFile(kCopy, "MZ copy");
  }
  ~UninstallerTest() override { std::filesystem::remove_all(root_); }

  // The installation of the full fixture: four files (one in a sub-folder,
  // one with a Cyrillic name), two links, three registry values, the
  // uninstall key and the records.
  void Install() {
    for (const char* name : {"Tool.exe", "Справка.txt", "Data\\base.dat", "Uninstall.exe"}) {
      WriteFile(std::string(kInstallDir) + "\\" + name, name);
    }
    WriteFile(kGroupLink, "link");
    WriteFile(kDesktopLink, "link");
    WriteFile(std::string(kInstallDir) + "\\Uninstall.bmp", "BM");
    registry.Put(RootKey::kCurrentUser, "Software\\Vendor\\Tool", "Path", 1, kInstallDir);
    registry.Put(RootKey::kCurrentUser, "Software\\Vendor\\Tool", "Runs", 4, "\x01\0\0\0");
    registry.Put(RootKey::kLocalMachine, "Software\\Vendor\\Tool\\Settings", "", 1, "x");
    registry.Put(RootKey::kLocalMachine, kUninstallKey, "DisplayName", 1, "Tool 1.0");
    registry.Put(RootKey::kLocalMachine, kUninstallKey, "UninstallString", 1, std::string("\"") + kUninstaller + "\"");
    files = {std::string(kInstallDir) + "\\Tool.exe", std::string(kInstallDir) + "\\Справка.txt",
             std::string(kInstallDir) + "\\Data\\base.dat", kUninstaller, kGroupLink, kDesktopLink};
    registers = {{"1", "Software\\Vendor\\Tool", "Path"},
                 {"1", "Software\\Vendor\\Tool", "Runs"},
                 {"2", "Software\\Vendor\\Tool\\Settings", ""}};
    WriteIni();
  }

  // Uninstall.ini from `settings`, `files` and `registers`, in cp1251.
  void WriteIni() {
    std::string text = "[Settings]\r\n";
    for (const auto& [key, value] : settings) text += key + "=" + value + "\r\n";
    text += "[Files]\r\n";
    for (size_t i = 0; i < files.size(); ++i) text += std::to_string(i + 1) + "=" + files[i] + "\r\n";
    for (size_t i = 0; i < registers.size(); ++i) {
      text += "[Register_" + std::to_string(i + 1) + "]\r\nH_Key=" + registers[i][0] + "\r\nSybKey=" +
              registers[i][1] + "\r\nValueName=" + registers[i][2] + "\r\n";
    }
    std::string bytes;
    text::EncodeCp1251(text, &bytes);
    WriteFile(kIni, bytes);
  }
  void SetSetting(const std::string& key, const std::string& value) {
    for (auto& setting : settings) {
      if (setting.first == key) setting.second = value;
    }
  }

  // The copy's run: /FROM the installed uninstaller, the original 77, channel 9.
  int RunCopy(std::vector<std::string> extra = {"/VERYSILENT"}) {
    fs.modulePath = kCopy;
    std::vector<std::string> arguments = extra;
    for (const char* argument : {"/FROM=\"C:\\Program Files\\Tool\\Uninstall.exe\"", "/PID=77", "/REPORT=9"}) {
      arguments.push_back(argument);
    }
    return Run(arguments);
  }
  int Run(const std::vector<std::string>& arguments) {
    uninstall::Services services{fs, fs, registry, registry, system, [this](const std::string& title) {
                                   ++applications;
                                   titles.push_back(title);
                                   return std::unique_ptr<ui::Application>(new ScriptedApplication(&fs, user, &shown));
                                 }};
    return uninstall::RunUninstaller(services, uninstall::ParseCommandLine(arguments));
  }

  void WriteFile(const std::string& windowsPath, const std::string& bytes) {
    testing_support::WriteHostFile(fs, windowsPath, bytes);
  }
  std::string ReadFile(const std::string& windowsPath) { return testing_support::ReadHostFile(fs, windowsPath); }
  bool Exists(const std::string& path) { return fs.FileExists(path) || fs.FolderExists(path); }
  bool Called(const std::string& call) {
    for (const std::string& each : system.calls) {
      if (each == call) return true;
    }
    return false;
  }
  size_t CallIndex(const std::string& call) {
    for (size_t i = 0; i < system.calls.size(); ++i) {
      if (system.calls[i] == call) return i;
    }
    return system.calls.size();
  }

  static std::string MakeRoot() { return testing_support::MakeTestFolder("uninstall_test"); }

  std::string root_;

 public:
  platform::HostFileSystem fs;
  platform::MemoryRegistry registry;
  platform::RecordingSystem system;
  std::vector<std::pair<std::string, std::string>> settings = {
      {"KF", "6"}, {"NP", "Tool"}, {"DR", ""},     {"KM", ""},  {"FL", ""},  {"PR", ""},
      {"KR", "3"}, {"RU", "Tool 1.0"}, {"PP", "C:\\Program Files\\Tool\\"}, {"H1", "1"}, {"H2", "2"}, {"H3", "6"}};
  std::vector<std::string> files;
  std::vector<std::vector<std::string>> registers;
  // The user of the window, the message boxes shown, and how many
  // application objects the uninstaller made (none with /VERYSILENT).
  std::function<void(ui::HeadlessApplication&)> user;
  std::vector<ui::MessageBoxCall> shown;
  int applications = 0;
  std::vector<std::string> titles;
};

}  // namespace uninstall_test
