// The uninstaller's removals: a part of its own, so that the setup program,
// which removes nothing of the user's, carries neither the code nor the
// system functions it imports.
#include <windows.h>
#include <shlobj.h>

#include "platform/File_win.h"
#include "platform/Text_win.h"

namespace platform {
namespace {

// Keeps no state between calls, so the single object that Win32FileRemoval hands out can serve
// every caller.
class RealFileRemoval : public FileRemoval {
 public:
  RemoveResult TryRemoveFile(const std::string& path) override {
    const std::wstring wide = Wide(path);
    // The attributes are asked for before any deletion: a folder, or a path whose attributes
    // cannot be read, is answered with kMissing and left alone.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return RemoveResult::kMissing;
    }
    if (DeleteFileW(wide.c_str())) return RemoveResult::kRemoved;
    switch (GetLastError()) {
      // The file can still disappear between the query above and the deletion, so not being found
      // is handled here as well.
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return RemoveResult::kMissing;
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return RemoveResult::kInUse;
      // DeleteFileW reports a read-only file this way too. The attribute is not cleared here, so
      // such a file stays in place and the caller gets kDenied.
      case ERROR_ACCESS_DENIED:
        return RemoveResult::kDenied;
      default:
        return RemoveResult::kFailed;
    }
  }

  bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries) override {
    entries->clear();
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(Wide(PathIn(WithTrailingBackslash(path), "*")).c_str(), &data);
    // A search that matches nothing at all counts as a complete, empty listing; any other error,
    // such as a folder that does not exist, is a failure.
    if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    // FindFirstFileW has already filled in the first entry, so the body runs before FindNextFileW
    // is asked for another.
    do {
      const std::string name = Narrow(data.cFileName);
      if (name == "." || name == "..") continue;
      entries->push_back(FolderEntry{name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                                     (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileW(find, &data));
    // The error must be read before FindClose, which may overwrite it. When the listing breaks off
    // early the result is false, though the entries found so far stay in the list.
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(find);
    return complete;
  }

  bool RemoveAtRestart(const std::string& path) override {
    return MoveFileExW(Wide(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
  }

  std::string NewTemporaryFile(const std::string& folder) override {
    wchar_t buffer[MAX_PATH + 1];
    // The number 0 makes GetTempFileNameW pick an unused name and create the empty file, which
    // reserves the name; the file remains until somebody removes it.
    if (!GetTempFileNameW(Wide(folder).c_str(), L"Un", 0, buffer)) return std::string();
    return Narrow(buffer);
  }

  std::vector<std::string> SystemFolders() override {
    static const int kFolders[] = {
        CSIDL_WINDOWS,          CSIDL_SYSTEM,          CSIDL_SYSTEMX86,        CSIDL_PROGRAM_FILES,
        CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON, CSIDL_PROGRAM_FILES_COMMONX86, CSIDL_PROFILE,
        CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU,
        CSIDL_PROGRAMS,         CSIDL_COMMON_PROGRAMS, CSIDL_STARTUP,          CSIDL_COMMON_STARTUP,
        CSIDL_PERSONAL,         CSIDL_COMMON_DOCUMENTS, CSIDL_APPDATA,         CSIDL_LOCAL_APPDATA,
        CSIDL_COMMON_APPDATA,   CSIDL_TEMPLATES,       CSIDL_COMMON_TEMPLATES, CSIDL_FAVORITES,
        CSIDL_MYMUSIC,          CSIDL_MYPICTURES,      CSIDL_MYVIDEO,          CSIDL_FONTS,
        CSIDL_SENDTO,           CSIDL_RECENT,          CSIDL_NETHOOD,          CSIDL_PRINTHOOD,
        CSIDL_COOKIES,          CSIDL_HISTORY,         CSIDL_INTERNET_CACHE,   CSIDL_ADMINTOOLS,
        CSIDL_COMMON_ADMINTOOLS,
    };
    std::vector<std::string> folders;
    wchar_t buffer[MAX_PATH + 1];
    for (const int folder : kFolders) {
      // A folder whose query fails is left out without failing the call. The same path can appear
      // twice, as when both Program Files identifiers name one folder.
      if (SUCCEEDED(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
        folders.push_back(Narrow(buffer));
      }
    }
    // The 64-bit Program Files, which a 32-bit program is not told about
    // by the folder functions under WoW64.
    for (const wchar_t* name : {L"ProgramW6432", L"CommonProgramW6432"}) {
      const DWORD length = GetEnvironmentVariableW(name, buffer, MAX_PATH + 1);
      // A length of 0 means no value. One that does not fit returns the size needed, which is
      // above MAX_PATH, so the buffer is used only when it was filled completely.
      if (length > 0 && length <= MAX_PATH) folders.push_back(Narrow(buffer));
    }
    const std::string temp = Win32FileSystem().TempPath();
    if (!temp.empty()) folders.push_back(temp);
    return folders;
  }
};

}  // namespace

FileRemoval& Win32FileRemoval() {
  static RealFileRemoval removal;
  return removal;
}

}  // namespace platform
