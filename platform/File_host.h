#pragma once
// Host (POSIX) files, for the tests and the package writer.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/File.h"

namespace platform {

// Opens a POSIX path (no mapping).
std::unique_ptr<File> OpenHostFile(const std::string& posixPath, OpenMode mode);

// A file system that keeps Windows paths below a root folder: "C:\a\b" is
// root/C/a/b, a path without a drive is taken below root/C. Folder queries
// answer with the configured Windows paths. It removes as the uninstaller
// does, too.
class HostFileSystem : public FileSystem, public FileRemoval {
 public:
  explicit HostFileSystem(std::string root);

  std::string HostPath(const std::string& windowsPath) const;

  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override;
  bool RemoveFile(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  void CreateFolders(const std::string& path) override;
  bool CreateNewFolder(const std::string& path) override;
  bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists) override;
  bool SetAttributes(const std::string& path, uint32_t attributes) override;
  bool GetAttributes(const std::string& path, uint32_t* attributes) override;
  MoveResult RenameFile(const std::string& from, const std::string& to) override;
  bool RemoveEmptyFolder(const std::string& path) override;
  // The room of a drive letter is in `volumes` (a drive not listed there
  // has kRoomyVolume).
  bool GetVolumeSpace(const std::string& drive, VolumeSpace* space) override;
  std::string ModulePath() override { return modulePath; }
  std::string TempPath() override { return tempPath; }
  std::string WindowsDir() override { return windowsDir; }
  std::vector<std::string> ProgramFilesFolders() override { return programFilesFolders; }
  // Records the folder in `protectedFolders` (it must be a folder); fails
  // while protectFolderWorks is false.
  bool ProtectFolder(const std::string& path) override;
  RemoveResult TryRemoveFile(const std::string& path) override;
  bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries) override;
  // Records the path in `removedAtRestart` (it must exist).
  bool RemoveAtRestart(const std::string& path) override;
  // "<folder>Un<n>.tmp", the first n whose file does not exist yet.
  std::string NewTemporaryFile(const std::string& folder) override;
  std::vector<std::string> SystemFolders() override { return systemFolders; }

  // Attributes last set by SetAttributes or by creating the file (0 when
  // never set). A file that is
  // read-only, hidden or system cannot be opened for writing, as CreateFile
  // refuses it on Windows.
  uint32_t Attributes(const std::string& path) const;

  std::string modulePath = "C:\\setup.exe";
  std::string tempPath = "C:\\Temp\\";
  std::string windowsDir = "C:\\WINDOWS";
  std::vector<std::string> systemFolders = {"C:\\WINDOWS", "C:\\Temp"};
  std::vector<std::string> programFilesFolders = {"C:\\Program Files"};
  // What ProtectFolder gave Program Files' rules, in order.
  std::vector<std::string> protectedFolders;
  bool protectFolderWorks = true;
  // Files that another program holds open: TryRemoveFile and RenameFile
  // say kInUse.
  std::vector<std::string> filesInUse;
  // Files that another program holds open for writing, sharing only
  // reading: opening them fails.
  std::vector<std::string> filesOpenForWriting;
  // Free room and cluster size by drive letter (upper case).
  static constexpr VolumeSpace kRoomyVolume{uint64_t{1} << 40, 4096};
  std::map<char, VolumeSpace> volumes;
  // Drives that fill up part way (by upper-case letter): writes there fail
  // once this many more bytes have been written.
  std::map<char, uint64_t> roomLeft;
  // What RemoveAtRestart marked, in order; it fails while this is false.
  std::vector<std::string> removedAtRestart;
  bool restartRemovalWorks = true;

 private:
  std::string root_;
  std::map<std::string, uint32_t> attributes_;  // by host path
};

}  // namespace platform
