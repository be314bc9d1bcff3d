// The page pane's peer on Windows: the hosted WebBrowser control, spoken to in the program's
// own automation types. Every automation object it hands out holds one reference, released
// with the last Variant that holds it.
#include <memory>
#include <string>

#include "backends/win32/Automation.h"
#include "backends/win32/WebBrowserHost.h"
#include "browser/BrowserPeer.h"
#include "forms/Utf8.h"

namespace win32backend {
namespace {

class WebBrowserPeer : public browser::BrowserPeer {
 public:
  explicit WebBrowserPeer(forms::FormPeer& parent) : host_(WebBrowserHost::Create(parent, this)) {
    host_->OnDocumentComplete = [this](::IDispatch* frame, const std::u16string& url) {
      if (OnDocumentComplete) OnDocumentComplete(ProgramObject(frame), forms::Utf8FromUtf16(url));
    };
  }

  void SetBounds(const forms::Rect& bounds) override { host_->SetBounds(bounds); }
  void SetVisible(bool visible) override { host_->SetVisible(visible); }
  void SetFont(const forms::FontSpec& /*font*/) override {}
  // The control names its own document to MSAA.
  void SetAccessibleText(const std::string& /*name*/, const std::string& /*description*/) override {
  }
  void SetFocus() override { host_->SetFocus(); }
  bool Focused() const override { return host_->Focused(); }

  void Navigate(const std::u16string& url, const ole::OleVariant& flags,
                const ole::OleVariant& targetFrameName, const ole::OleVariant& postData,
                const ole::OleVariant& headers) override {
    // A control that could not be made fails the lookup, as it would have failed the form.
    if (HRESULT started = host_->Start(); FAILED(started)) throw ole::EOleSysError(started);
    // Otherwise the result is the control's to report, in its own pane.
    host_->Navigate(url, flags, targetFrameName, postData, headers);
  }

  // The control itself, as an automation object: Document is its property 203.
  ole::HRESULT GetIDsOfNames(const std::string& name, ole::DISPID* id) override {
    if (HRESULT started = host_->Start(); FAILED(started)) return started;
    return IdOfName(host_->Control(), name, id);
  }
  ole::HRESULT Invoke(ole::DISPID id, ole::WORD flags, const ole::VARIANT* argument,
                      ole::VARIANT* result) override {
    if (HRESULT started = host_->Start(); FAILED(started)) return started;
    return Call(host_->Control(), id, flags, argument, result);
  }

 private:
  std::unique_ptr<WebBrowserHost> host_;
};

}  // namespace
}  // namespace win32backend

std::unique_ptr<browser::BrowserPeer> browser::CreateBrowserPeer(forms::FormPeer& parent) {
  return std::make_unique<win32backend::WebBrowserPeer>(parent);
}
