// The WebBrowser control in plain COM: a client site with its in-place site and frame, a
// host UI handler that keeps the control's menus and windows out of the small pane, and a
// DWebBrowserEvents2 sink that reports finished documents and refuses what the pane must not do.
#include "backends/win32/WebBrowserHost.h"

#include <cwctype>
#include <optional>
#include <string>

#include "backends/common/NavigationPolicy.h"
#include "backends/win32/Backend.h"
#include "browser/SystemErrorText.h"
#include "forms/Utf8.h"

// After every header of the program's.
#include "backends/win32/Win32.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <ole2.h>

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

BSTR NewBstr(const std::u16string& text) {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                           static_cast<UINT>(text.size()));
}

void ToVariant(const AutomationValue& value, VARIANT* out) {
  VariantInit(out);
  switch (value.Type) {
    case AutomationValue::Kind::Empty:
    case AutomationValue::Kind::Other:
      break;
    case AutomationValue::Kind::Null:
      out->vt = VT_NULL;
      break;
    case AutomationValue::Kind::Number:
      out->vt = VT_I4;
      out->lVal = value.Number;
      break;
    case AutomationValue::Kind::Boolean:
      out->vt = VT_BOOL;
      out->boolVal = value.Number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case AutomationValue::Kind::Text:
      out->vt = VT_BSTR;
      out->bstrVal = NewBstr(value.Text);
      break;
    case AutomationValue::Kind::Error:
      out->vt = VT_ERROR;
      out->scode = value.Number;
      break;
    case AutomationValue::Kind::Object:
      out->vt = VT_DISPATCH;
      out->pdispVal = static_cast<IDispatch*>(value.Object);
      if (out->pdispVal != nullptr) out->pdispVal->AddRef();
      break;
  }
}

AutomationValue FromVariant(const VARIANT& value) {
  AutomationValue out;
  switch (value.vt) {
    case VT_EMPTY:
      break;
    case VT_NULL:
      out.Type = AutomationValue::Kind::Null;
      break;
    case VT_I2:
      out.Type = AutomationValue::Kind::Number;
      out.Number = value.iVal;
      break;
    case VT_I4:
    case VT_INT:
      out.Type = AutomationValue::Kind::Number;
      out.Number = value.lVal;
      break;
    case VT_BOOL:
      out.Type = AutomationValue::Kind::Boolean;
      out.Number = value.boolVal != VARIANT_FALSE ? 1 : 0;
      break;
    case VT_BSTR:
      out.Type = AutomationValue::Kind::Text;
      out.Text = TextOf(value);
      break;
    case VT_ERROR:
      out.Type = AutomationValue::Kind::Error;
      out.Number = value.scode;
      break;
    case VT_DISPATCH:
      out.Type =
          value.pdispVal != nullptr ? AutomationValue::Kind::Object : AutomationValue::Kind::Null;
      out.Object = value.pdispVal;
      if (value.pdispVal != nullptr) value.pdispVal->AddRef();
      break;
    default:
      out.Type = AutomationValue::Kind::Other;
      break;
  }
  return out;
}

class Host;

// The control's events; holds no reference to the host, which outlives the connection.
class Events final : public DWebBrowserEvents2 {
 public:
  explicit Events(Host& host) : host_(host) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kWebBrowserEvents2) {
      *object = static_cast<DWebBrowserEvents2*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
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
  ULONG references_ = 1;
};

// The control's container: one object for the client site, the in-place site and frame, and
// the host UI handler.
class Site final : public IOleClientSite,
                   public IOleInPlaceSite,
                   public IOleInPlaceFrame,
                   public IDocHostUIHandler {
 public:
  explicit Site(HWND window) : window_(window) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
      *object = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
      *object = static_cast<IOleInPlaceSite*>(this);
    } else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) {
      *object = static_cast<IOleInPlaceFrame*>(this);
    } else if (iid == __uuidof(IDocHostUIHandler)) {
      *object = static_cast<IDocHostUIHandler*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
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
  ULONG references_ = 1;
};

class Host final : public WebBrowserHost {
 public:
  Host(forms::FormPeer& form, const forms::ControlPeer* peer) : form_(form), peer_(peer) {
    RegisterWindowClass(kPaneClass, Proc);
    window_ = CreateWindowExW(0, kPaneClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0,
                              0, ClientWindow(form), nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    AdoptControl(form_, peer_, window_);
  }

  ~Host() override {
    SetMessageFilter(this, {});
    if (point_ != nullptr) {
      point_->Unadvise(cookie_);
      point_->Release();
    }
    if (events_ != nullptr) events_->Release();
    if (browser_ != nullptr) {
      browser_->Stop();
      browser_->Release();
    }
    if (active_ != nullptr) active_->Release();
    if (inPlace_ != nullptr) {
      inPlace_->InPlaceDeactivate();
      inPlace_->Release();
    }
    if (object_ != nullptr) {
      object_->Close(OLECLOSE_NOSAVE);
      object_->SetClientSite(nullptr);
      object_->Release();
    }
    if (site_ != nullptr) site_->Release();
    ForgetControl(form_, peer_);
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }

  HRESULT Start() {
    site_ = new Site(window_);
    HRESULT result = CoCreateInstance(kWebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                      reinterpret_cast<void**>(&object_));
    if (FAILED(result)) return result;
    result = object_->SetClientSite(site_);
    if (FAILED(result)) return result;
    OleSetContainedObject(object_, TRUE);
    RECT area{};
    GetClientRect(window_, &area);
    result = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, -1, window_, &area);
    if (FAILED(result)) return result;
    result = object_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_));
    if (FAILED(result)) return result;
    object_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace_));
    object_->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active_));
    // Script errors and the like are the page's business, not boxes over the program.
    browser_->put_Silent(VARIANT_TRUE);

    IConnectionPointContainer* points = nullptr;
    result =
        browser_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points));
    if (FAILED(result)) return result;
    result = points->FindConnectionPoint(kWebBrowserEvents2, &point_);
    points->Release();
    if (FAILED(result)) return result;
    events_ = new Events(*this);
    result = point_->Advise(events_, &cookie_);
    if (FAILED(result)) return result;

    SetMessageFilter(this,
                     [this](void* message) { return Translate(*static_cast<MSG*>(message)); });
    return S_OK;
  }

  void SetBounds(const forms::Rect& b) override {
    MoveWindow(window_, Scale(b.Left), Scale(b.Top), Scale(b.Width), Scale(b.Height), TRUE);
  }
  void SetVisible(bool visible) override { ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE); }
  void SetFocus() override { FocusControl(form_, window_); }
  bool Focused() const override {
    HWND focus = GetFocus();
    return focus != nullptr && (focus == window_ || IsChild(window_, focus));
  }

  std::int32_t Navigate(const std::u16string& url, const AutomationValue& flags,
                        const AutomationValue& targetFrameName, const AutomationValue& postData,
                        const AutomationValue& headers) override {
    VARIANT arguments[4];
    ToVariant(flags, &arguments[0]);
    ToVariant(targetFrameName, &arguments[1]);
    ToVariant(postData, &arguments[2]);
    ToVariant(headers, &arguments[3]);
    BSTR address = NewBstr(url);
    HRESULT result =
        browser_->Navigate(address, &arguments[0], &arguments[1], &arguments[2], &arguments[3]);
    SysFreeString(address);
    for (VARIANT& argument : arguments) VariantClear(&argument);
    return result;
  }

  void* Control() const override { return static_cast<IDispatch*>(browser_); }

  void DocumentComplete(IDispatch* frame, const std::u16string& url) {
    if (OnDocumentComplete) OnDocumentComplete(frame, url);
  }

  // A navigation the page asked for from inside an event, made once the event is over.
  void NavigateLater(const std::u16string& url) {
    later_ = url;
    PostMessageW(window_, kNavigateLater, 0, 0);
  }

 private:
  // Keys meant for the page go to it first, so its own Tab, arrows and shortcuts work.
  bool Translate(MSG& message) {
    if (active_ == nullptr || message.message < WM_KEYFIRST || message.message > WM_KEYLAST) {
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
          if (self->inPlace_ != nullptr) {
            RECT area{};
            GetClientRect(window, &area);
            self->inPlace_->SetObjectRects(&area, &area);
          }
          return 0;
        case WM_SETFOCUS:
          if (self->object_ != nullptr) {
            RECT area{};
            GetClientRect(window, &area);
            self->object_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, self->site_, -1, window, &area);
          }
          return 0;
        case kNavigateLater: {
          AutomationValue missing;
          missing.Type = AutomationValue::Kind::Error;
          missing.Number = DISP_E_PARAMNOTFOUND;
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
  const forms::ControlPeer* peer_;
  HWND window_ = nullptr;
  Site* site_ = nullptr;
  IOleObject* object_ = nullptr;
  IOleInPlaceObject* inPlace_ = nullptr;
  IOleInPlaceActiveObject* active_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
  IConnectionPoint* point_ = nullptr;
  DWORD cookie_ = 0;
  Events* events_ = nullptr;
  std::u16string later_;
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
                                                       const forms::ControlPeer* peer,
                                                       std::int32_t* result) {
  auto host = std::make_unique<Host>(form, peer);
  *result = host->Start();
  if (FAILED(*result)) return nullptr;
  return host;
}

std::int32_t AutomationIdOf(void* object, const std::u16string& name, std::int32_t* id) {
  std::u16string copy = name;
  auto* text = reinterpret_cast<LPOLESTR>(copy.data());
  DISPID dispid = DISPID_UNKNOWN;
  HRESULT result = static_cast<IDispatch*>(object)->GetIDsOfNames(IID_NULL, &text, 1,
                                                                  LOCALE_USER_DEFAULT, &dispid);
  *id = dispid;
  return result;
}

std::int32_t AutomationInvoke(void* object, std::int32_t id, std::uint16_t flags,
                              const AutomationValue* argument, AutomationValue* result) {
  VARIANT value;
  VariantInit(&value);
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{nullptr, nullptr, 0, 0};
  if (argument != nullptr) {
    ToVariant(*argument, &value);
    params.rgvarg = &value;
    params.cArgs = 1;
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
    }
  }
  VARIANT answer;
  VariantInit(&answer);
  EXCEPINFO exception{};
  UINT badArgument = 0;
  HRESULT code = static_cast<IDispatch*>(object)->Invoke(
      id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result != nullptr ? &answer : nullptr,
      &exception, &badArgument);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  if (result != nullptr) *result = FromVariant(answer);
  VariantClear(&answer);
  VariantClear(&value);
  return code;
}

void AutomationAddRef(void* object) {
  if (object != nullptr) static_cast<IDispatch*>(object)->AddRef();
}

void AutomationRelease(void* object) {
  if (object != nullptr) static_cast<IDispatch*>(object)->Release();
}

}  // namespace win32backend

std::optional<std::string> browser::SystemErrorText(std::int32_t code) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return std::nullopt;
  std::wstring message(text, length);
  LocalFree(text);
  // The system's texts end in a line break.
  while (!message.empty() && std::iswspace(message.back()) != 0) message.pop_back();
  if (message.empty()) return std::nullopt;
  return win32backend::Narrow(message);
}
