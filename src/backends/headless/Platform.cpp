// The headless backend's peers: the platform, the form, its controls, the timers, the tray and
// the page pane, each recording on the platform's desktop what the program asks and answering
// as the test scripted.
#include "backends/headless/HeadlessDesktop.h"

#include <algorithm>

#include "backends/common/KeyChange.h"
#include "backends/common/KeyTaps.h"
#include "forms/Utf8.h"

namespace headless {

using namespace ole;

namespace {

template <class T>
void Forget(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// One object of the fake page ("document", "body", "documentElement").
class PageObject : public IDispatch {
 public:
  PageObject(Desktop& desktop, std::string path) : desktop_(desktop), path_(std::move(path)) {
    ++desktop_.LiveObjects;
  }
  ~PageObject() override { --desktop_.LiveObjects; }
  PageObject(const PageObject&) = delete;
  PageObject& operator=(const PageObject&) = delete;
  PageObject(PageObject&&) = delete;
  PageObject& operator=(PageObject&&) = delete;

  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override {
    std::optional<FakePage>& current = desktop_.Page;
    if (!current) return kFail;  // the page went while the program held its object
    FakePage& page = *current;
    if (auto f = page.FailName.find(name); f != page.FailName.end()) return f->second;
    const std::vector<std::string>& known = path_ == "document" ? documentNames_ : elementNames_;
    auto it = std::find(known.begin(), known.end(), name);
    if (it == known.end()) return kUnknownName;
    *id = static_cast<DISPID>(it - known.begin()) + 1;
    names_[*id] = name;
    return kOk;
  }

  HRESULT Invoke(DISPID id, WORD flags, const VARIANT* argument, VARIANT* result) override {
    std::optional<FakePage>& current = desktop_.Page;
    if (!current) return kFail;  // the page went while the program held its object
    FakePage& page = *current;
    const std::string& name = names_.at(id);
    if (auto f = page.FailInvoke.find(name); f != page.FailInvoke.end()) return f->second;
    if (flags == kPropertyPut) {
      page.Puts[path_ + "." + name] = *argument;
      return kOk;
    }
    bool present =
        (name == "body" && page.HasBody) || (name == "documentElement" && page.HasDocumentElement);
    if (present) {
      result->vt = VT_DISPATCH;
      result->pdispVal = std::make_shared<PageObject>(desktop_, name);
    } else {
      result->vt = VT_NULL;
    }
    return kOk;
  }

 private:
  Desktop& desktop_;
  std::string path_;
  std::map<DISPID, std::string> names_;
  const std::vector<std::string> documentNames_ = {"body", "documentElement"};
  const std::vector<std::string> elementNames_ = {"scrollTop"};
};

class HeadlessPlatform : public forms::Platform {
 public:
  void Initialize() override { desktop_->Calls.emplace_back("Initialize"); }
  void SetTitle(const std::string& title) override { desktop_->Calls.push_back("Title=" + title); }
  int ShowMessageBox(forms::FormPeer* owner, const std::string& text, const std::string& caption,
                     unsigned flags) override {
    desktop_->Calls.push_back("MessageBox(" + text + ")");
    desktop_->Boxes.push_back({text, caption, flags, owner});
    return IDOK;
  }
  std::unique_ptr<forms::FormPeer> CreateFormPeer() override {
    desktop_->Calls.emplace_back("CreateForm");
    return std::make_unique<Form>(*desktop_);
  }
  std::unique_ptr<forms::LabelPeer> CreateLabel(forms::FormPeer& /*parent*/) override {
    return std::make_unique<Label>(*desktop_);
  }
  std::unique_ptr<forms::EditPeer> CreateEdit(forms::FormPeer& /*parent*/) override {
    return std::make_unique<Edit>(*desktop_);
  }
  std::unique_ptr<forms::ButtonPeer> CreateButton(forms::FormPeer& /*parent*/) override {
    return std::make_unique<Button>(*desktop_);
  }
  std::unique_ptr<forms::CheckBoxPeer> CreateCheckBox(forms::FormPeer& /*parent*/) override {
    return std::make_unique<CheckBox>(*desktop_);
  }
  std::unique_ptr<forms::TimerPeer> CreateTimer() override {
    return std::make_unique<Timer>(*desktop_);
  }
  std::unique_ptr<forms::TrayPeer> CreateTray(forms::FormPeer& /*owner*/) override {
    return std::make_unique<Tray>(*desktop_);
  }
  void RunLoop() override {
    desktop_->Calls.emplace_back("Run");
    desktop_->Quit = false;
    if (desktop_->WhileRunning) desktop_->WhileRunning();
  }
  void QuitLoop() override {
    desktop_->Calls.emplace_back("Quit");
    desktop_->Quit = true;
  }

  Desktop& Current() { return *desktop_; }
  Desktop& New() {
    OnQuitRequest = nullptr;
    desktop_ = std::make_unique<Desktop>();
    return *desktop_;
  }

 private:
  std::unique_ptr<Desktop> desktop_ = std::make_unique<Desktop>();
};

HeadlessPlatform& ThePlatform() {
  static HeadlessPlatform platform;
  return platform;
}

}  // namespace

Desktop& CurrentDesktop() { return ThePlatform().Current(); }

Desktop& NewDesktop() { return ThePlatform().New(); }

void Desktop::Tick() {
  std::vector<Timer*> running = Timers.All();
  for (Timer* timer : running) {
    if (timer->Running) timer->OnTick();
  }
}

void Desktop::Press(int key) {
  if (!KeysDown.insert(key).second) return;  // a repeat
  if (KeyChangesSeen && backends::SampledKey(key)) RaiseKeyChange();
}

void Desktop::Lift(int key) {
  if (KeysDown.erase(key) == 0) return;
  if (key == VK_CONTROL || key == VK_SHIFT || key == VK_MENU) Tapped.insert(key);
  if (KeyChangesSeen && backends::SampledKey(key)) RaiseKeyChange();
}

void Desktop::RaiseKeyChange() { Timers.RaiseKeyChange(); }

bool Desktop::KeysAtRest() const {
  auto sampled = [](const std::set<int>& keys) {
    return std::any_of(keys.begin(), keys.end(), backends::SampledKey);
  };
  return KeyChangesSeen && !sampled(KeysDown) && !sampled(Tapped);
}

void Desktop::TrayPress(int button) {
  for (Tray* tray : Trays) tray->Clicks.Pressed(button, tray->OnMouse);
}

void Desktop::TrayDoublePress(int button) {
  for (Tray* tray : Trays) tray->Clicks.DoublePressed(button, tray->OnMouse);
}

void Desktop::TrayRelease(int button) {
  for (Tray* tray : Trays) tray->Clicks.Released(button, tray->OnMouse);
}

void Desktop::TrayClick(int button) {
  TrayPress(button);
  TrayRelease(button);
}

void Desktop::TrayDoubleClick(int button) {
  TrayClick(button);
  TrayPress(button);
  TrayDoublePress(button);
  TrayRelease(button);
}

void Desktop::TrayActivate() {
  for (Tray* tray : Trays) tray->Clicks.Activated(tray->OnMouse);
}

void Desktop::TrayHostChanged(bool shows) {
  TrayHostShows = shows;
  for (Tray* tray : Trays) {
    if (tray->OnShownChange) tray->OnShownChange();
  }
}

Form* Desktop::MainWindow() const { return Forms.empty() ? nullptr : Forms.front(); }

WindowState Desktop::MainWindowState() const {
  return MainWindow() != nullptr ? MainWindow()->State : WindowState::Created;
}

void Desktop::Minimize() {
  Form* form = MainWindow();
  form->State = WindowState::Minimized;
  MainWindowActive = false;
  form->OnMinimized();
}

void Desktop::RequestClose() { MainWindow()->OnCloseRequest(); }

void Desktop::RequestQuit() {
  const std::function<void()>& request = forms::CurrentPlatform().OnQuitRequest;
  if (request) request();
}

void Desktop::CompleteDocument(const std::string& url) {
  Pane->OnDocumentComplete(nullptr, url.empty() && !Navigations.empty() ? Navigations.back() : url);
}

void Edit::SetText(const std::string& t) {
  Text = t.substr(0, std::min(Limit, t.size()));
  desktop_.Calls.push_back("SetText(" + Text + ")");
}

void Edit::UserTypes(const std::string& t) {
  SetText(t);
  OnUserChange();
}

Form::Form(Desktop& desktop) : desktop_(desktop) { desktop_.Forms.push_back(this); }
Form::~Form() { Forget(desktop_.Forms, this); }

void Form::Show() {
  State = WindowState::Normal;
  desktop_.MainWindowActive = true;
}

void Form::HideMinimized() { State = WindowState::Hidden; }

void Form::ShowHidden() {
  desktop_.Calls.emplace_back("ShowHidden");
  if (State == WindowState::Hidden) State = WindowState::Normal;
}

void Form::RestoreActivate() {
  State = WindowState::Normal;
  desktop_.MainWindowActive = true;
}

void Timer::Start(unsigned intervalMs, std::function<void()> onTick) {
  Interval = intervalMs;
  Running = true;
  OnTick = std::move(onTick);
}

Tray::Tray(Desktop& desktop) : desktop_(desktop) { desktop_.Trays.push_back(this); }
Tray::~Tray() { Forget(desktop_.Trays, this); }

bool Tray::Add(const std::string& hint, std::string_view /*ico*/) {
  desktop_.Calls.emplace_back("TrayAdd");
  if (!desktop_.TrayAvailable) return false;
  desktop_.TrayShown = true;
  desktop_.TrayHint = hint;
  return true;
}

bool Tray::Remove() {
  desktop_.Calls.emplace_back("TrayRemove");
  desktop_.TrayShown = false;
  return true;
}

bool Tray::Shown() { return desktop_.TrayShown && desktop_.TrayHostShows; }

Browser::Browser(Desktop& desktop) : Peer(desktop) { desktop_.Pane = this; }
Browser::~Browser() {
  if (desktop_.Pane == this) desktop_.Pane = nullptr;
}

void Browser::Navigate(const std::u16string& url, const OleVariant& flags,
                       const OleVariant& targetFrameName, const OleVariant& postData,
                       const OleVariant& headers) {
  Desktop& d = desktop_;
  auto missing = [](const OleVariant& v) {
    return v.vt == VT_ERROR && v.scode == kParameterNotFound;
  };
  d.NavigationArgumentsMissing = d.NavigationArgumentsMissing && missing(flags) &&
                                 missing(targetFrameName) && missing(postData) && missing(headers);
  d.Navigations.push_back(forms::Utf8FromUtf16(url));
  d.Calls.emplace_back("Navigate");
}

HRESULT Browser::GetIDsOfNames(const std::string& /*name*/, DISPID* /*id*/) { return kUnknownName; }

HRESULT Browser::Invoke(DISPID id, WORD flags, const VARIANT* /*argument*/, VARIANT* result) {
  Desktop& d = desktop_;
  if (id != kDocumentId || flags != kPropertyGet) return kMemberNotFound;
  if (d.DocumentReadFails) return kFail;
  if (d.Page) {
    result->vt = VT_DISPATCH;
    result->pdispVal = std::make_shared<PageObject>(d, "document");
  } else {
    result->vt = VT_EMPTY;
  }
  return kOk;
}

}  // namespace headless

forms::Platform& forms::CurrentPlatform() { return headless::ThePlatform(); }

std::unique_ptr<browser::BrowserPeer> browser::CreateBrowserPeer(forms::FormPeer& /*parent*/) {
  return std::make_unique<headless::Browser>(headless::CurrentDesktop());
}
