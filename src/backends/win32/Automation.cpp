#include "backends/win32/Automation.h"

#include <memory>
#include <utility>

#include "backends/win32/ComPtr.h"
#include "forms/Utf8.h"

namespace win32backend {
namespace {

// One of the system's automation objects as the program's.
class SystemObject : public ole::IDispatch {
 public:
  explicit SystemObject(ComPtr<::IDispatch> object) : object_(std::move(object)) {}

  ole::HRESULT GetIDsOfNames(const std::string& name, ole::DISPID* id) override {
    return IdOfName(object_.get(), name, id);
  }
  ole::HRESULT Invoke(ole::DISPID id, ole::WORD flags, const ole::VARIANT* argument,
                      ole::VARIANT* result) override {
    return Call(object_.get(), id, flags, argument, result);
  }
  ::IDispatch* Object() const { return object_.get(); }

 private:
  ComPtr<::IDispatch> object_;
};

}  // namespace

SystemVariant ToSystem(const ole::VARIANT& value) {
  SystemVariant converted;
  VARIANT& out = *converted.get();
  switch (value.vt) {
    case ole::VT_EMPTY:
      break;
    case ole::VT_NULL:
      out.vt = VT_NULL;
      break;
    case ole::VT_I4:
      out.vt = VT_I4;
      out.lVal = value.lVal;
      break;
    case ole::VT_BOOL:
      out.vt = VT_BOOL;
      out.boolVal = value.lVal != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case ole::VT_BSTR:
      out.vt = VT_BSTR;
      out.bstrVal = Bstr(forms::Utf16FromUtf8(value.bstrVal)).release();
      break;
    case ole::VT_ERROR:
      out.vt = VT_ERROR;
      out.scode = value.scode;
      break;
    case ole::VT_DISPATCH: {
      // Only the system's own objects can go back to it.
      const auto* object = dynamic_cast<const SystemObject*>(value.pdispVal.get());
      if (object == nullptr) {
        out.vt = VT_NULL;
        break;
      }
      out.vt = VT_DISPATCH;
      out.pdispVal = object->Object();
      out.pdispVal->AddRef();
      break;
    }
  }
  return converted;
}

ole::VARIANT FromSystem(const VARIANT& value) {
  ole::VARIANT out;
  switch (value.vt) {
    case VT_EMPTY:
      break;
    case VT_NULL:
      out.vt = ole::VT_NULL;
      break;
    case VT_I2:
      out.vt = ole::VT_I4;
      out.lVal = value.iVal;
      break;
    case VT_I4:
    case VT_INT:
      out.vt = ole::VT_I4;
      out.lVal = value.lVal;
      break;
    case VT_BOOL:
      out.vt = ole::VT_BOOL;
      out.lVal = value.boolVal != VARIANT_FALSE ? 1 : 0;
      break;
    case VT_BSTR:
      out.vt = ole::VT_BSTR;
      if (value.bstrVal != nullptr) {
        const auto* text = reinterpret_cast<const char16_t*>(value.bstrVal);
        // The length comes from the BSTR itself, so text with zeros inside crosses whole. A null
        // BSTR is an empty text and leaves bstrVal as it was made.
        out.bstrVal = forms::Utf8FromUtf16(std::u16string(text, SysStringLen(value.bstrVal)));
      }
      break;
    case VT_ERROR:
      out.vt = ole::VT_ERROR;
      out.scode = value.scode;
      break;
    case VT_DISPATCH:
      if (value.pdispVal == nullptr) {
        out.vt = ole::VT_NULL;
      } else {
        out.vt = ole::VT_DISPATCH;
        out.pdispVal = ProgramObject(value.pdispVal);
      }
      break;
    default:
      break;
  }
  return out;
}

Bstr::Bstr(std::u16string_view text)
    : text_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                              static_cast<UINT>(text.size()))) {}

ole::DispatchPtr ProgramObject(IDispatch* object) {
  if (object == nullptr) return nullptr;
  return std::make_shared<SystemObject>(ComPtr<IDispatch>::Share(object));
}

ole::HRESULT IdOfName(IDispatch* object, const std::string& name, ole::DISPID* id) {
  std::u16string text = forms::Utf16FromUtf8(name);
  auto* names = reinterpret_cast<LPOLESTR>(text.data());
  // What the caller gets in id if the lookup fails without writing one.
  DISPID found = DISPID_UNKNOWN;
  HRESULT result = object->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &found);
  *id = found;
  return result;
}

ole::HRESULT Call(IDispatch* object, ole::DISPID id, ole::WORD flags, const ole::VARIANT* argument,
                  ole::VARIANT* result) {
  SystemVariant value = argument != nullptr ? ToSystem(*argument) : SystemVariant();
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{nullptr, nullptr, 0, 0};
  if (argument != nullptr) {
    params.rgvarg = value.get();
    params.cArgs = 1;
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
    }
  }
  SystemVariant answer;
  // What a failed call says of itself, in texts of the system's that go with it.
  struct Exception {
    EXCEPINFO info{};
    Exception() = default;
    Exception(const Exception&) = delete;
    Exception& operator=(const Exception&) = delete;
    Exception(Exception&&) = delete;
    Exception& operator=(Exception&&) = delete;
    ~Exception() {
      for (BSTR text : {info.bstrSource, info.bstrDescription, info.bstrHelpFile}) {
        SysFreeString(text);
      }
    }
  } exception;
  UINT badArgument = 0;
  HRESULT code =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                     result != nullptr ? answer.get() : nullptr, &exception.info, &badArgument);
  if (result != nullptr) *result = FromSystem(*answer);
  return code;
}

}  // namespace win32backend
