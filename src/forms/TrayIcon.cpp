#include "forms/TrayIcon.h"

#include "forms/Exceptions.h"
#include "forms/Form.h"
#include "forms/Resources.h"

namespace {

TForm& OwnerForm(TComponent* owner) {
  auto* form = dynamic_cast<TForm*>(owner);
  if (form == nullptr) throw EReadError("a tray icon belongs to a form");
  return *form;
}

TTrayMouseAction AsMouseAction(const forms::PropertyLine& p) {
  std::string name = forms::AsIdentifier(p);
  if (name == "imNone") return TTrayMouseAction::imNone;
  if (name == "imClick") return TTrayMouseAction::imClick;
  if (name == "imDoubleClick") return TTrayMouseAction::imDoubleClick;
  if (name == "imLeftClickUp") return TTrayMouseAction::imLeftClickUp;
  if (name == "imLeftDoubleClick") return TTrayMouseAction::imLeftDoubleClick;
  throw EReadError("'" + name + "' is not a mouse action");
}

bool Matches(TTrayMouseAction wanted, forms::TrayMouse action, int button) {
  switch (wanted) {
    case TTrayMouseAction::imNone:
      return false;
    case TTrayMouseAction::imClick:
      return action == forms::TrayMouse::Click;
    case TTrayMouseAction::imDoubleClick:
      return action == forms::TrayMouse::DoubleClick;
    case TTrayMouseAction::imLeftClickUp:
      return action == forms::TrayMouse::Up && button == 1;
    case TTrayMouseAction::imLeftDoubleClick:
      return action == forms::TrayMouse::DoubleClick && button == 1;
  }
  return false;
}

}  // namespace

TTrayIcon::TTrayIcon(TComponent* Owner)
    : TComponent(Owner), peer_(forms::CurrentPlatform().CreateTray(OwnerForm(Owner).Peer())) {
  peer_->OnMouse = [this](forms::TrayMouse action, int button) { Mouse(action, button); };
  peer_->OnShownChange = [this] { ShownChanged(); };
  OwnerForm(Owner).AddMinimizeHook([this] { Minimized(); });
}

TTrayIcon::~TTrayIcon() {
  if (added_) peer_->Remove();
}

bool TTrayIcon::SetProperty(const forms::PropertyLine& p) {
  if (p.Key == "Visible") {
    Visible = forms::AsBoolean(p);
  } else if (p.Key == "Hint") {
    Hint = forms::AsString(p);
  } else if (p.Key == "Hide") {
    Hide = forms::AsBoolean(p);
  } else if (p.Key == "RestoreOn") {
    RestoreOn = AsMouseAction(p);
  } else if (p.Key == "PopupMenuOn") {
    PopupMenuOn = AsMouseAction(p);
  } else {
    return false;
  }
  return true;
}

std::string TTrayIcon::FitHint(const std::string& hint) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < hint.size(); ++i) {
    // Count lead bytes only, so a character is never split.
    if ((static_cast<unsigned char>(hint[i]) & 0xC0) != 0x80) {
      if (++characters == MaxHintLength) return hint.substr(0, i);
    }
  }
  return hint;
}

void TTrayIcon::Loaded() {
  if (!Visible) return;
  if (!peer_->Add(FitHint(Hint), forms::FindResource("MAINICON"))) {
    throw EOutOfResources("Cannot Create System Shell Notification Icon");
  }
  added_ = true;
}

void TTrayIcon::Minimized() {
  // Hidden only where the icon can bring it back: with no notification area showing the icon,
  // a minimised window keeps its place in the window list.
  if (Visible && Hide && added_ && peer_->Shown()) OwnerForm(Owner).Peer().HideMinimized();
}

void TTrayIcon::ShownChanged() {
  // The icon a hidden window waits behind has gone (its host dropped it, or went away): the
  // window comes back rather than run on with nothing on the screen to show it.
  if (added_ && !peer_->Shown()) OwnerForm(Owner).Peer().ShowHidden();
}

void TTrayIcon::Mouse(forms::TrayMouse action, int button) {
  // No popup menu is attached, so PopupMenuOn has nothing to open.
  if (Matches(RestoreOn, action, button)) OwnerForm(Owner).Peer().RestoreActivate();
}
