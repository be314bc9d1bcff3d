#include "app/Unit1.h"

#include <string_view>

#include "app/SearchTerm.h"
#include "forms/Application.h"
#include "winapi/winapi.h"

TTranslate_Dorvan* Translate_Dorvan = nullptr;

const std::string SearchUrlPrefix = VELLUMI_SEARCH_URL_PREFIX;
std::string LookupUrl;
int HotkeyLatch = 0;
int EditChanged = 0;

const forms::PublishedTable TTranslate_Dorvan::Published = {
    "TTranslate_Dorvan",
    "Unit1.dfm",
    {
        PUBLISHED_FIELD(TTranslate_Dorvan, Edit1),
        PUBLISHED_FIELD(TTranslate_Dorvan, Timer1),
        PUBLISHED_FIELD(TTranslate_Dorvan, Button1),
        PUBLISHED_FIELD(TTranslate_Dorvan, TrayIcon1),
        PUBLISHED_FIELD(TTranslate_Dorvan, Button2),
        PUBLISHED_FIELD(TTranslate_Dorvan, CheckBox1),
        PUBLISHED_FIELD(TTranslate_Dorvan, Label1),
        PUBLISHED_FIELD(TTranslate_Dorvan, CppWebBrowser1),
    },
    {
        PUBLISHED_METHOD(TTranslate_Dorvan, Timer1Timer),
        PUBLISHED_METHOD(TTranslate_Dorvan, Button1Click),
        PUBLISHED_METHOD(TTranslate_Dorvan, Button2Click),
        PUBLISHED_METHOD(TTranslate_Dorvan, CppWebBrowser1DocumentComplete),
        PUBLISHED_METHOD(TTranslate_Dorvan, Edit1Change),
    },
};

namespace {

bool KeyDown(int key) { return GetKeyState(key) < 0; }

// Whether the open clipboard's format `name` holds `value` (at its start: a block may be
// rounded up).
bool FormatHolds(const char* name, std::string_view value) {
  HANDLE Data = GetClipboardData(RegisterClipboardFormatA(name));
  const auto* Bytes = static_cast<const char*>(GlobalLock(Data));
  bool holds = Bytes != nullptr && GlobalSize(Data) >= value.size() &&
               std::string_view(Bytes, value.size()) == value;
  GlobalUnlock(Data);
  return holds;
}

// Password managers mark what they copy so that clipboard tools leave it alone: such a copy
// is never shown, nor sent to the dictionary's site.
bool CopyMarkedSecret() {
  for (const char* name :
       {"ExcludeClipboardContentFromMonitorProcessing", "Clipboard Viewer Ignore"}) {
    if (IsClipboardFormatAvailable(RegisterClipboardFormatA(name))) return true;
  }
  // A DWORD 0 in these keeps a copy out of the history and the cloud.
  for (const char* name : {"CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"}) {
    if (FormatHolds(name, std::string_view("\0\0\0\0", 4))) return true;
  }
  return FormatHolds("x-kde-passwordManagerHint", "secret");
}

}  // namespace

// The clipboard lookup: the text just copied, shown, searched for, and the window back.
void TTranslate_Dorvan::Button1Click(TObject* /*Sender*/) {
  OpenClipboard(nullptr);
  HANDLE Data = GetClipboardData(CF_TEXT);
  // Without text there is nothing to keep secret, and an owner that did not answer would be
  // asked again for each marker.
  if (Data != nullptr && CopyMarkedSecret()) {
    CloseClipboard();
    return;
  }
  const auto* Text = static_cast<const char*>(GlobalLock(Data));
  Edit1->Text = std::string(Text != nullptr ? Text : "");
  LookupUrl = SearchUrlPrefix + EncodeSearchTerm(Edit1->Text);
  GlobalUnlock(Data);
  CloseClipboard();
  CppWebBrowser1->Navigate(WideString(LookupUrl));
  ShowWindow(Application->Handle, SW_RESTORE);
}

// The typed lookup: whatever the edit box holds.
void TTranslate_Dorvan::Button2Click(TObject* /*Sender*/) {
  LookupUrl = SearchUrlPrefix + EncodeSearchTerm(Edit1->Text);
  CppWebBrowser1->Navigate(WideString(LookupUrl));
}

void TTranslate_Dorvan::Timer1Timer(TObject* /*Sender*/) {
  if (HotkeyLatch == 0 && CheckBox1->Checked && KeyDown(VK_CONTROL) && KeyDown('C')) {
    Button1->Click();
    HotkeyLatch = 1;
  }
  if (HotkeyLatch == 1 && !KeyDown(VK_CONTROL) && !KeyDown(VK_SHIFT) && !KeyDown(VK_MENU)) {
    HotkeyLatch = 0;
  }
  if (EditChanged == 1 && KeyDown(VK_RETURN)) {
    Button2->Click();
    EditChanged = 0;
  }
}

void TTranslate_Dorvan::Edit1Change(TObject* /*Sender*/) { EditChanged = 1; }

// Shows the answer, 315 px down the page, and readies the edit box for the next word.
void TTranslate_Dorvan::CppWebBrowser1DocumentComplete(TObject* /*Sender*/, IDispatch* /*pDisp*/,
                                                       const Variant& /*URL*/) {
  Variant Document = CppWebBrowser1->Document;
  if (Document.IsObject()) {
    Variant Body = Document.OlePropertyGet("body");
    if (Body.IsObject()) Body.OlePropertyPut("scrollTop", "315");
    // A page with a doctype scrolls through its root element, not its body.
    Variant Root = Document.OlePropertyGet("documentElement");
    if (Root.IsObject()) Root.OlePropertyPut("scrollTop", "315");
  }
  Translate_Dorvan->Edit1->SetFocus();
}
