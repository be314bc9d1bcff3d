// The page pane's peer on Windows: the hosted WebBrowser control, spoken to in the program's
// own automation types. Every automation object it hands out holds one reference, released
// with the last Variant that holds it.
#include <memory>
#include <string>

#include "backends/win32/WebBrowserHost.h"
#include "browser/BrowserPeer.h"
#include "forms/Utf8.h"

namespace win32backend {
namespace {

AutomationValue ToHost(const VARIANT& value);
VARIANT FromHost(const AutomationValue& value);

// An IDispatch of the control's, as the program's automation object.
class ComObject : public IDispatch {
 public:
  // Takes over one reference.
  explicit ComObject(void* object) : object_(object) {}
  ~ComObject() override { AutomationRelease(object_); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  ComObject(ComObject&&) = delete;
  ComObject& operator=(ComObject&&) = delete;

  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override {
    return AutomationIdOf(object_, forms::Utf16FromUtf8(name), id);
  }
  HRESULT Invoke(DISPID id, WORD flags, const VARIANT* argument, VARIANT* result) override {
    return Call(object_, id, flags, argument, result);
  }
  void* Object() const { return object_; }

  static HRESULT Call(void* object, DISPID id, WORD flags, const VARIANT* argument,
                      VARIANT* result) {
    AutomationValue in;
    if (argument != nullptr) in = ToHost(*argument);
    AutomationValue out;
    HRESULT code = AutomationInvoke(object, id, flags, argument != nullptr ? &in : nullptr,
                                    result != nullptr ? &out : nullptr);
    AutomationRelease(in.Object);
    if (result != nullptr) *result = FromHost(out);
    return code;
  }

 private:
  void* object_;
};

AutomationValue ToHost(const VARIANT& value) {
  AutomationValue out;
  switch (value.vt) {
    case VT_EMPTY:
      break;
    case VT_NULL:
      out.Type = AutomationValue::Kind::Null;
      break;
    case VT_I4:
      out.Type = AutomationValue::Kind::Number;
      out.Number = value.lVal;
      break;
    case VT_BOOL:
      out.Type = AutomationValue::Kind::Boolean;
      out.Number = value.lVal;
      break;
    case VT_BSTR:
      out.Type = AutomationValue::Kind::Text;
      out.Text = forms::Utf16FromUtf8(value.bstrVal);
      break;
    case VT_ERROR:
      out.Type = AutomationValue::Kind::Error;
      out.Number = value.scode;
      break;
    case VT_DISPATCH: {
      const auto* object = dynamic_cast<const ComObject*>(value.pdispVal.get());
      // Only the control's own objects can go back to it.
      out.Type = object != nullptr ? AutomationValue::Kind::Object : AutomationValue::Kind::Null;
      out.Object = object != nullptr ? object->Object() : nullptr;
      AutomationAddRef(out.Object);
      break;
    }
  }
  return out;
}

VARIANT FromHost(const AutomationValue& value) {
  VARIANT out;
  switch (value.Type) {
    case AutomationValue::Kind::Empty:
    case AutomationValue::Kind::Other:
      break;
    case AutomationValue::Kind::Null:
      out.vt = VT_NULL;
      break;
    case AutomationValue::Kind::Number:
      out.vt = VT_I4;
      out.lVal = value.Number;
      break;
    case AutomationValue::Kind::Boolean:
      out.vt = VT_BOOL;
      out.lVal = value.Number;
      break;
    case AutomationValue::Kind::Text:
      out.vt = VT_BSTR;
      out.bstrVal = forms::Utf8FromUtf16(value.Text);
      break;
    case AutomationValue::Kind::Error:
      out.vt = VT_ERROR;
      out.scode = value.Number;
      break;
    case AutomationValue::Kind::Object:
      out.vt = VT_DISPATCH;
      out.pdispVal = std::make_shared<ComObject>(value.Object);
      break;
  }
  return out;
}

class WebBrowserPeer : public browser::BrowserPeer {
 public:
  explicit WebBrowserPeer(forms::FormPeer& parent) {
    std::int32_t result = S_OK;
    host_ = WebBrowserHost::Create(parent, this, &result);
    if (host_ == nullptr) throw EOleSysError(result);
    host_->OnDocumentComplete = [this](void* frame, const std::u16string& url) {
      if (!OnDocumentComplete) return;
      AutomationAddRef(frame);
      DispatchPtr object = frame != nullptr ? std::make_shared<ComObject>(frame) : nullptr;
      OnDocumentComplete(object, forms::Utf8FromUtf16(url));
    };
  }

  void SetBounds(const forms::Rect& bounds) override { host_->SetBounds(bounds); }
  void SetVisible(bool visible) override { host_->SetVisible(visible); }
  void SetFont(const forms::FontSpec& /*font*/) override {}
  void SetFocus() override { host_->SetFocus(); }
  bool Focused() const override { return host_->Focused(); }

  void Navigate(const std::u16string& url, const OleVariant& flags,
                const OleVariant& targetFrameName, const OleVariant& postData,
                const OleVariant& headers) override {
    // The result is the control's to report, in its own pane.
    AutomationValue arguments[] = {ToHost(flags), ToHost(targetFrameName), ToHost(postData),
                                   ToHost(headers)};
    host_->Navigate(url, arguments[0], arguments[1], arguments[2], arguments[3]);
    for (const AutomationValue& argument : arguments) AutomationRelease(argument.Object);
  }

  // The control itself, as an automation object: Document is its property 203.
  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override {
    return AutomationIdOf(host_->Control(), forms::Utf16FromUtf8(name), id);
  }
  HRESULT Invoke(DISPID id, WORD flags, const VARIANT* argument, VARIANT* result) override {
    return ComObject::Call(host_->Control(), id, flags, argument, result);
  }

 private:
  std::unique_ptr<WebBrowserHost> host_;
};

}  // namespace
}  // namespace win32backend

std::unique_ptr<browser::BrowserPeer> browser::CreateBrowserPeer(forms::FormPeer& parent) {
  return std::make_unique<win32backend::WebBrowserPeer>(parent);
}
