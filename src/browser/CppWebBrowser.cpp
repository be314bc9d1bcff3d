/*
 * Passes the pane's calls on to the engine peer made in the constructor, and brings the peer's
 * document-complete signal back to the program's handler through the application's dispatch.
 */
#include "browser/CppWebBrowser.h"

#include "forms/Application.h"
#include "forms/Form.h"

TCppWebBrowser::TCppWebBrowser(TComponent* Owner)
    : TControl(Owner), peer_(browser::CreateBrowserPeer(ParentForm().Peer())) {
  peer_->OnDocumentComplete = [this](const ole::DispatchPtr& frame, const std::string& url) {
    // The copied `frame` pointer keeps the object alive until the call runs; the handler is read
    // only then, so one replaced meanwhile takes effect.
    Application->Dispatch([this, frame, url] {
      if (OnDocumentComplete) OnDocumentComplete(this, frame.get(), Variant(url));
    });
  };
}

bool TCppWebBrowser::SetEvent(const std::string& key, const std::any& handler) {
  if (key != "OnDocumentComplete") return false;
  // The cast matches the exact type: a bare lambda in `handler` is refused, and the old handler
  // stays.
  const auto* bound = std::any_cast<TWebBrowserDocumentComplete>(&handler);
  if (bound == nullptr) return false;
  OnDocumentComplete = *bound;
  return true;
}

void TCppWebBrowser::Navigate(const WideString& URL, const ole::OleVariant& Flags,
                              const ole::OleVariant& TargetFrameName,
                              const ole::OleVariant& PostData, const ole::OleVariant& Headers) {
  peer_->Navigate(URL.Text(), Flags, TargetFrameName, PostData, Headers);
}

Variant TCppWebBrowser::GetDocument() const {
  ole::VARIANT document;
  ole::OleCheck(peer_->Invoke(ole::kDocumentId, ole::kPropertyGet, nullptr, &document));
  return Variant(std::move(document));
}
