// The slice of OLE automation the page pane speaks: result codes, dispatch objects reached by
// property name, the variants that carry their values, and the OLE failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "forms/Exceptions.h"

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
using WORD = std::uint16_t;

constexpr HRESULT MakeHResult(std::uint32_t code) { return static_cast<HRESULT>(code); }
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108);
constexpr HRESULT RPC_E_TIMEOUT = MakeHResult(0x8001011F);

constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

constexpr WORD DISPATCH_PROPERTYGET = 2;
constexpr WORD DISPATCH_PROPERTYPUT = 4;
constexpr DISPID DISPID_DOCUMENT = 203;

enum VARTYPE : std::uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
};

class IDispatch;
using DispatchPtr = std::shared_ptr<IDispatch>;

// One automation value. Text is UTF-8, as everywhere in the program.
struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  std::int32_t lVal = 0;
  HRESULT scode = S_OK;
  std::string bstrVal;
  DispatchPtr pdispVal;
};

// An automation object: a name is resolved to a dispatch id, then invoked.
class IDispatch {
 public:
  IDispatch() = default;
  IDispatch(const IDispatch&) = delete;
  IDispatch& operator=(const IDispatch&) = delete;
  IDispatch(IDispatch&&) = delete;
  IDispatch& operator=(IDispatch&&) = delete;
  virtual ~IDispatch() = default;

  virtual HRESULT GetIDsOfNames(const std::string& name, DISPID* id) = 0;
  // For a property put, `argument` is the new value; for a get, the value lands in `result`.
  virtual HRESULT Invoke(DISPID id, WORD flags, const VARIANT* argument, VARIANT* result) = 0;
};

// The framework's OLE failure: the system's text for the result code.
class EOleError : public Exception {
 public:
  using Exception::Exception;
};

class EOleSysError : public EOleError {
 public:
  explicit EOleSysError(HRESULT code);
  HRESULT ErrorCode;
};

// The system's text for a result code, or "OLE error %.8x" when it has none.
std::string OleErrorText(HRESULT code);

// Raises EOleSysError for a failing result code.
void OleCheck(HRESULT code);

// A value of the program's: empty, a text, a number or an automation object, which it keeps
// alive until the variant goes (the object is released with it).
class Variant {
 public:
  Variant() = default;
  Variant(const char* text);         // NOLINT(google-explicit-constructor)
  Variant(const std::string& text);  // NOLINT(google-explicit-constructor)
  Variant(DispatchPtr object);       // NOLINT(google-explicit-constructor)
  explicit Variant(VARIANT value) : value_(std::move(value)) {}

  // A live automation object, not empty and not null.
  bool IsObject() const { return value_.vt == VT_DISPATCH && value_.pdispVal != nullptr; }
  const VARIANT& Raw() const { return value_; }

  Variant OlePropertyGet(const std::string& name) const;
  void OlePropertyPut(const std::string& name, const Variant& value) const;

 private:
  IDispatch& Object() const;
  VARIANT value_;
};

// An optional argument left out: VT_ERROR holding DISP_E_PARAMNOTFOUND.
using OleVariant = VARIANT;
OleVariant MissingParam();

// A UTF-16 text, as the page pane takes URLs.
class WideString {
 public:
  explicit WideString(const std::string& text);
  const std::u16string& Text() const { return text_; }

 private:
  std::u16string text_;
};
