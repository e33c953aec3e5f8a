/* Waits for a window of the Wine desktop it runs on, for scripts/bench.sh:
 * prints "ready" after its first look and "found" the moment a visible
 * top-level window captioned CAPTION exists (and, when given, a visible
 * control of class CLASS with the text TEXT below it), then ends with 0;
 * ends with 1 after TIMEOUT seconds (default 600). Looks every 20 ms, and
 * asks the Wine server as little as it can: asking about every window and
 * control every 10 ms slowed the setup program it watches, which needs the
 * same server for each file it writes.
 *
 * With --soon it looks only every 250 ms until a line comes on its standard
 * input (the caller's word that the window is near), then every 5 ms: a
 * watcher that waits through a long install then barely loads the server.
 *
 * Usage: winwait [--soon] CAPTION [CLASS TEXT] [TIMEOUT] */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

static const wchar_t* caption;
static const wchar_t* controlClass;
static const wchar_t* controlText;

/* The controls of class CLASS below the windows, listed at the first look
 * that finds a window: later looks ask only about them (the setup program
 * makes all its controls before it shows its window). */
static HWND top;
static HWND controls[256];
static int controlCount;

static BOOL CALLBACK ListControl(HWND hwnd, LPARAM unused) {
  wchar_t name[64];
  (void)unused;
  GetClassNameW(hwnd, name, 64);
  if (wcscmp(name, controlClass) == 0 && controlCount < 256) controls[controlCount++] = hwnd;
  return TRUE;
}

static BOOL CALLBACK CheckTop(HWND hwnd, LPARAM unused) {
  wchar_t text[256];
  (void)unused;
  GetWindowTextW(hwnd, text, 256);
  if (IsWindowVisible(hwnd) && wcscmp(text, caption) == 0) {
    /* Every window of that caption counts (the program may have several). */
    if (!top) top = hwnd;
    if (controlClass) EnumChildWindows(hwnd, ListControl, 0);
  }
  return TRUE;
}

static BOOL Look(void) {
  if (!top || !IsWindow(top)) {
    top = NULL;
    controlCount = 0;
    EnumWindows(CheckTop, 0);
    if (!top) return FALSE;
  }
  if (!controlClass) return TRUE;
  for (int i = 0; i < controlCount; ++i) {
    wchar_t text[256] = L"";
    if (!IsWindowVisible(controls[i])) continue;
    GetWindowTextW(controls[i], text, 256);
    if (wcscmp(text, controlText) == 0) return TRUE;
  }
  return FALSE;
}

/* Set (and left set) when the caller's word comes. */
static HANDLE word;

static DWORD WINAPI WaitForWord(void* unused) {
  char line[64];
  (void)unused;
  fgets(line, sizeof line, stdin);
  SetEvent(word);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  const BOOL gated = argc >= 2 && wcscmp(argv[1], L"--soon") == 0;
  if (gated) {
    word = CreateEventW(NULL, TRUE, FALSE, NULL);
    CreateThread(NULL, 0, WaitForWord, NULL, 0, NULL);
    --argc;
    ++argv;
  }
  if (argc < 2) return 2;
  caption = argv[1];
  if (argc >= 4) {
    controlClass = argv[2];
    controlText = argv[3];
  }
  const DWORD timeout = (argc == 3 || argc == 5) ? (DWORD)_wtoi(argv[argc - 1]) * 1000 : 600000;
  const DWORD started = GetTickCount();
  for (int first = 1;; first = 0) {
    const BOOL found = Look();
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
    if (!gated) {
      Sleep(20);
      continue;
    }
    /* Up to 250 ms until the word comes, cut short by it; 5 ms after it. */
    if (WaitForSingleObject(word, 250) == WAIT_OBJECT_0) Sleep(5);
  }
}
