/* marker: a stand-in for a program that a setup program starts (the
 * installed program, the read-me viewer, a pre- or post-install command).
 * Each start appends one line to C:\markers\<own file name>.txt, UTF-8:
 *   <command line> | <current folder>
 * so that the end-to-end driver can tell what was started, how often, with
 * which arguments. It shows no window and ends at once, unless its command
 * line says
 *   --sleep=N     stay N seconds (a program that takes its time)
 *   --hold=PATH   open the file PATH (the rest of the command line) without
 *                 sharing it, and stay until ended (a file in use)
 */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
  wchar_t self[MAX_PATH], path[MAX_PATH + 32], folder[MAX_PATH], line[4096];
  const wchar_t* name;
  const wchar_t* p;
  char utf8[8192];
  HANDLE file;
  DWORD written;
  int n;
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
  GetModuleFileNameW(NULL, self, MAX_PATH);
  name = self;
  for (p = self; *p; ++p)
    if (*p == L'\\' || *p == L'/') name = p + 1;
  CreateDirectoryW(L"C:\\markers", NULL);
  lstrcpyW(path, L"C:\\markers\\");
  lstrcatW(path, name);
  lstrcatW(path, L".txt");
  GetCurrentDirectoryW(MAX_PATH, folder);
  lstrcpynW(line, GetCommandLineW(), 3000);
  lstrcatW(line, L" | ");
  lstrcatW(line, folder);
  lstrcatW(line, L"\n");
  n = WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, sizeof utf8, NULL, NULL);
  file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  if (n > 1) WriteFile(file, utf8, (DWORD)(n - 1), &written, NULL);
  CloseHandle(file);
  if ((p = wcsstr(GetCommandLineW(), L"--sleep=")) != NULL) Sleep((DWORD)_wtoi(p + 8) * 1000);
  if ((p = wcsstr(GetCommandLineW(), L"--hold=")) != NULL) {
    /* A path with blanks comes quoted: "--hold=C:\a b\c". */
    lstrcpynW(path, p + 7, MAX_PATH);
    n = lstrlenW(path);
    if (n > 0 && path[n - 1] == L'"') path[n - 1] = 0;
    if (CreateFileW(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL) ==
        INVALID_HANDLE_VALUE)
      return 2;
    Sleep(INFINITE);
  }
  return 0;
}
