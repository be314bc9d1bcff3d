// The system's own text for a result code, as FormatMessage gives it.
#include "browser/SystemErrorText.h"

#include <cwctype>
#include <string>

#include "backends/win32/Backend.h"
#include "backends/win32/Win32.h"

std::optional<std::string> browser::SystemErrorText(std::int32_t code) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return std::nullopt;
  std::wstring message(text, length);
  LocalFree(text);
  // The system's texts end in a line break.
  while (!message.empty() && std::iswspace(message.back()) != 0) message.pop_back();
  if (message.empty()) return std::nullopt;
  return win32backend::Narrow(message);
}
