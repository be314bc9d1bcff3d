// The slice of OLE automation the page pane speaks: result codes, dispatch objects reached by
// property name, the variants that carry their values, and the OLE failure. In a namespace of
// their own: the Windows backend converts between them and the system's types of the same names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "forms/Exceptions.h"

namespace ole {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
using WORD = std::uint16_t;

// Result codes, with the system's values. The system's headers define its own names for them
// (S_OK, E_FAIL, DISP_E_UNKNOWNNAME, FAILED, ...) as macros, which no namespace keeps out, so
// these are named so that no macro can reach them.
constexpr HRESULT MakeHResult(std::uint32_t code) { return static_cast<HRESULT>(code); }
constexpr HRESULT kOk = 0;                                       // S_OK
constexpr HRESULT kNotImplemented = MakeHResult(0x80004001);     // E_NOTIMPL
constexpr HRESULT kNoInterface = MakeHResult(0x80004002);        // E_NOINTERFACE
constexpr HRESULT kFail = MakeHResult(0x80004005);               // E_FAIL
constexpr HRESULT kUnexpected = MakeHResult(0x8000FFFF);         // E_UNEXPECTED
constexpr HRESULT kInvalidArgument = MakeHResult(0x80070057);    // E_INVALIDARG
constexpr HRESULT kMemberNotFound = MakeHResult(0x80020003);     // DISP_E_MEMBERNOTFOUND
constexpr HRESULT kParameterNotFound = MakeHResult(0x80020004);  // DISP_E_PARAMNOTFOUND
constexpr HRESULT kTypeMismatch = MakeHResult(0x80020005);       // DISP_E_TYPEMISMATCH
constexpr HRESULT kUnknownName = MakeHResult(0x80020006);        // DISP_E_UNKNOWNNAME
constexpr HRESULT kException = MakeHResult(0x80020009);          // DISP_E_EXCEPTION
constexpr HRESULT kDisconnected = MakeHResult(0x80010108);       // RPC_E_DISCONNECTED
constexpr HRESULT kTimeout = MakeHResult(0x8001011F);            // RPC_E_TIMEOUT

constexpr bool Failed(HRESULT hr) { return hr < 0; }

constexpr WORD kPropertyGet = 2;     // DISPATCH_PROPERTYGET
constexpr WORD kPropertyPut = 4;     // DISPATCH_PROPERTYPUT
constexpr DISPID kDocumentId = 203;  // the browser control's Document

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
  HRESULT scode = kOk;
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

// An optional argument left out: VT_ERROR holding kParameterNotFound.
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

}  // namespace ole
