// TForm, and the table through which a form class publishes the members and handlers that
// its stored description binds by name.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/Components.h"

namespace forms {

struct PublishedField {
  std::string Name;
  std::string_view ClassName;
  // Creates the component, stores it in the form's field and hands over ownership.
  std::function<std::unique_ptr<TComponent>(TForm& form)> Create;
};

struct PublishedMethod {
  std::string Name;
  // The handler bound to one form, as a std::function of its own signature.
  std::function<std::any(TForm& form)> Bind;
};

struct PublishedTable {
  std::string_view ClassName;
  std::string_view DescriptionResource;
  std::vector<PublishedField> Fields;
  std::vector<PublishedMethod> Methods;
};

// A form's pointer-to-member field of component type C.
template <class F, class C>
using ComponentMember = C* F::*;

template <class F, class C>
PublishedField Field(const char* name, ComponentMember<F, C> member) {
  return {name, C::ClassName, [member](TForm& form) {
            auto component = std::make_unique<C>(&form);
            static_cast<F&>(form).*member = component.get();
            return std::unique_ptr<TComponent>(std::move(component));
          }};
}

template <class F, class... Args>
PublishedMethod Method(const char* name, void (F::*handler)(Args...)) {
  return {name, [handler](TForm& form) -> std::any {
            F* target = &static_cast<F&>(form);
            return std::function<void(Args...)>(
                [target, handler](Args... args) { (target->*handler)(args...); });
          }};
}

}  // namespace forms

#define PUBLISHED_FIELD(Class, Member) forms::Field(#Member, &Class::Member)
#define PUBLISHED_METHOD(Class, Handler) forms::Method(#Handler, &Class::Handler)

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* Owner);
  ~TForm() override;

  // Builds the form's window, controls and components from its stored description.
  void ReadDescription(const forms::PublishedTable& table);
  void ReadDescription(const forms::PublishedTable& table, std::string_view text);

  void Show();
  // Closing the main form ends the message loop.
  void Close();

  // Lets a component follow the window's minimise (the tray icon does).
  void AddMinimizeHook(std::function<void()> hook);

  forms::FormPeer& Peer() { return *peer_; }
  const forms::FontSpec& Font() const { return look_.Font; }
  // The control that takes the focus when the form is shown: the first in tab order.
  TControl* ActiveControl = nullptr;

 private:
  bool SetFormProperty(const forms::PropertyLine& p);
  void ReadChild(const forms::ObjectNode& node, const forms::PublishedTable& table,
                 const std::string& source);
  void ArrangeTabOrder();

  forms::FormLook look_;
  std::vector<std::function<void()>> minimizeHooks_;
  std::unique_ptr<forms::FormPeer> peer_;
};
