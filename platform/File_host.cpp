/*
 * Imitates a Windows file system on POSIX, storing each drive as a folder below a root. HostPath
 * translates the paths, and the file operations work on the result with ordinary system calls.
 * What POSIX lacks is simulated: Windows attributes live in a map keyed by host path, while public
 * lists and maps name the files in use and the room left on a drive. Open consults these before
 * handing out a HostFile, wrapped in a CappedFile when the drive has limited room. Removal at
 * restart and folder protection are merely recorded for the caller to inspect.
 */
#include "platform/File_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

// These have the values of the Windows file attribute bits, so attributes passed to SetAttributes
// can be tested against them directly.
constexpr uint32_t kReadOnly = 1;
constexpr uint32_t kHidden = 2;
constexpr uint32_t kSystem = 4;
constexpr uint32_t kArchive = 32;

// Owns the descriptor it is given and closes it when destroyed, so nobody else may close it.
class HostFile : public File {
 public:
  explicit HostFile(int fd) : fd_(fd) {}
  ~HostFile() override { close(fd_); }

  bool Read(void* buffer, uint32_t size, uint32_t* done) override {
    *done = 0;
    auto* out = static_cast<char*>(buffer);
    // One read may return less than asked for, so it is repeated until the buffer is full or the
    // file ends. With 30 bytes left, a request for 100 succeeds with *done at 30, and the next one
    // succeeds with 0.
    while (*done < size) {
      const ssize_t n = read(fd_, out + *done, size - *done);
      if (n < 0) {
        // A signal interrupted the call before anything was transferred, so the same request is
        // simply made again.
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) break;
      *done += static_cast<uint32_t>(n);
    }
    return true;
  }
  bool Write(const void* data, uint32_t size) override {
    const auto* in = static_cast<const char*>(data);
    while (size > 0) {
      // A write may take only part of the data: if 40 of 100 bytes are taken, the next round
      // writes the remaining 60 from where it stopped.
      const ssize_t n = write(fd_, in, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      in += n;
      size -= static_cast<uint32_t>(n);
    }
    return true;
  }
  bool Presize(uint64_t size) override { return ftruncate(fd_, static_cast<off_t>(size)) == 0; }
  bool Seek(uint64_t offset) override {
    return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
  }
  bool Size(uint64_t* size) override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
  }

 private:
  int fd_;
};

// A file on a disk with little room left: writes fail once the room that
// its file system has left is used up.
class CappedFile : public File {
 public:
  // The room is not owned: it points at the drive's entry in roomLeft, which must outlive this
  // file. Files open on the same drive share it, so a write to one leaves less for the others.
  CappedFile(std::unique_ptr<File> file, uint64_t* room) : file_(std::move(file)), room_(room) {}
  bool Read(void* buffer, uint32_t size, uint32_t* done) override { return file_->Read(buffer, size, done); }
  bool Write(const void* data, uint32_t size) override {
    // A write that does not fit fails as a whole and uses up nothing. With 100 bytes of room, a
    // write of 60 leaves 40; a second write of 60 fails and the 40 remain.
    if (*room_ < size) return false;
    *room_ -= size;
    return file_->Write(data, size);
  }
  bool Seek(uint64_t offset) override { return file_->Seek(offset); }
  bool Size(uint64_t* size) override { return file_->Size(size); }

 private:
  std::unique_ptr<File> file_;
  uint64_t* room_;
};

// The drive letter of a Windows path, upper case; C for a path without one.
char DriveLetterOf(const std::string& path) {
  char drive = path.size() >= 2 && path[1] == ':' ? path[0] : 'C';
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  return drive;
}

}  // namespace

std::unique_ptr<File> OpenHostFile(const std::string& posixPath, OpenMode mode) {
  int flags = O_RDONLY;
  // Opened for reading too, so that the contents can be read back through the same file.
  if (mode == OpenMode::kCreateAlways) flags = O_RDWR | O_CREAT | O_TRUNC;
  if (mode == OpenMode::kOpenOrCreate) flags = O_WRONLY | O_CREAT;
  // O_EXCL makes the open fail when the name already exists, instead of opening what is there.
  if (mode == OpenMode::kCreateNew) flags = O_WRONLY | O_CREAT | O_EXCL;
  const int fd = open(posixPath.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st;
  // POSIX lets a folder be opened for reading, so folders have to be turned away after the open.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<HostFile>(fd);
}

HostFileSystem::HostFileSystem(std::string root) : root_(std::move(root)) {}

// With the root "r", "D:\a\b" becomes "r/D/a/b", and both "a\b" and "\a\b" become "r/C/a/b". The
// drive letter keeps its case here.
std::string HostFileSystem::HostPath(const std::string& windowsPath) const {
  std::string path = windowsPath;
  std::string drive = "C";
  if (path.size() >= 2 && path[1] == ':') {
    drive = std::string(1, path[0]);
    path = path.substr(2);
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || path[0] != '/') path = "/" + path;
  return root_ + "/" + drive + path;
}

std::unique_ptr<File> HostFileSystem::Open(const std::string& path, OpenMode mode) {
  const std::string host = HostPath(path);
  // A path with no recorded attributes yields 0, so new files pass this check.
  if (mode != OpenMode::kRead && (Attributes(path) & (kReadOnly | kHidden | kSystem))) {
    return nullptr;
  }
  for (const std::string& held : filesOpenForWriting) {
    // Host paths are compared so that spellings differing only in the kind of slash count as the
    // same file. Reading is refused as well as writing.
    if (HostPath(held) == host) return nullptr;
  }
  std::unique_ptr<File> file = OpenHostFile(host, mode);
  // As CreateFile with CREATE_ALWAYS and FILE_ATTRIBUTE_NORMAL leaves it.
  if (file && mode == OpenMode::kCreateAlways) attributes_[host] = kArchive;
  const auto room = roomLeft.find(DriveLetterOf(path));
  if (file && mode != OpenMode::kRead && room != roomLeft.end()) {
    return std::make_unique<CappedFile>(std::move(file), &room->second);
  }
  return file;
}

bool HostFileSystem::RemoveFile(const std::string& path) {
  if (Attributes(path) & kReadOnly) return false;
  attributes_.erase(HostPath(path));
  return unlink(HostPath(path).c_str()) == 0;
}

bool HostFileSystem::FileExists(const std::string& path) {
  // stat follows symbolic links: a link to a file counts as a file, and one whose target is gone
  // does not exist.
  struct stat st;
  return stat(HostPath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool HostFileSystem::FolderExists(const std::string& path) {
  struct stat st;
  return stat(HostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void HostFileSystem::CreateFolders(const std::string& path) {
  const std::string host = HostPath(path);
  // Starts at the drive letter, so the first slash found ends the drive's folder. For "r/C/a/b"
  // this makes "r/C", "r/C/a" and finally the whole path, when find returns npos and the loop
  // ends. Levels that exist already make mkdir fail harmlessly; the root itself must exist.
  for (size_t at = root_.size() + 1; at != std::string::npos;) {
    at = host.find('/', at + 1);
    mkdir(host.substr(0, at).c_str(), 0755);
  }
}

bool HostFileSystem::CreateNewFolder(const std::string& path) {
  return mkdir(HostPath(path).c_str(), 0755) == 0;
}

bool HostFileSystem::CopyFileTo(const std::string& from, const std::string& to, bool failIfExists) {
  if (failIfExists && (FileExists(to) || FolderExists(to))) return false;
  // The source is opened first, so that a missing one does not leave an existing target emptied.
  std::unique_ptr<File> in = Open(from, OpenMode::kRead);
  if (!in) return false;
  std::unique_ptr<File> out = Open(to, OpenMode::kCreateAlways);
  if (!out) return false;
  char buffer[65536];
  uint32_t done = 0;
  while (in->Read(buffer, sizeof buffer, &done) && done > 0) {
    if (!out->Write(buffer, done)) return false;
  }
  // The copy has the attributes of the file, as CopyFile gives it.
  if (Attributes(from) != 0) attributes_[HostPath(to)] = Attributes(from);
  return true;
}

bool HostFileSystem::SetAttributes(const std::string& path, uint32_t attributes) {
  const std::string host = HostPath(path);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  // Only the record changes; the host file's own permissions stay as they are.
  attributes_[host] = attributes;
  return true;
}

bool HostFileSystem::GetAttributes(const std::string& path, uint32_t* attributes) {
  struct stat st;
  // lstat looks at the link itself, so a link whose target is gone is still reported.
  if (lstat(HostPath(path).c_str(), &st) != 0) return false;
  // A symbolic link shows as Windows shows one: a reparse point, and a
  // folder when it points to one.
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    const bool folder = stat(HostPath(path).c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    *attributes = kAttributeReparsePoint | (folder ? kAttributeDirectory : kArchive);
    return true;
  }
  *attributes = S_ISDIR(st.st_mode) ? kAttributeDirectory : (Attributes(path) == 0 ? kArchive : Attributes(path));
  return true;
}

MoveResult HostFileSystem::RenameFile(const std::string& from, const std::string& to) {
  const std::string hostFrom = HostPath(from);
  const std::string hostTo = HostPath(to);
  struct stat st;
  if (lstat(hostFrom.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return MoveResult::kMissing;
  for (const std::string& held : filesInUse) {
    if (HostPath(held) == hostFrom) return MoveResult::kInUse;
  }
  // POSIX rename would silently replace an existing target, so its presence is checked first and
  // counts as a failure.
  if (lstat(hostTo.c_str(), &st) == 0 || rename(hostFrom.c_str(), hostTo.c_str()) != 0) return MoveResult::kFailed;
  const auto attributes = attributes_.find(hostFrom);
  if (attributes != attributes_.end()) {
    attributes_[hostTo] = attributes->second;
    attributes_.erase(hostFrom);
  }
  return MoveResult::kMoved;
}

bool HostFileSystem::GetVolumeSpace(const std::string& drive, VolumeSpace* space) {
  const auto found = volumes.find(DriveLetterOf(drive));
  *space = found == volumes.end() ? kRoomyVolume : found->second;
  return true;
}

RemoveResult HostFileSystem::TryRemoveFile(const std::string& path) {
  const std::string host = HostPath(path);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return RemoveResult::kMissing;
  for (const std::string& held : filesInUse) {
    if (HostPath(held) == host) return RemoveResult::kInUse;
  }
  // unlink knows nothing of the recorded attributes, so a read-only file must be refused here. A
  // file that is also in use has already been answered with kInUse.
  if (Attributes(path) & kReadOnly) return RemoveResult::kDenied;
  if (unlink(host.c_str()) != 0) {
    return errno == EACCES || errno == EPERM ? RemoveResult::kDenied : RemoveResult::kFailed;
  }
  // Forgotten only after the file is gone, so that a file made later at this path does not inherit
  // its attributes.
  attributes_.erase(host);
  return RemoveResult::kRemoved;
}

bool HostFileSystem::RemoveEmptyFolder(const std::string& path) {
  const std::string host = HostPath(path);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return false;
  // A link is removed itself and its target is untouched. For a real folder, rmdir refuses one
  // that still has contents.
  if (S_ISLNK(st.st_mode)) return unlink(host.c_str()) == 0;
  return S_ISDIR(st.st_mode) && rmdir(host.c_str()) == 0;
}

bool HostFileSystem::ListFolder(const std::string& path, std::vector<FolderEntry>* entries) {
  entries->clear();
  const std::string host = HostPath(path);
  DIR* folder = opendir(host.c_str());
  if (!folder) return false;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // An entry that can no longer be examined, for instance because it was just deleted, is
    // skipped and does not fail the listing.
    if (lstat((host + "/" + name).c_str(), &st) != 0) continue;
    entries->push_back(FolderEntry{name, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)});
  }
  closedir(folder);
  return true;
}

bool HostFileSystem::RemoveAtRestart(const std::string& path) {
  struct stat st;
  if (!restartRemovalWorks || lstat(HostPath(path).c_str(), &st) != 0) return false;
  // The file stays on disk; only its Windows path is noted.
  removedAtRestart.push_back(path);
  return true;
}

bool HostFileSystem::ProtectFolder(const std::string& path) {
  if (!protectFolderWorks || !FolderExists(path)) return false;
  protectedFolders.push_back(path);
  return true;
}

std::string HostFileSystem::NewTemporaryFile(const std::string& folder) {
  for (int n = 1; n < 65536; ++n) {
    const std::string path = WithTrailingBackslash(folder) + "Un" + std::to_string(n) + ".tmp";
    if (FileExists(path) || FolderExists(path)) continue;
    // Creates the file empty, which reserves the name: the next call for the folder passes over
    // "Un1.tmp" and returns "Un2.tmp". If creation fails, no further number is tried.
    const int fd = open(HostPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::string();
    close(fd);
    return path;
  }
  return std::string();
}

uint32_t HostFileSystem::Attributes(const std::string& path) const {
  // Uses find, not operator[], so that asking about a path never adds an entry for it.
  const auto found = attributes_.find(HostPath(path));
  return found == attributes_.end() ? 0 : found->second;
}

}  // namespace platform
