// TCppWebBrowser: the page pane. Navigation, the shown document as an automation object,
// and the document-complete event, raised through the application one event at a time.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "browser/BrowserPeer.h"
#include "browser/Ole.h"
#include "forms/Components.h"

// The automation names the program's handlers are written with. The Windows backend never
// includes this header: there the system's IDispatch would make the name ambiguous.
using ole::IDispatch;
using ole::Variant;
using ole::WideString;

using TWebBrowserDocumentComplete =
    std::function<void(TObject* Sender, IDispatch* pDisp, const Variant& URL)>;

class TCppWebBrowser : public TControl {
 public:
  static constexpr std::string_view ClassName = "TCppWebBrowser";
  explicit TCppWebBrowser(TComponent* Owner);

  bool SetEvent(const std::string& key, const std::any& handler) override;
  forms::ControlPeer& Peer() override { return *peer_; }

  void Navigate(const WideString& URL, const ole::OleVariant& Flags = ole::MissingParam(),
                const ole::OleVariant& TargetFrameName = ole::MissingParam(),
                const ole::OleVariant& PostData = ole::MissingParam(),
                const ole::OleVariant& Headers = ole::MissingParam());

  // The top-level document now shown, or an empty variant; a failing read raises the OLE
  // failure.
  Variant GetDocument() const;
  struct DocumentProperty {
    const TCppWebBrowser* Browser;
    operator Variant() const { return Browser->GetDocument(); }  // NOLINT
  };
  const DocumentProperty Document{this};

  TWebBrowserDocumentComplete OnDocumentComplete;

 private:
  std::unique_ptr<browser::BrowserPeer> peer_;
};
