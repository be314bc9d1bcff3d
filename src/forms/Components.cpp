/*
 * Carries each component from its stored description to a working platform peer and back. A
 * constructor creates the peer, SetProperty and SetEvent take the description's lines, and Loaded
 * then pushes the collected values to the peer or starts the timer. Afterwards the peers'
 * callbacks come in through Application->Dispatch, so handlers for clicks, typing and ticks run
 * one at a time.
 */
#include "forms/Components.h"

#include "forms/Application.h"
#include "forms/Colors.h"
#include "forms/Form.h"

using forms::PropertyLine;

// Popped one by one because a vector's own destructor does not promise an order.
TComponent::~TComponent() {
  while (!components_.empty()) components_.pop_back();
}

void TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  components_.push_back(std::move(component));
}

bool TComponent::SetProperty(const PropertyLine& /*p*/) { return false; }

bool TComponent::SetEvent(const std::string& /*key*/, const std::any& /*handler*/) { return false; }

namespace {

// The any must hold exactly the slot's type. A method published with one TObject* parameter
// arrives as std::function<void(TObject*)> and fits a TNotifyEvent; with another signature the
// cast gives null, the slot keeps its value and the result is false.
template <class Handler>
bool BindEvent(Handler& slot, const std::any& handler) {
  const auto* bound = std::any_cast<Handler>(&handler);
  if (bound == nullptr) return false;
  slot = *bound;
  return true;
}

}  // namespace

// Copies the form's font as it is at this moment, so the form's own Font lines must have been read
// before a control is created. ParentForm can be called this early because the TComponent base has
// already stored Owner; it throws when the owner is not a form.
TControl::TControl(TComponent* Owner) : TComponent(Owner), Font(ParentForm().Font()) {}

TForm& TControl::ParentForm() const {
  auto* form = dynamic_cast<TForm*>(Owner);
  if (form == nullptr) throw EReadError("a control must be placed on a form");
  return *form;
}

bool TControl::SetProperty(const PropertyLine& p) {
  if (p.Key == "Left") {
    Bounds.Left = static_cast<int>(forms::AsInteger(p));
  } else if (p.Key == "Top") {
    Bounds.Top = static_cast<int>(forms::AsInteger(p));
  } else if (p.Key == "Width") {
    Bounds.Width = static_cast<int>(forms::AsInteger(p));
  } else if (p.Key == "Height") {
    Bounds.Height = static_cast<int>(forms::AsInteger(p));
  } else if (p.Key == "Visible") {
    Visible = forms::AsBoolean(p);
  } else if (p.Key == "TabStop") {
    TabStop = forms::AsBoolean(p);
  } else if (p.Key == "TabOrder") {
    TabOrder = static_cast<int>(forms::AsInteger(p));
  } else if (p.Key == "AccessibleName") {
    AccessibleName = forms::AsString(p);
  } else if (p.Key == "AccessibleDescription") {
    AccessibleDescription = forms::AsString(p);
  } else if (p.Key == "ParentFont") {
    // Read but not kept: Font already holds the form's font from construction, and the control's
    // own Font lines change it.
    forms::AsBoolean(p);
  } else {
    return forms::SetFontProperty(Font, p);
  }
  return true;
}

// Derived classes push their caption or state first and then call this. It relies on Peer, which
// is pure virtual here, so it cannot move into the constructor.
void TControl::Loaded() {
  forms::ControlPeer& peer = Peer();
  peer.SetBounds(Bounds);
  peer.SetFont(Font);
  peer.SetVisible(Visible);
  if (!AccessibleName.empty() || !AccessibleDescription.empty()) {
    peer.SetAccessibleText(AccessibleName, AccessibleDescription);
  }
}

void TControl::SetFocus() { Peer().SetFocus(); }

bool TControl::Focused() const { return const_cast<TControl*>(this)->Peer().Focused(); }

TLabel::TLabel(TComponent* Owner)
    : TControl(Owner), peer_(forms::CurrentPlatform().CreateLabel(ParentForm().Peer())) {
  // Keeps labels out of the form's tab order unless the description sets TabStop.
  TabStop = false;
}

bool TLabel::SetProperty(const PropertyLine& p) {
  if (p.Key == "Caption") {
    Caption = forms::AsString(p);
  } else if (p.Key == "AutoSize") {
    AutoSize = forms::AsBoolean(p);
  } else {
    return TControl::SetProperty(p);
  }
  return true;
}

void TLabel::Loaded() {
  peer_->SetCaption(Caption);
  TControl::Loaded();
}

TEdit::TEdit(TComponent* Owner)
    : TControl(Owner), peer_(forms::CurrentPlatform().CreateEdit(ParentForm().Peer())) {
  // Typing reaches OnChange through the queue, whereas SetText calls Change directly, inside
  // whatever handler set the text.
  peer_->OnUserChange = [this] { Application->Dispatch([this] { Change(); }); };
}

bool TEdit::SetProperty(const PropertyLine& p) {
  if (p.Key == "Text") {
    // Goes straight to the peer and past Change, so reading the description does not itself call
    // OnChange.
    peer_->SetText(forms::AsString(p));
    return true;
  }
  return TControl::SetProperty(p);
}

bool TEdit::SetEvent(const std::string& key, const std::any& handler) {
  return key == "OnChange" && BindEvent(OnChange, handler);
}

std::string TEdit::GetText() const { return peer_->GetText(); }

void TEdit::SetText(const std::string& text) {
  std::string before = peer_->GetText();
  if (text == before) return;
  // If the control holds "abc" and keeps only "abc" of a new "abcd", nothing has changed in the
  // end and OnChange is not raised.
  peer_->SetText(text);
  // The control may keep less than it was given (a single line, a length limit).
  if (peer_->GetText() != before) Change();
}

void TEdit::Change() {
  if (!OnChange) return;
  // Raised from inside whatever set the text, as the edit control's own notification would
  // be; a failure in it is shown and the setter goes on.
  try {
    OnChange(this);
  } catch (...) {
    Application->HandleException(this);
  }
}

TButton::TButton(TComponent* Owner)
    : TControl(Owner), peer_(forms::CurrentPlatform().CreateButton(ParentForm().Peer())) {
  peer_->OnClick = [this] { Application->Dispatch([this] { Click(); }); };
}

bool TButton::SetProperty(const PropertyLine& p) {
  if (p.Key == "Caption") {
    Caption = forms::AsString(p);
    return true;
  }
  return TControl::SetProperty(p);
}

bool TButton::SetEvent(const std::string& key, const std::any& handler) {
  return key == "OnClick" && BindEvent(OnClick, handler);
}

void TButton::Loaded() {
  peer_->SetCaption(Caption);
  TControl::Loaded();
}

// Catches nothing: for a mouse click Dispatch shows the failure, but code that calls Click
// directly receives the exception itself.
void TButton::Click() {
  if (OnClick) OnClick(this);
}

TCheckBox::TCheckBox(TComponent* Owner)
    : TControl(Owner), peer_(forms::CurrentPlatform().CreateCheckBox(ParentForm().Peer())) {}

bool TCheckBox::SetProperty(const PropertyLine& p) {
  if (p.Key == "Caption") {
    Caption = forms::AsString(p);
  } else if (p.Key == "Checked") {
    // Held back until Loaded, which hands it to the peer; from then on the peer alone keeps the
    // state.
    initialChecked_ = forms::AsBoolean(p);
  } else {
    return TControl::SetProperty(p);
  }
  return true;
}

void TCheckBox::Loaded() {
  peer_->SetCaption(Caption);
  peer_->SetChecked(initialChecked_);
  TControl::Loaded();
}

bool TCheckBox::GetChecked() const { return peer_->GetChecked(); }

void TCheckBox::SetChecked(const bool& checked) { peer_->SetChecked(checked); }

TTimer::TTimer(TComponent* Owner)
    : TComponent(Owner), peer_(forms::CurrentPlatform().CreateTimer()) {}

bool TTimer::SetProperty(const PropertyLine& p) {
  if (p.Key == "Interval") {
    long interval = forms::AsInteger(p);
    // Tested before the cast, which would turn -1 into a huge unsigned interval.
    if (interval < 0) throw EReadError("'Interval' cannot be negative");
    Interval = static_cast<unsigned>(interval);
  } else if (p.Key == "Enabled") {
    Enabled = forms::AsBoolean(p);
  } else if (p.Key == "KeyDriven") {
    KeyDriven = forms::AsBoolean(p);
  } else {
    return false;
  }
  return true;
}

bool TTimer::SetEvent(const std::string& key, const std::any& handler) {
  return key == "OnTimer" && BindEvent(OnTimer, handler);
}

void TTimer::Loaded() {
  // A timer left out here gets no key callback either, so key changes do not make it tick.
  if (!Enabled || Interval == 0) return;
  if (KeyDriven) peer_->OnKeyChange = [this] { KeyChange(); };
  Start();
}

void TTimer::Start() {
  resting_ = false;
  peer_->Start(Interval, [this] { Tick(); });
}

// The count goes up before Tick, so a running handler's tick can notice the change even when Tick
// itself merges into one already queued.
void TTimer::KeyChange() {
  ++keyChanges_;
  if (resting_) Start();
  Tick();
}

void TTimer::Tick() {
  // Ticks that fall due while a handler runs are merged into one, as timer messages are; a key
  // change is one more such tick.
  if (tickQueued_) return;
  tickQueued_ = true;
  Application->Dispatch([this] {
    // Cleared before the handler runs, so a tick falling due meanwhile queues one more instead of
    // being lost.
    tickQueued_ = false;
    // Both values are taken before the handler. If keyChanges_ is 4 here and a key moves during
    // OnTimer, it becomes 5, the comparison below fails and the timer keeps running. A handler
    // that throws skips that test too, so the timer does not go to rest.
    bool atRest = KeyDriven && peer_->KeysAtRest();
    unsigned changes = keyChanges_;
    if (OnTimer) OnTimer(this);
    // This tick found every key up with no tap to remember, and none changed while it ran: the
    // ticks after it would find the same until a key changes, which starts them again.
    if (atRest && changes == keyChanges_ && !resting_) {
      resting_ = true;
      peer_->Stop();
    }
  });
}
