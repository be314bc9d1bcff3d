/*
 * Carries values and failures between the program and automation objects. A property access first
 * needs a live object, then resolves the name to a dispatch id and invokes that id. A failing
 * result code is thrown as EOleSysError, so the steps after it do not run.
 */
#include "browser/Ole.h"

#include <array>
#include <cstdio>
#include <optional>

#include "browser/SystemErrorText.h"
#include "forms/Utf8.h"

namespace ole {

std::string OleErrorText(HRESULT code) {
  if (std::optional<std::string> text = browser::SystemErrorText(code)) return *text;
  // The cast to unsigned keeps the bit pattern: kFail, when the system has no text for it, gives
  // "OLE error 80004005", 18 characters and the closing zero.
  std::array<char, 32> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "OLE error %.8x", static_cast<unsigned>(code));
  return buffer.data();
}

EOleSysError::EOleSysError(HRESULT code) : EOleError(OleErrorText(code)), ErrorCode(code) {}

void OleCheck(HRESULT code) {
  if (Failed(code)) throw EOleSysError(code);
}

Variant::Variant(const char* text) : Variant(std::string(text)) {}

Variant::Variant(const std::string& text) {
  value_.vt = VT_BSTR;
  value_.bstrVal = text;
}

Variant::Variant(DispatchPtr object) {
  value_.vt = VT_DISPATCH;
  value_.pdispVal = std::move(object);
}

IDispatch& Variant::Object() const {
  // An empty variant, a text and a null object pointer all end here as a type mismatch, so the
  // dereference below has an object.
  if (!IsObject()) throw EOleSysError(kTypeMismatch);
  return *value_.pdispVal;
}

Variant Variant::OlePropertyGet(const std::string& name) const {
  IDispatch& object = Object();
  DISPID id = 0;
  OleCheck(object.GetIDsOfNames(name, &id));
  VARIANT result;
  OleCheck(object.Invoke(id, kPropertyGet, nullptr, &result));
  return Variant(std::move(result));
}

void Variant::OlePropertyPut(const std::string& name, const Variant& value) const {
  IDispatch& object = Object();
  DISPID id = 0;
  OleCheck(object.GetIDsOfNames(name, &id));
  OleCheck(object.Invoke(id, kPropertyPut, &value.Raw(), nullptr));
}

OleVariant MissingParam() {
  OleVariant missing;
  missing.vt = VT_ERROR;
  missing.scode = kParameterNotFound;
  return missing;
}

WideString::WideString(const std::string& text) : text_(forms::Utf16FromUtf8(text)) {}

}  // namespace ole
