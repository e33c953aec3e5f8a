#include "platform/File_win.h"

#include <windows.h>
// After windows.h, which they build on.
#include <sddl.h>
#include <shlobj.h>

#include "platform/Text_win.h"

namespace platform {
namespace {

// Program Files' own rules: SYSTEM and the administrators full control,
// the users read and run (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE), the
// creator of anything below full control of it; all of them inherited by
// files and folders below, and none inherited from above (P).
constexpr wchar_t kProgramFilesRules[] =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;OICIIO;FA;;;CO)";

bool IsAdministrator() {
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  BOOL member = FALSE;
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                0, 0, 0, &administrators)) {
    return false;
  }
  if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  FreeSid(administrators);
  return member != FALSE;
}

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { CloseHandle(handle_); }

  bool Read(void* buffer, uint32_t size, uint32_t* done) override {
    *done = 0;
    auto* out = static_cast<char*>(buffer);
    while (*done < size) {
      DWORD got = 0;
      if (!ReadFile(handle_, out + *done, size - *done, &got, nullptr)) return false;
      if (got == 0) break;
      *done += got;
    }
    return true;
  }
  bool Write(const void* data, uint32_t size) override {
    DWORD written = 0;
    return WriteFile(handle_, data, size, &written, nullptr) && written == size;
  }
  bool Presize(uint64_t size) override {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool sized = SetFilePointerEx(handle_, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle_);
    return Seek(0) && sized;
  }
  bool Seek(uint64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) != 0;
  }
  bool Size(uint64_t* size) override {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(handle_, &value)) return false;
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
  }
  bool Flush() override { return FlushFileBuffers(handle_) != 0; }

 private:
  HANDLE handle_;
};

class RealFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, OpenMode mode) override {
    DWORD access = GENERIC_READ;
    DWORD share = FILE_SHARE_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode == OpenMode::kCreateAlways) {
      access = GENERIC_READ | GENERIC_WRITE;
      share = 0;
      disposition = CREATE_ALWAYS;
    } else if (mode == OpenMode::kOpenOrCreate) {
      access = GENERIC_WRITE;
      share = 0;
      disposition = OPEN_ALWAYS;
    } else if (mode == OpenMode::kCreateNew) {
      access = GENERIC_WRITE;
      disposition = CREATE_NEW;
    }
    const HANDLE handle = CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<File>(new Win32File(handle));
  }

  bool RemoveFile(const std::string& path) override { return DeleteFileW(Wide(path).c_str()) != 0; }

  bool FileExists(const std::string& path) override {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(Wide(path).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  bool FolderExists(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  void CreateFolders(const std::string& path) override {
    // Each level in turn, outermost first; results are not examined.
    std::wstring wide = Wide(path);
    for (size_t i = 1; i <= wide.size(); ++i) {
      if (i < wide.size() && wide[i] != L'\\') continue;
      // The path up to here, ended here for the call (at the end, the
      // string's own terminating zero).
      const wchar_t kept = wide[i];
      wide[i] = L'\0';
      CreateDirectoryW(wide.c_str(), nullptr);
      wide[i] = kept;
    }
  }

  bool CreateNewFolder(const std::string& path) override {
    return CreateDirectoryW(Wide(path).c_str(), nullptr) != 0;
  }

  bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists) override {
    return CopyFileW(Wide(from).c_str(), Wide(to).c_str(), failIfExists) != 0;
  }

  bool SetAttributes(const std::string& path, uint32_t attributes) override {
    return SetFileAttributesW(Wide(path).c_str(), attributes) != 0;
  }

  bool GetAttributes(const std::string& path, uint32_t* attributes) override {
    *attributes = GetFileAttributesW(Wide(path).c_str());
    return *attributes != INVALID_FILE_ATTRIBUTES;
  }

  MoveResult RenameFile(const std::string& from, const std::string& to) override {
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0)) return MoveResult::kMoved;
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return MoveResult::kMissing;
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return MoveResult::kInUse;
      default:
        return MoveResult::kFailed;
    }
  }

  // RemoveDirectoryW removes a junction or folder link itself, not what it
  // points to.
  bool RemoveEmptyFolder(const std::string& path) override { return RemoveDirectoryW(Wide(path).c_str()) != 0; }

  bool GetVolumeSpace(const std::string& drive, VolumeSpace* space) override {
    const std::wstring root = Wide(drive);
    ULARGE_INTEGER available;
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceExW(root.c_str(), &available, nullptr, nullptr) ||
        !GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
      return false;
    }
    space->freeBytes = available.QuadPart;
    space->clusterBytes = sectorsPerCluster * bytesPerSector;
    return true;
  }

  std::string ModulePath() override {
    // Room for the longest path Windows has (32,767 characters).
    std::wstring buffer(32768, L'\0');
    buffer[GetModuleFileNameW(nullptr, &buffer[0], 32768)] = L'\0';
    return Narrow(buffer.c_str());
  }

  std::string TempPath() override {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH) return std::string();
    return Narrow(buffer);
  }

  std::string WindowsDir() override {
    wchar_t buffer[MAX_PATH + 1];
    const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) return std::string();
    return Narrow(buffer);
  }

  // Under WoW64 both folders name Program Files (x86); the 64-bit Program
  // Files is named to a 32-bit program only by the environment, which
  // whoever starts the program shapes, so it is not taken.
  std::vector<std::string> ProgramFilesFolders() override {
    std::vector<std::string> folders;
    wchar_t buffer[MAX_PATH + 1];
    for (const int folder : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
      if (SUCCEEDED(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
        folders.push_back(Narrow(buffer));
      }
    }
    return folders;
  }

  // SetFileSecurityW sets the rules on the folder alone, without walking
  // into it (SetNamedSecurityInfoW would): what is made in the folder
  // afterwards inherits them as it is created. The protected bit (D:P)
  // travels in the descriptor's control bits, which the file system keeps.
  bool ProtectFolder(const std::string& path) override {
    if (!IsAdministrator()) return false;
    PSECURITY_DESCRIPTOR rules = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kProgramFilesRules, SDDL_REVISION_1, &rules,
                                                              nullptr)) {
      return false;
    }
    const bool set = SetFileSecurityW(Wide(path).c_str(), DACL_SECURITY_INFORMATION, rules) != 0;
    LocalFree(rules);
    return set;
  }
};

}  // namespace

FileSystem& Win32FileSystem() {
  static RealFileSystem fileSystem;
  return fileSystem;
}

}  // namespace platform
