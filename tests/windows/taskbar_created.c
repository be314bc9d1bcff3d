/* Tells every top-level window that the notification area is new, as Explorer does when it
   starts again (and when the screen's resolution changes). */
#include <windows.h>

int main(void) {
  UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) ? 0 : 1;
}
