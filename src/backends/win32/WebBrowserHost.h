// The system's WebBrowser control, hosted over COM in a child window of the form. Kept free of
// <windows.h> and of the program's own automation types: the adapter that makes it the page
// pane's peer speaks both, through the plain values here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "forms/Peers.h"

namespace win32backend {

// An automation value crossing between the two worlds. `Object` is an IDispatch the holder
// owns one reference to.
struct AutomationValue {
  enum class Kind { Empty, Null, Number, Text, Object, Error, Boolean, Other };
  Kind Type = Kind::Empty;
  std::int32_t Number = 0;
  std::u16string Text;
  void* Object = nullptr;
};

// Automation on an IDispatch the host handed out.
std::int32_t AutomationIdOf(void* object, const std::u16string& name, std::int32_t* id);
std::int32_t AutomationInvoke(void* object, std::int32_t id, std::uint16_t flags,
                              const AutomationValue* argument, AutomationValue* result);
void AutomationAddRef(void* object);
void AutomationRelease(void* object);

class WebBrowserHost {
 public:
  // Creates the control in a child window of `form`, there as the control `peer`; a failure
  // leaves `*result` failing and returns nothing.
  static std::unique_ptr<WebBrowserHost> Create(forms::FormPeer& form,
                                                const forms::ControlPeer* peer,
                                                std::int32_t* result);

  WebBrowserHost() = default;
  WebBrowserHost(const WebBrowserHost&) = delete;
  WebBrowserHost& operator=(const WebBrowserHost&) = delete;
  WebBrowserHost(WebBrowserHost&&) = delete;
  WebBrowserHost& operator=(WebBrowserHost&&) = delete;
  virtual ~WebBrowserHost() = default;

  virtual void SetBounds(const forms::Rect& bounds) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetFocus() = 0;
  virtual bool Focused() const = 0;

  // IWebBrowser2::Navigate; the four optional arguments as given.
  virtual std::int32_t Navigate(const std::u16string& url, const AutomationValue& flags,
                                const AutomationValue& targetFrameName,
                                const AutomationValue& postData,
                                const AutomationValue& headers) = 0;
  // The control's own IDispatch (not a new reference).
  virtual void* Control() const = 0;

  // Each DocumentComplete: the frame's IDispatch (not a new reference) and its address.
  std::function<void(void* frame, const std::u16string& url)> OnDocumentComplete;
};

}  // namespace win32backend
