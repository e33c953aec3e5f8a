/* wininfo: reports the windows of the Wine desktop it runs on, for the
 * end-to-end driver. Run with `wine wininfo.exe VERB` in the prefix of the
 * program under test; output is UTF-8, one JSON object per line.
 *
 *   list         every top-level window (visible or not) and, below each,
 *                its child controls, depth first
 *   click HWND   BM_CLICK to a button (a diagnostic aid only: the suite
 *                drives the program with real input through xdotool)
 *   run LINE     starts LINE as one command line, exactly as written
 *                (CreateProcessW, as a deployment tool starts a setup), waits
 *                for it and exits with its exit code (255: not started).
 *                Wine's own start from a Unix argv would escape the quotes
 *                of /DIR="..." with backslashes.
 *   sddl PATH    the access rules (DACL) of a file or folder in the Security
 *                Descriptor Definition Language, as the file system keeps
 *                them; exit code 1 when they cannot be read.
 *
 * Fields: hwnd, parent, owner (hex), depth (0 for top level), pid, id
 * (control id), class, text, visible (the window and all its parents are
 * shown), own (the window's own WS_VISIBLE), enabled, checked (-1 for
 * anything that is not a check box or radio button), focus (1 for the
 * control that has the keyboard focus of its thread), style, x, y, w, h
 * (screen rectangle in physical pixels; with a Wine virtual desktop that
 * fills the X screen, screen and X coordinates are the same).
 *
 * wininfo is DPI aware: otherwise, with a display scale set, the system
 * would report the rectangles of DPI-aware windows scaled down to 96 DPI.
 */
#include <windows.h>
#include <sddl.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static HANDLE out;

static void Put(const char* s, int n) {
  DWORD written;
  if (n < 0) n = (int)strlen(s);
  WriteFile(out, s, (DWORD)n, &written, NULL);
}

static void PutJsonString(const wchar_t* text) {
  int need = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
  char* utf8 = (char*)malloc(need > 0 ? need : 1);
  char esc[8];
  int i;
  utf8[0] = 0;
  if (need > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, need, NULL, NULL);
  Put("\"", 1);
  for (i = 0; utf8[i]; ++i) {
    unsigned char c = (unsigned char)utf8[i];
    if (c == '"' || c == '\\') {
      esc[0] = '\\';
      esc[1] = (char)c;
      Put(esc, 2);
    } else if (c < 0x20) {
      snprintf(esc, sizeof esc, "\\u%04x", c);
      Put(esc, -1);
    } else {
      Put((const char*)&utf8[i], 1);
    }
  }
  Put("\"", 1);
  free(utf8);
}

/* The text of a window of another process: WM_GETTEXT is marshalled across
 * processes (GetWindowText would not ask an edit control for its text). */
static void WindowText(HWND hwnd, wchar_t* buffer, int size) {
  DWORD_PTR length = 0;
  buffer[0] = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, (WPARAM)size, (LPARAM)buffer, SMTO_ABORTIFHUNG, 2000,
                           &length))
    buffer[0] = 0;
  buffer[size - 1] = 0;
}

static int CheckState(HWND hwnd, const wchar_t* cls, LONG style) {
  DWORD_PTR state = 0;
  LONG kind = style & BS_TYPEMASK;
  if (_wcsicmp(cls, L"Button") != 0) return -1;
  if (kind != BS_CHECKBOX && kind != BS_AUTOCHECKBOX && kind != BS_3STATE &&
      kind != BS_AUTO3STATE && kind != BS_RADIOBUTTON && kind != BS_AUTORADIOBUTTON)
    return -1;
  if (!SendMessageTimeoutW(hwnd, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state)) return -1;
  return (int)state;
}

static void Describe(HWND hwnd, int depth) {
  static wchar_t text[32768];
  wchar_t cls[256];
  char line[512];
  RECT r;
  DWORD pid = 0;
  LONG style = (LONG)GetWindowLongPtrW(hwnd, GWL_STYLE);
  HWND parent = GetAncestor(hwnd, GA_PARENT);
  HWND owner = GetWindow(hwnd, GW_OWNER);
  if (depth == 0) parent = NULL;
  GetClassNameW(hwnd, cls, 256);
  WindowText(hwnd, text, (int)(sizeof text / sizeof text[0]));
  GetWindowRect(hwnd, &r);
  DWORD thread = GetWindowThreadProcessId(hwnd, &pid);
  GUITHREADINFO gui;
  gui.cbSize = sizeof gui;
  int focused = GetGUIThreadInfo(thread, &gui) && gui.hwndFocus == hwnd;
  snprintf(line, sizeof line,
           "{\"hwnd\":\"0x%llx\",\"parent\":\"0x%llx\",\"owner\":\"0x%llx\",\"depth\":%d,"
           "\"pid\":%lu,\"id\":%lld,\"style\":\"0x%08lx\",\"visible\":%d,\"own\":%d,"
           "\"enabled\":%d,\"checked\":%d,\"focus\":%d,\"x\":%ld,\"y\":%ld,\"w\":%ld,\"h\":%ld,\"class\":",
           (unsigned long long)(ULONG_PTR)hwnd, (unsigned long long)(ULONG_PTR)parent,
           (unsigned long long)(ULONG_PTR)owner, depth, (unsigned long)pid,
           (long long)GetWindowLongPtrW(hwnd, GWLP_ID), (unsigned long)style,
           IsWindowVisible(hwnd) ? 1 : 0, (style & WS_VISIBLE) ? 1 : 0,
           IsWindowEnabled(hwnd) ? 1 : 0, CheckState(hwnd, cls, style), focused, (long)r.left,
           (long)r.top, (long)(r.right - r.left), (long)(r.bottom - r.top));
  Put(line, -1);
  PutJsonString(cls);
  Put(",\"text\":", -1);
  PutJsonString(text);
  Put("}\n", 2);
}

static void DescribeTree(HWND hwnd, int depth) {
  HWND child;
  Describe(hwnd, depth);
  for (child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    DescribeTree(child, depth + 1);
}

static BOOL CALLBACK TopLevel(HWND hwnd, LPARAM unused) {
  (void)unused;
  DescribeTree(hwnd, 0);
  return TRUE;
}

int wmain(int argc, wchar_t** argv) {
  out = GetStdHandle(STD_OUTPUT_HANDLE);
  SetProcessDPIAware();
  if (argc >= 2 && wcscmp(argv[1], L"list") == 0) {
    EnumWindows(TopLevel, 0);
    return 0;
  }
  if (argc >= 3 && wcscmp(argv[1], L"click") == 0) {
    HWND hwnd = (HWND)(ULONG_PTR)wcstoull(argv[2], NULL, 0);
    DWORD_PTR result;
    return SendMessageTimeoutW(hwnd, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) ? 0 : 1;
  }
  if (argc >= 3 && wcscmp(argv[1], L"run") == 0) {
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    DWORD code = 255;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessW(NULL, argv[2], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) return 255;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    return (int)code;
  }
  if (argc >= 3 && wcscmp(argv[1], L"sddl") == 0) {
    DWORD size = 0;
    PSECURITY_DESCRIPTOR descriptor;
    wchar_t* text = NULL;
    GetFileSecurityW(argv[2], DACL_SECURITY_INFORMATION, NULL, 0, &size);
    descriptor = malloc(size ? size : 1);
    if (!GetFileSecurityW(argv[2], DACL_SECURITY_INFORMATION, descriptor, size, &size) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                              &text, NULL)) {
      return 1;
    }
    PutJsonString(text);
    Put("\n", 1);
    return 0;
  }
  Put("usage: wininfo list | click HWND | run COMMANDLINE | sddl PATH\n", -1);
  return 2;
}
