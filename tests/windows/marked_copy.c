/* A Windows application that copies as a password manager does: its window "Marked source"
   puts the text on the clipboard on Ctrl+C, beside the registered formats given, each holding
   a DWORD (0 unless NAME=VALUE says otherwise). Prints "copied" once it has.

     marked_copy TEXT [NAME[=VALUE]]...                                                     */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static int marker_count;
static char** markers;
static const char* text;

static HGLOBAL Block(const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  return block;
}

static void Copy(HWND window) {
  if (!OpenClipboard(window)) return;
  EmptyClipboard();
  WCHAR wide[256];
  int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 256);
  SetClipboardData(CF_UNICODETEXT, Block(wide, length * sizeof(WCHAR)));
  for (int i = 0; i < marker_count; ++i) {
    char name[256];
    DWORD value = 0;
    strncpy(name, markers[i], sizeof name - 1);
    name[sizeof name - 1] = '\0';
    char* equals = strchr(name, '=');
    if (equals != NULL) {
      *equals = '\0';
      value = strtoul(equals + 1, NULL, 10);
    }
    SetClipboardData(RegisterClipboardFormatA(name), Block(&value, sizeof value));
  }
  CloseClipboard();
  printf("copied\n");
  fflush(stdout);
}

static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_KEYDOWN && w == 'C' && GetKeyState(VK_CONTROL) < 0) Copy(window);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, w, l);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  text = argv[1];
  markers = argv + 2;
  marker_count = argc - 2;
  WNDCLASSW type = {0};
  type.lpfnWndProc = Proc;
  type.hInstance = GetModuleHandleW(NULL);
  type.lpszClassName = L"MarkedSource";
  type.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  RegisterClassW(&type);
  HWND window = CreateWindowW(L"MarkedSource", L"Marked source", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 240, 80, NULL, NULL, type.hInstance, NULL);
  if (window == NULL) return 1;
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
