// The WebBrowser control in plain COM: a client site with its in-place site and frame, a
// host UI handler that keeps the control's menus and windows out of the small pane, and a
// DWebBrowserEvents2 sink that reports finished documents and refuses what the pane must not do.
#include "backends/win32/WebBrowserHost.h"

#include <algorithm>
#include <string>

#include "backends/common/NavigationPolicy.h"
#include "backends/win32/Automation.h"
#include "backends/win32/Backend.h"
#include "backends/win32/ComPtr.h"
#include "forms/Utf8.h"

namespace win32backend {
namespace {

// {8856F961-340A-11D0-A96B-00C04FD705A2}
constexpr CLSID kWebBrowser = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
// {34A715A0-6587-11D0-924A-0020AFC7AC4D}
constexpr IID kWebBrowserEvents2 = {
    0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
constexpr wchar_t kPaneClass[] = L"VellumiPagePane";
// A window the page asks for while the user clicks opens in the pane instead.
constexpr DWORD kUserInitiated = 0x2;
constexpr UINT kNavigateLater = WM_APP + 20;
constexpr UINT kStartControl = WM_APP + 21;

std::u16string AsText(const wchar_t* text, std::size_t length) { return {text, text + length}; }

std::u16string TextOf(const VARIANT& value) {
  if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal != nullptr) {
    return TextOf(*value.pvarVal);
  }
  if (value.vt == VT_BSTR && value.bstrVal != nullptr) {
    return AsText(value.bstrVal, SysStringLen(value.bstrVal));
  }
  if (value.vt == (VT_BYREF | VT_BSTR) && value.pbstrVal != nullptr && *value.pbstrVal != nullptr) {
    return AsText(*value.pbstrVal, SysStringLen(*value.pbstrVal));
  }
  return {};
}

void Cancel(const VARIANT& value) {
  if (value.vt == (VT_BYREF | VT_BOOL) && value.pboolVal != nullptr) *value.pboolVal = VARIANT_TRUE;
}

bool Allowed(const std::u16string& url) {
  return backends::NavigationAllowed(forms::Utf8FromUtf16(url),
                                     backends::PageEngine::WebBrowserControl);
}

class Host;

// The control's events; holds no reference to the host, which outlives the connection.
class Events final : public ComObject<Events, DWebBrowserEvents2> {
 public:
  explicit Events(Host& host) : host_(host) {}

  // What QueryInterface gives (ComObject).
  void* Find(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kWebBrowserEvents2) {
      return static_cast<DWebBrowserEvents2*>(this);
    }
    return nullptr;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override;

 private:
  Host& host_;
};

// The control's container: one object for the client site, the in-place site and frame, and
// the host UI handler.
class Site final
    : public ComObject<Site, IOleClientSite, IOleInPlaceSite, IOleInPlaceFrame, IDocHostUIHandler> {
 public:
  explicit Site(HWND window) : window_(window) {}

  // What QueryInterface gives (ComObject).
  void* Find(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) return static_cast<IOleClientSite*>(this);
    if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
      return static_cast<IOleInPlaceSite*>(this);
    }
    if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) {
      return static_cast<IOleInPlaceFrame*>(this);
    }
    if (iid == __uuidof(IDocHostUIHandler)) return static_cast<IDocHostUIHandler*>(this);
    return nullptr;
  }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
    *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, for the in-place site and the frame alike
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    *window = window_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                             LPRECT position, LPRECT clip,
                                             LPOLEINPLACEFRAMEINFO info) override {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *doc = nullptr;
    GetClientRect(window_, position);
    GetClientRect(window_, clip);
    info->fMDIApp = FALSE;
    info->hwndFrame = GetAncestor(window_, GA_ROOT);
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow and IOleInPlaceFrame: the pane has no toolbars or menus to share.
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override {
    return INPLACE_E_NOTOOLSPACE;
  }
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EnableModeless(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDocHostUIHandler
  HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    // No menu: its entries open windows, save files and show the source.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override {
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_DPI_AWARE;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                   IOleInPlaceFrame*, IOleInPlaceUIWindow*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, WINBOOL) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID*, DWORD) override {
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    *key = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** target) override {
    *target = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** external) override {
    // The page gets nothing of the program's through window.external.
    *external = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** out) override {
    *out = nullptr;
    return S_FALSE;
  }

 private:
  HWND window_;
};

// The pane's child window of the form, which the control lives in.
class PaneWindow {
 public:
  PaneWindow(forms::FormPeer& form, const forms::ControlPeer* peer, WNDPROC procedure)
      : form_(form), peer_(peer) {
    RegisterWindowClass(kPaneClass, procedure);
    window_ = CreateWindowExW(0, kPaneClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0,
                              0, ClientWindow(form), nullptr, GetModuleHandleW(nullptr), nullptr);
    AdoptControl(form_, peer_, window_);
  }
  ~PaneWindow() {
    ForgetControl(form_, peer_);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  PaneWindow(const PaneWindow&) = delete;
  PaneWindow& operator=(const PaneWindow&) = delete;
  PaneWindow(PaneWindow&&) = delete;
  PaneWindow& operator=(PaneWindow&&) = delete;

  HWND get() const { return window_; }

 private:
  forms::FormPeer& form_;
  const forms::ControlPeer* peer_;
  HWND window_ = nullptr;
};

class Host final : public WebBrowserHost {
 public:
  Host(forms::FormPeer& form, const forms::ControlPeer* peer)
      : form_(form), pane_(form, peer, Proc) {
    SetWindowLongPtrW(Window(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  // The control is closed here; the references to it go with the members, before the window
  // it lives in.
  ~Host() override {
    SetMessageFilter(this, {});
    if (point_) point_->Unadvise(cookie_);
    if (browser_) browser_->Stop();
    if (inPlace_) inPlace_->InPlaceDeactivate();
    if (object_) {
      object_->Close(OLECLOSE_NOSAVE);
      object_->SetClientSite(nullptr);
    }
  }

  HRESULT Start() override {
    if (!started_) {
      started_ = true;
      startResult_ = Make();
    }
    return startResult_;
  }

  void SetBounds(const forms::Rect& b) override {
    MoveWindow(Window(), Scale(b.Left), Scale(b.Top), Scale(b.Width), Scale(b.Height), TRUE);
  }
  void SetVisible(bool visible) override { ShowWindow(Window(), visible ? SW_SHOWNA : SW_HIDE); }
  void SetFocus() override { FocusControl(form_, Window()); }
  bool Focused() const override {
    HWND focus = GetFocus();
    return focus != nullptr && (focus == Window() || IsChild(Window(), focus));
  }

  HRESULT Navigate(const std::u16string& url, const ole::OleVariant& flags,
                   const ole::OleVariant& targetFrameName, const ole::OleVariant& postData,
                   const ole::OleVariant& headers) override {
    if (HRESULT started = Start(); FAILED(started)) return started;
    SystemVariant arguments[] = {ToSystem(flags), ToSystem(targetFrameName), ToSystem(postData),
                                 ToSystem(headers)};
    Bstr address(url);
    return browser_->Navigate(address.get(), arguments[0].get(), arguments[1].get(),
                              arguments[2].get(), arguments[3].get());
  }

  IDispatch* Control() const override { return browser_.get(); }

  void DocumentComplete(IDispatch* frame, const std::u16string& url) {
    if (OnDocumentComplete) OnDocumentComplete(frame, url);
  }

  // A navigation the page asked for from inside an event, made once the event is over.
  void NavigateLater(const std::u16string& url) {
    later_ = url;
    PostMessageW(Window(), kNavigateLater, 0, 0);
  }

 private:
  HWND Window() const { return pane_.get(); }

  // The control and its connections, in the pane's window.
  HRESULT Make() {
    site_ = ComPtr<Site>(new Site(Window()));
    HRESULT result = CoCreateInstance(kWebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                      object_.put_void());
    if (FAILED(result)) return result;
    result = object_->SetClientSite(site_.get());
    if (FAILED(result)) return result;
    OleSetContainedObject(object_.get(), TRUE);
    RECT area{};
    GetClientRect(Window(), &area);
    result = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_.get(), -1, Window(), &area);
    if (FAILED(result)) return result;
    result = object_->QueryInterface(IID_IWebBrowser2, browser_.put_void());
    if (FAILED(result)) return result;
    object_->QueryInterface(IID_IOleInPlaceObject, inPlace_.put_void());
    object_->QueryInterface(IID_IOleInPlaceActiveObject, active_.put_void());
    // Script errors and the like are the page's business, not boxes over the program.
    browser_->put_Silent(VARIANT_TRUE);

    ComPtr<IConnectionPointContainer> points;
    result = browser_->QueryInterface(IID_IConnectionPointContainer, points.put_void());
    if (FAILED(result)) return result;
    result = points->FindConnectionPoint(kWebBrowserEvents2, point_.put());
    if (FAILED(result)) return result;
    events_ = ComPtr<Events>(new Events(*this));
    result = point_->Advise(events_.get(), &cookie_);
    if (FAILED(result)) return result;

    SetMessageFilter(this,
                     [this](void* message) { return Translate(*static_cast<MSG*>(message)); });
    return S_OK;
  }

  // Keys meant for the page go to it first, so its own Tab, arrows and shortcuts work.
  bool Translate(MSG& message) {
    if (!active_ || message.message < WM_KEYFIRST || message.message > WM_KEYLAST) {
      return false;
    }
    if (!Focused()) return false;
    return active_->TranslateAccelerator(&message) == S_OK;
  }

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
      switch (message) {
        case WM_SIZE:
          if (self->inPlace_) {
            RECT area{};
            GetClientRect(window, &area);
            self->inPlace_->SetObjectRects(&area, &area);
          }
          return 0;
        case WM_SETFOCUS:
          if (self->object_) {
            RECT area{};
            GetClientRect(window, &area);
            self->object_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, self->site_.get(), -1, window,
                                  &area);
          }
          return 0;
        case WM_PAINT:
          // The form's first frame is out (the pane is painted with it): the control is made
          // once what is queued now has run, unless the program needed it first.
          if (!self->started_ && !self->startAsked_) {
            self->startAsked_ = true;
            PostMessageW(window, kStartControl, 0, 0);
          }
          break;
        case kStartControl:
          self->Start();  // a failure is the next call's to report
          return 0;
        case kNavigateLater: {
          const ole::OleVariant missing = ole::MissingParam();
          self->Navigate(self->later_, missing, missing, missing, missing);
          return 0;
        }
        default:
          break;
      }
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  forms::FormPeer& form_;
  PaneWindow pane_;  // first of the members that own something, so the last to go
  ComPtr<Site> site_;
  ComPtr<IOleObject> object_;
  ComPtr<IOleInPlaceObject> inPlace_;
  ComPtr<IOleInPlaceActiveObject> active_;
  ComPtr<IWebBrowser2> browser_;
  ComPtr<Events> events_;
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  std::u16string later_;
  bool started_ = false;
  bool startAsked_ = false;
  HRESULT startResult_ = S_OK;
};

HRESULT STDMETHODCALLTYPE Events::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                         VARIANT*, EXCEPINFO*, UINT*) {
  if (params == nullptr) return S_OK;
  // The arguments come last first.
  VARIANT* args = params->rgvarg;
  switch (id) {
    case DISPID_DOCUMENTCOMPLETE:
      if (params->cArgs == 2) {
        IDispatch* frame = args[1].vt == VT_DISPATCH ? args[1].pdispVal : nullptr;
        host_.DocumentComplete(frame, TextOf(args[0]));
      }
      break;
    case DISPID_BEFORENAVIGATE2:
      // (frame, URL, flags, target, post data, headers, cancel)
      if (params->cArgs == 7 && !Allowed(TextOf(args[5]))) Cancel(args[0]);
      break;
    case DISPID_NEWWINDOW3:
      // (new window, cancel, flags, referring URL, URL): no second window, ever.
      if (params->cArgs == 5) {
        Cancel(args[3]);
        std::u16string url = TextOf(args[0]);
        auto flags =
            static_cast<DWORD>(args[2].vt == VT_I4 || args[2].vt == VT_UI4 ? args[2].lVal : 0);
        if ((flags & kUserInitiated) != 0 && Allowed(url)) host_.NavigateLater(url);
      }
      break;
    case DISPID_FILEDOWNLOAD:
      // (is a document, cancel): documents are shown, files are not saved.
      if (params->cArgs == 2 && args[1].vt == VT_BOOL && args[1].boolVal == VARIANT_FALSE) {
        Cancel(args[0]);
      }
      break;
    default:
      break;
  }
  return S_OK;
}

}  // namespace

std::unique_ptr<WebBrowserHost> WebBrowserHost::Create(forms::FormPeer& form,
                                                       const forms::ControlPeer* peer) {
  return std::make_unique<Host>(form, peer);
}

}  // namespace win32backend
