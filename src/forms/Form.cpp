/*
 * Builds a form from its stored text: the parsed tree's root sets the window's look, and each
 * child becomes a component created and bound through the published table. Only when all of it has
 * been read are the look, the tab order and the components' values handed to the peers. Malformed
 * input ends in an EReadError carrying source and line, and the half-built form is then for the
 * caller to drop.
 */
#include "forms/Form.h"

#include <algorithm>

#include "forms/Application.h"
#include "forms/Colors.h"
#include "forms/Exceptions.h"
#include "forms/Resources.h"

using forms::PropertyLine;

TForm::TForm(TComponent* Owner)
    : TComponent(Owner), peer_(forms::CurrentPlatform().CreateFormPeer()) {
  peer_->OnCloseRequest = [this] { Application->Dispatch([this] { Close(); }); };
  // These hooks run at once, in the order they were added, and not through Dispatch, so
  // HandleException does not see what they throw.
  peer_->OnMinimized = [this] {
    for (const auto& hook : minimizeHooks_) hook();
  };
}

// Left to the base destructor, the components would outlive peer_, since a class's own members are
// destroyed before its base.
TForm::~TForm() {
  // Components go before the window they live in.
  while (!components_.empty()) components_.pop_back();
}

namespace {

[[noreturn]] void Fail(const std::string& source, int line, const std::string& what) {
  throw EReadError(source + ":" + std::to_string(line) + ": " + what);
}

template <class F>
void AtLine(const std::string& source, int line, F&& f) {
  try {
    f();
  } catch (const EReadError& e) {
    Fail(source, line, e.Message);
  }
}

}  // namespace

bool TForm::SetFormProperty(const PropertyLine& p) {
  if (p.Key == "Caption") {
    look_.Caption = forms::AsString(p);
  } else if (p.Key == "ClientWidth") {
    look_.ClientWidth = static_cast<int>(forms::AsInteger(p));
  } else if (p.Key == "ClientHeight") {
    look_.ClientHeight = static_cast<int>(forms::AsInteger(p));
  } else if (p.Key == "BorderStyle") {
    std::string style = forms::AsIdentifier(p);
    if (style != "bsSingle" && style != "bsSizeable") throw EReadError("unknown border style");
    look_.Sizeable = style == "bsSizeable";
  } else if (p.Key == "BorderIcons") {
    // The line replaces the whole set, so an icon it does not name is off: [biSystemMenu,
    // biMinimize] leaves Maximize false.
    look_.SystemMenu = look_.Minimize = look_.Maximize = false;
    for (const std::string& icon : forms::AsSet(p)) {
      if (icon == "biSystemMenu") {
        look_.SystemMenu = true;
      } else if (icon == "biMinimize") {
        look_.Minimize = true;
      } else if (icon == "biMaximize") {
        look_.Maximize = true;
      } else {
        throw EReadError("unknown border icon '" + icon + "'");
      }
    }
  } else if (p.Key == "FormStyle") {
    std::string style = forms::AsIdentifier(p);
    if (style != "fsStayOnTop" && style != "fsNormal") throw EReadError("unknown form style");
    look_.StayOnTop = style == "fsStayOnTop";
  } else if (p.Key == "Position") {
    std::string position = forms::AsIdentifier(p);
    if (position != "poScreenCenter" && position != "poDesigned") {
      throw EReadError("unknown position");
    }
    look_.ScreenCenter = position == "poScreenCenter";
  } else if (p.Key == "Color") {
    look_.Color = forms::AsColor(p);
  } else if (p.Key == "PixelsPerInch") {
    // Sizes are taken over unscaled, so any other value is refused.
    if (forms::AsInteger(p) != 96) throw EReadError("the form is laid out for 96 pixels per inch");
  } else if (p.Key == "Left" || p.Key == "Top" || p.Key == "TextHeight") {
    // These keys are accepted and their values read as integers, but nothing is stored.
    forms::AsInteger(p);
  } else {
    return forms::SetFontProperty(look_.Font, p);
  }
  return true;
}

void TForm::ReadDescription(const forms::PublishedTable& table) {
  std::string_view text = forms::FindResource(table.DescriptionResource);
  if (text.empty()) {
    throw EReadError("no stored description '" + std::string(table.DescriptionResource) + "'");
  }
  ReadDescription(table, text);
}

void TForm::ReadDescription(const forms::PublishedTable& table, std::string_view text) {
  std::string source(table.DescriptionResource);
  forms::ObjectNode root = forms::ParseFormDescription(text, source);
  if (root.ClassName != table.ClassName) {
    Fail(source, root.Line,
         "describes " + root.ClassName + ", not " + std::string(table.ClassName));
  }
  Name = root.Name;
  // Must come before the children, because each control copies look_.Font when it is constructed.
  for (const PropertyLine& p : root.Properties) {
    AtLine(source, p.Line, [&] {
      if (!SetFormProperty(p)) throw EReadError("a form has no property '" + p.Key + "'");
    });
  }
  for (const forms::ObjectNode& child : root.Children) ReadChild(child, table, source);
  for (const forms::PublishedField& field : table.Fields) {
    // ReadChild rejects unknown and repeated names; this catches the opposite case, a published
    // field with no object in the description, whose pointer would never have been set.
    bool read = std::any_of(components_.begin(), components_.end(),
                            [&](const auto& c) { return c->Name == field.Name; });
    if (!read) Fail(source, root.Line, "'" + field.Name + "' is missing");
  }

  // Takes the title as it stands now, so a title set after the form is created does not reach its
  // caption.
  if (look_.Caption.empty()) look_.Caption = Application->Title;
  peer_->Apply(look_);
  peer_->SetIcon(forms::FindResource("MAINICON"));
  ArrangeTabOrder();
  // Runs last because a TTimer starts here: by now every published field points to its component.
  for (const auto& component : components_) component->Loaded();
}

void TForm::ReadChild(const forms::ObjectNode& node, const forms::PublishedTable& table,
                      const std::string& source) {
  if (!node.Children.empty()) Fail(source, node.Children.front().Line, "controls do not nest");
  auto field = std::find_if(table.Fields.begin(), table.Fields.end(),
                            [&](const auto& f) { return f.Name == node.Name; });
  if (field == table.Fields.end()) {
    Fail(source, node.Line, "the form has no member '" + node.Name + "'");
  }
  if (field->ClassName != node.ClassName) {
    Fail(source, node.Line,
         "'" + node.Name + "' is a " + std::string(field->ClassName) + ", not a " + node.ClassName);
  }
  bool duplicate = std::any_of(components_.begin(), components_.end(),
                               [&](const auto& c) { return c->Name == node.Name; });
  if (duplicate) Fail(source, node.Line, "'" + node.Name + "' is described twice");

  // Create also stores the raw pointer in the form's field; ownership stays here until
  // InsertComponent.
  std::unique_ptr<TComponent> component = field->Create(*this);
  component->Name = node.Name;
  for (const PropertyLine& p : node.Properties) {
    AtLine(source, p.Line, [&] {
      // The prefix alone decides: a key such as "OnClick" is taken as an event and its value as a
      // handler name, so a property whose name starts with "On" would never reach SetProperty.
      if (p.Key.rfind("On", 0) == 0) {
        std::string handler = forms::AsIdentifier(p);
        auto method = std::find_if(table.Methods.begin(), table.Methods.end(),
                                   [&](const auto& m) { return m.Name == handler; });
        if (method == table.Methods.end()) {
          throw EReadError("the form has no handler '" + handler + "'");
        }
        // False covers both an event the class does not have and a handler with the wrong
        // signature, hence the one message for both.
        if (!component->SetEvent(p.Key, method->Bind(*this))) {
          throw EReadError("'" + handler + "' does not fit " + node.ClassName + "." + p.Key);
        }
      } else if (!component->SetProperty(p)) {
        throw EReadError(node.ClassName + " has no property '" + p.Key + "'");
      }
    });
  }
  // Inserted only after all its lines were read, so components_ never holds a partly read
  // component.
  InsertComponent(std::move(component));
}

// Controls with TabOrder 2, 0 and the default -1 come out as -1, 0, 2; equal values keep the
// description's order because the sort is stable. Hidden controls and those without TabStop are
// left out, and with none remaining ActiveControl is null.
void TForm::ArrangeTabOrder() {
  std::vector<TControl*> stops;
  for (const auto& component : components_) {
    auto* control = dynamic_cast<TControl*>(component.get());
    if (control != nullptr && control->TabStop && control->Visible) stops.push_back(control);
  }
  std::stable_sort(stops.begin(), stops.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder < b->TabOrder; });
  std::vector<forms::ControlPeer*> order;
  order.reserve(stops.size());
  for (TControl* control : stops) order.push_back(&control->Peer());
  peer_->SetTabOrder(order);
  ActiveControl = stops.empty() ? nullptr : stops.front();
}

void TForm::Show() {
  if (ActiveControl != nullptr) ActiveControl->SetFocus();
  peer_->Show();
}

// Only asks the loop to end. The form object stays alive, owned by the application, until
// DestroyComponents; for a form other than the main one nothing happens.
void TForm::Close() {
  if (Application->MainForm == this) Application->Terminate();
}

void TForm::AddMinimizeHook(std::function<void()> hook) {
  minimizeHooks_.push_back(std::move(hook));
}
