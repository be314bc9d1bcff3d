// A read/write property in the framework's style (`Edit1->Text = s;`), forwarding to a
// getter and a setter of its owner so that assignments keep their side effects.
#pragma once

template <class Owner, class T, T (Owner::*Get)() const, void (Owner::*Set)(const T&)>
class Property {
 public:
  explicit Property(Owner* owner) : owner_(owner) {}
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;
  Property(Property&&) = delete;
  Property& operator=(Property&&) = delete;
  ~Property() = default;

  operator T() const { return (owner_->*Get)(); }  // NOLINT(google-explicit-constructor)
  Property& operator=(const T& value) {
    (owner_->*Set)(value);
    return *this;
  }

 private:
  Owner* owner_;
};
