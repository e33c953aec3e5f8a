/*
 * Answers the file system interface from a map of path to contents and a set of folder paths. Open
 * hands out a MemoryFile that points into the map's own string, so written bytes show at once in
 * later lookups, copies and renames. For the same reason an open file must be let go before its
 * entry is removed or renamed. Paths are compared as exact strings, so case and separators count.
 */
#pragma once
// A file system held in memory, for the fuzzer and fast tests. Files may not
// grow beyond `maxFileSize`, so inflating a bomb fails a write instead of
// exhausting memory.
#include <map>
#include <memory>
#include <string>
#include <set>
#include <vector>

#include "platform/File.h"
#include "tests/support/MemoryFile.h"

namespace testing_support {

class MemoryFileSystem : public platform::FileSystem {
 public:
  std::unique_ptr<platform::File> Open(const std::string& path, platform::OpenMode mode) override {
    auto found = files.find(path);
    if (mode == platform::OpenMode::kRead && found == files.end()) return nullptr;
    if (mode == platform::OpenMode::kCreateNew && found != files.end()) return nullptr;
    // In the writing modes this adds an empty entry for a new path. Map entries do not move when
    // others are added, so the pointer given to MemoryFile stays good.
    std::string& bytes = files[path];
    if (mode == platform::OpenMode::kCreateAlways) bytes.clear();
    auto file = std::make_unique<MemoryFile>(&bytes);
    // The limit counts the bytes written through this one handle, so overwriting uses it up too,
    // and each Open starts a new count.
    if (mode != platform::OpenMode::kRead) file->failWritesAfter = maxFileSize;
    return file;
  }
  bool RemoveFile(const std::string& path) override { return files.erase(path) > 0; }
  bool FileExists(const std::string& path) override { return files.count(path) > 0; }
  bool FolderExists(const std::string&) override { return true; }
  void CreateFolders(const std::string&) override {}
  // Fails when a file has this name or when the folder was made before, as the set then inserts
  // nothing.
  bool CreateNewFolder(const std::string& path) override { return !files.count(path) && folders.insert(path).second; }
  bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists) override {
    if (!files.count(from) || (failIfExists && files.count(to))) return false;
    files[to] = files[from];
    return true;
  }
  bool SetAttributes(const std::string&, uint32_t) override { return true; }
  bool GetAttributes(const std::string& path, uint32_t* attributes) override {
    // Only folders made by CreateNewFolder are found here, although FolderExists says yes to any
    // path.
    if (folders.count(path)) {
      *attributes = 0x10;  // a folder
      return true;
    }
    if (!files.count(path)) return false;
    *attributes = 0x20;  // archive
    return true;
  }
  platform::MoveResult RenameFile(const std::string& from, const std::string& to) override {
    auto found = files.find(from);
    if (found == files.end()) return platform::MoveResult::kMissing;
    // An existing target is never replaced. Renaming a file to its own name ends here as well.
    if (files.count(to)) return platform::MoveResult::kFailed;
    // The contents are moved out first because erasing the entry destroys its string.
    std::string bytes = std::move(found->second);
    files.erase(found);
    files[to] = std::move(bytes);
    return platform::MoveResult::kMoved;
  }
  bool RemoveEmptyFolder(const std::string&) override { return true; }
  bool GetVolumeSpace(const std::string&, platform::VolumeSpace* space) override {
    space->freeBytes = uint64_t(1) << 40;
    space->clusterBytes = 4096;
    return true;
  }
  std::string ModulePath() override { return "C:\\setup.exe"; }
  std::string TempPath() override { return "C:\\Temp\\"; }
  std::string WindowsDir() override { return "C:\\WINDOWS"; }
  std::vector<std::string> ProgramFilesFolders() override { return {"C:\\Program Files"}; }
  bool ProtectFolder(const std::string&) override { return true; }

  std::map<std::string, std::string> files;
  std::set<std::string> folders;  // made by CreateNewFolder
  uint64_t maxFileSize = 64u << 20;
};

}  // namespace testing_support
