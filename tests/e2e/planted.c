/* planted: a DLL that only tells that it was loaded. The planted-DLL scenario
 * copies it under the names of system DLLs (version.dll, uxtheme.dll, ...)
 * beside a program under test, as someone could drop them into a downloads
 * folder: when that program, or a system DLL on its behalf, loads a DLL of
 * such a name from the program's folder instead of System32, DllMain leaves
 * "<its own path>.loaded" beside it. An i686 DLL (the programs we ship are
 * 32-bit), importing only kernel32, with no C runtime. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t path[MAX_PATH + 8];
    DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      HANDLE marker;
      lstrcpyW(path + length, L".loaded");
      marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
      if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
    }
  }
  return TRUE;
}
