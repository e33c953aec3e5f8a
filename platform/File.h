#pragma once
// Files and folders. Paths are UTF-8 Windows paths (backslashes, drive
// letters); the Win32 half passes them to the wide functions, the host half
// maps them below a test folder.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RemoveResult.h"

namespace platform {

class File {
 public:
  virtual ~File() = default;
  // Reads up to `size` bytes; *done is how many came. End of file is not an
  // error (done < size); false means the read itself failed.
  virtual bool Read(void* buffer, uint32_t size, uint32_t* done) = 0;
  // Writes all `size` bytes or fails.
  virtual bool Write(const void* data, uint32_t size) = 0;
  // Makes a new, empty file `size` bytes long before it is written, so that
  // the system finds its room once instead of growing it write by write; the
  // write position stays at the start. False when that fails (no room):
  // writing the file still works or fails as it would have.
  virtual bool Presize(uint64_t /*size*/) { return true; }
  virtual bool Seek(uint64_t offset) = 0;
  virtual bool Size(uint64_t* size) = 0;
  // Writes what the system still holds of the file through to the disk.
  virtual bool Flush() { return true; }
};

// One entry of a folder listing.
struct FolderEntry {
  std::string name;
  bool folder = false;
  // A symbolic link or junction (a reparse point): removed itself, never
  // entered, so that a removal never reaches what it points to.
  bool link = false;
};

// The FILE_ATTRIBUTE_* bits that GetAttributes reports and the layers above
// read: a folder, and a link (junction or symbolic link) standing for a file
// or folder.
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeReparsePoint = 0x400;

// What became of a rename.
enum class MoveResult {
  kMoved,
  kMissing,  // there is no such file
  kInUse,    // another program holds the file open without letting it move
  kFailed,   // any other error (the new name is taken, access refused, ...)
};

// The room of a drive.
struct VolumeSpace {
  uint64_t freeBytes = 0;     // free for this user
  uint32_t clusterBytes = 0;  // the unit in which the file system hands out room
};

// The drive part of a full path, with its backslash: "C:\" of C:\a\b,
// "\\server\share\" of a network path; empty for any other path.
std::string_view DriveOf(std::string_view path);

// A file made by kCreateAlways has the archive attribute and none of
// read-only, hidden and system, as CreateFile with CREATE_ALWAYS and
// FILE_ATTRIBUTE_NORMAL leaves it.
enum class OpenMode {
  kRead,          // existing file, others may read but not write
  kCreateAlways,  // created or emptied, read/write, no sharing
  kOpenOrCreate,  // for writing, created when missing, not emptied
  kCreateNew,     // for writing, only when no such file exists yet; others may read
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<File> Open(const std::string& path, OpenMode mode) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  // True only for an existing file, not a folder.
  virtual bool FileExists(const std::string& path) = 0;
  // True when the path exists and is a folder.
  virtual bool FolderExists(const std::string& path) = 0;
  // Creates the folder and every missing folder above it, outermost first;
  // failures are not reported (the next file operation shows them).
  virtual void CreateFolders(const std::string& path) = 0;
  // Creates one folder in an existing one; false when anything exists under
  // that name already or the folder cannot be made.
  virtual bool CreateNewFolder(const std::string& path) = 0;
  virtual bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists) = 0;
  virtual bool SetAttributes(const std::string& path, uint32_t attributes) = 0;
  // The attributes (FILE_ATTRIBUTE_* bits, the folder bit among them) of
  // whatever exists at the path; false when nothing does.
  virtual bool GetAttributes(const std::string& path, uint32_t* attributes) = 0;
  // Gives a file a new name on the same volume, never replacing a file that
  // has the new name already.
  virtual MoveResult RenameFile(const std::string& from, const std::string& to) = 0;
  // Removes an empty folder, or a folder link itself; false when the folder
  // has contents or cannot be removed.
  virtual bool RemoveEmptyFolder(const std::string& path) = 0;
  // The room of a drive (DriveOf); false when it cannot be told.
  virtual bool GetVolumeSpace(const std::string& drive, VolumeSpace* space) = 0;
  // The running program's own file.
  virtual std::string ModulePath() = 0;
  // The user's temporary folder, as the system gives it.
  virtual std::string TempPath() = 0;
  virtual std::string WindowsDir() = 0;
  // The Program Files folders that the system names to this program
  // (Program Files and Program Files (x86)), without a trailing backslash.
  // A folder made in one of them takes the access rules that keep ordinary
  // users from changing it.
  virtual std::vector<std::string> ProgramFilesFolders() = 0;
  // Gives an existing folder Program Files' access rules: administrators
  // and SYSTEM full control, users read and run, whoever creates a file or
  // folder below full control of that; what is created below inherits
  // them, and the folder no longer inherits the rules of the folder above
  // it. False when they are not set: without administrator rights (the
  // rules would lock this program out of the folder it is about to fill)
  // or where the file system keeps no access rules.
  virtual bool ProtectFolder(const std::string& path) = 0;
};

// What the uninstaller does to files beyond the setup program's needs. A
// separate interface, so that the setup program links none of it.
class FileRemoval {
 public:
  virtual ~FileRemoval() = default;
  // Removes a file and says what became of it: kMissing when there is no
  // such file (a folder is not a file), kInUse when another program holds it
  // open, kDenied when access is refused (read-only, rights, a running program).
  virtual RemoveResult TryRemoveFile(const std::string& path) = 0;
  // The entries of a folder (without "." and ".."); false when it cannot be
  // listed.
  virtual bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries) = 0;
  // Marks a file, or an empty folder, for removal when the computer next
  // starts (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT).
  virtual bool RemoveAtRestart(const std::string& path) = 0;
  // Creates a new empty file with a unique name in `folder` and returns its
  // path; empty text when that fails.
  virtual std::string NewTemporaryFile(const std::string& folder) = 0;
  // Folders of the system and of the user's profile: Windows and system
  // folders, Program Files, the profile, desktop, Start menu and its
  // programs, documents, application data, the temporary folder, ... The
  // uninstaller removes none of them, nor any folder above one of them.
  virtual std::vector<std::string> SystemFolders() = 0;
};

// Makes `folder` (no trailing backslash) a real folder: a link (junction,
// symbolic link) or a file standing in its place is removed, the link itself
// and never what it points to, and the folder is created. False when no
// real folder can be had under that name.
bool MakeRealFolder(FileSystem& fs, const std::string& folder);

// The start of the names NewPrivateFolder gives.
inline constexpr const char* kPrivateFolderPrefix = "TOLQ-";

// Creates a new folder with a name nobody can guess beforehand in `parent`
// (which ends in a backslash) and returns its path with a trailing
// backslash; empty text when none can be made.
std::string NewPrivateFolder(FileSystem& fs, const std::string& parent);

// Path helpers shared by the format reader and the engine.
// The part up to and including the last backslash or colon ("" if none).
std::string FolderPart(const std::string& path);
// What follows the last backslash or colon.
std::string NamePart(const std::string& path);
// Adds a backslash unless the text already ends in one.
std::string WithTrailingBackslash(std::string path);
// Removes one trailing backslash, if there is one.
std::string WithoutTrailingBackslash(std::string path);
// `folder` + `name` as they stand, in one out-of-line call: the inlined
// concatenation copies and appends at every place a file is named.
std::string PathIn(const std::string& folder, const char* name);

// Comparisons of full paths, without regard to letter case (Latin and
// Cyrillic, as file names compare on Windows). The paths are taken as they
// are written: "." and ".." are names like any other, and '/' is no
// separator.
// The key by which such paths are compared and sorted.
std::string PathKey(const std::string& path);
bool SamePath(const std::string& a, const std::string& b);
// `path` lies inside `folder` (not the folder itself); `folder` has no
// trailing backslash.
bool IsBelow(const std::string& path, const std::string& folder);

}  // namespace platform
