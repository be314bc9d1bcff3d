// The system's WebBrowser control, hosted over COM in a child window of the form.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "backends/win32/Win32.h"
#include "browser/Ole.h"
#include "forms/Peers.h"

namespace win32backend {

class WebBrowserHost {
 public:
  // The pane's child window of `form`, there as the control `peer`, at once; the control itself
  // once the form has first been painted, or at the first Start before that.
  static std::unique_ptr<WebBrowserHost> Create(forms::FormPeer& form,
                                                const forms::ControlPeer* peer);

  WebBrowserHost() = default;
  WebBrowserHost(const WebBrowserHost&) = delete;
  WebBrowserHost& operator=(const WebBrowserHost&) = delete;
  WebBrowserHost(WebBrowserHost&&) = delete;
  WebBrowserHost& operator=(WebBrowserHost&&) = delete;
  virtual ~WebBrowserHost() = default;

  // Makes the control, the first time; the result of that making, every time.
  virtual HRESULT Start() = 0;

  virtual void SetBounds(const forms::Rect& bounds) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetFocus() = 0;
  virtual bool Focused() const = 0;

  // IWebBrowser2::Navigate; the four optional arguments as given.
  virtual HRESULT Navigate(const std::u16string& url, const ole::OleVariant& flags,
                           const ole::OleVariant& targetFrameName, const ole::OleVariant& postData,
                           const ole::OleVariant& headers) = 0;
  // The control's own IDispatch (not a new reference), once it has started.
  virtual IDispatch* Control() const = 0;

  // Each DocumentComplete: the frame's IDispatch (not a new reference) and its address.
  std::function<void(IDispatch* frame, const std::u16string& url)> OnDocumentComplete;
};

}  // namespace win32backend
