#include "browser/Ole.h"

#include <array>
#include <cstdio>
#include <map>

#include "forms/Utf8.h"

std::string OleErrorText(HRESULT code) {
  // The system's own texts for the codes an automation call can end in here.
  static const std::map<HRESULT, const char*> texts = {
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_FAIL, "Unspecified error"},
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_INVALIDARG, "The parameter is incorrect"},
      {DISP_E_MEMBERNOTFOUND, "Member not found"},
      {DISP_E_PARAMNOTFOUND, "Parameter not found"},
      {DISP_E_TYPEMISMATCH, "Type mismatch"},
      {DISP_E_UNKNOWNNAME, "Unknown name"},
      {DISP_E_EXCEPTION, "Exception occurred"},
      {RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients"},
      {RPC_E_TIMEOUT, "This operation returned because the timeout period expired"},
  };
  auto it = texts.find(code);
  if (it != texts.end()) return it->second;
  std::array<char, 32> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "OLE error %.8x", static_cast<unsigned>(code));
  return buffer.data();
}

EOleSysError::EOleSysError(HRESULT code) : EOleError(OleErrorText(code)), ErrorCode(code) {}

void OleCheck(HRESULT code) {
  if (FAILED(code)) throw EOleSysError(code);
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
  if (!IsObject()) throw EOleSysError(DISP_E_TYPEMISMATCH);
  return *value_.pdispVal;
}

Variant Variant::OlePropertyGet(const std::string& name) const {
  IDispatch& object = Object();
  DISPID id = 0;
  OleCheck(object.GetIDsOfNames(name, &id));
  VARIANT result;
  OleCheck(object.Invoke(id, DISPATCH_PROPERTYGET, nullptr, &result));
  return Variant(std::move(result));
}

void Variant::OlePropertyPut(const std::string& name, const Variant& value) const {
  IDispatch& object = Object();
  DISPID id = 0;
  OleCheck(object.GetIDsOfNames(name, &id));
  OleCheck(object.Invoke(id, DISPATCH_PROPERTYPUT, &value.Raw(), nullptr));
}

OleVariant MissingParam() {
  OleVariant missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  return missing;
}

WideString::WideString(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = forms::NextCodePoint(text, i);
    if (cp >= 0x10000) {
      text_ += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      text_ += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      text_ += static_cast<char16_t>(cp);
    }
  }
}
