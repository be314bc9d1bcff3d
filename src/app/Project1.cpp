/*
 * Runs the program as a single instance: a named mutex turns a second start away before the form
 * is created, and exceptions from startup or the message loop are displayed.
 */
#include "app/Unit1.h"
#include "forms/Application.h"
#include "winapi/winapi.h"

int WINAPI WinMain(HINSTANCE /*hInstance*/, HINSTANCE /*hPrevInstance*/, LPSTR /*lpCmdLine*/,
                   int /*nCmdShow*/) {
  HANDLE Mutex = CreateMutexA(nullptr, FALSE, "Vellumi v1.0");
  // CreateMutexA succeeds for an existing name too, so only GetLastError tells a second start
  // apart.
  if (Mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    Application->MessageBox("程式重複起動", "確認", MB_ICONERROR);
    CloseHandle(Mutex);
    return -1;
  }
  try {
    Application->Initialize();
    Application->Title = "Vellumi v1.0";
    Application->CreateForm(Translate_Dorvan);
    Application->Run();
  } catch (Exception& exception) {
    Application->ShowException(&exception);
  } catch (...) {
    Exception exception("");
    Application->ShowException(&exception);
  }
  return 0;
}
