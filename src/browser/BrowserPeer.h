// What TCppWebBrowser asks of a browser engine. The peer is itself the control's automation
// object: its Document is the property with dispatch id 203.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "browser/Ole.h"
#include "forms/Peers.h"

namespace browser {

class BrowserPeer : public forms::ControlPeer, public ole::IDispatch {
 public:
  // Starts loading `url` in the pane, replacing the page shown; returns at once.
  virtual void Navigate(const std::u16string& url, const ole::OleVariant& flags,
                        const ole::OleVariant& targetFrameName, const ole::OleVariant& postData,
                        const ole::OleVariant& headers) = 0;

  // Raised once for each document (or frame document) that has finished loading.
  std::function<void(const ole::DispatchPtr& frame, const std::string& url)> OnDocumentComplete;
};

// Made by the backend the program is linked with.
std::unique_ptr<BrowserPeer> CreateBrowserPeer(forms::FormPeer& parent);

}  // namespace browser
