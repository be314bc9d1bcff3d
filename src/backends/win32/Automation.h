// The program's automation over the system's: its values as the system's VARIANTs and back,
// and the system's automation objects as the program's. The host and the page pane's peer both
// cross here, and only here.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "backends/win32/Win32.h"
#include "browser/Ole.h"

namespace win32backend {

// A VARIANT of the system's, cleared when it goes.
class SystemVariant {
 public:
  SystemVariant() { VariantInit(&value_); }
  SystemVariant(SystemVariant&& other) noexcept : value_(other.value_) {
    VariantInit(&other.value_);
  }
  SystemVariant(const SystemVariant&) = delete;
  SystemVariant& operator=(const SystemVariant&) = delete;
  SystemVariant& operator=(SystemVariant&&) = delete;
  ~SystemVariant() { VariantClear(&value_); }

  VARIANT* get() { return &value_; }
  const VARIANT& operator*() const { return value_; }

 private:
  VARIANT value_;
};

// A value of the program's as the system's, and back. Text changes encoding; an object crosses
// only if it is the system's to begin with, and is then itself again; a kind the program has no
// use for arrives empty.
SystemVariant ToSystem(const ole::VARIANT& value);
ole::VARIANT FromSystem(const VARIANT& value);

// The system's text, freed when the holder goes unless handed on.
class Bstr {
 public:
  explicit Bstr(std::u16string_view text);
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&&) = delete;
  Bstr& operator=(Bstr&&) = delete;
  ~Bstr() { SysFreeString(text_); }

  BSTR get() const { return text_; }
  // To an owner of the system's (a VARIANT, which frees it when cleared).
  BSTR release() { return std::exchange(text_, nullptr); }

 private:
  BSTR text_;
};

// One of the system's automation objects as the program's, holding a reference of its own;
// none for none.
ole::DispatchPtr ProgramObject(IDispatch* object);

// Automation on one of the system's objects, in the program's terms.
ole::HRESULT IdOfName(IDispatch* object, const std::string& name, ole::DISPID* id);
ole::HRESULT Call(IDispatch* object, ole::DISPID id, ole::WORD flags, const ole::VARIANT* argument,
                  ole::VARIANT* result);

}  // namespace win32backend
