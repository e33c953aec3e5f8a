/* Waits for a window of the Wine desktop it runs on, for scripts/bench.sh:
 * prints "ready" after its first look and "found" the moment a visible
 * top-level window captioned CAPTION exists (and, when given, a visible
 * control of class CLASS with the text TEXT below it), then ends with 0;
 * ends with 1 after TIMEOUT seconds (default 600). Looks every 10 ms.
 *
 * Usage: winwait CAPTION [CLASS TEXT] [TIMEOUT] */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

static const wchar_t* caption;
static const wchar_t* controlClass;
static const wchar_t* controlText;
static BOOL found;

static BOOL CALLBACK CheckControl(HWND hwnd, LPARAM unused) {
  wchar_t text[256], name[64];
  (void)unused;
  GetClassNameW(hwnd, name, 64);
  GetWindowTextW(hwnd, text, 256);
  if (IsWindowVisible(hwnd) && wcscmp(name, controlClass) == 0 && wcscmp(text, controlText) == 0) found = TRUE;
  return !found;
}

static BOOL CALLBACK CheckTop(HWND hwnd, LPARAM unused) {
  wchar_t text[256];
  (void)unused;
  GetWindowTextW(hwnd, text, 256);
  if (IsWindowVisible(hwnd) && wcscmp(text, caption) == 0) {
    if (!controlClass) {
      found = TRUE;
    } else {
      EnumChildWindows(hwnd, CheckControl, 0);
    }
  }
  return !found;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  caption = argv[1];
  if (argc >= 4) {
    controlClass = argv[2];
    controlText = argv[3];
  }
  const DWORD timeout = (argc == 3 || argc == 5) ? (DWORD)_wtoi(argv[argc - 1]) * 1000 : 600000;
  const DWORD started = GetTickCount();
  for (int first = 1;; first = 0) {
    EnumWindows(CheckTop, 0);
    if (first) {
      printf("ready\n");
      fflush(stdout);
    }
    if (found) {
      printf("found\n");
      fflush(stdout);
      return 0;
    }
    if (GetTickCount() - started > timeout) return 1;
    Sleep(10);
  }
}
