// COM's references: one held to an object, released when the holder goes (ComPtr), and the
// count an object of the program's own keeps of those the system holds to it (ComObject).
#pragma once

#include <utility>

#include "backends/win32/Win32.h"

namespace win32backend {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller holds.
  explicit ComPtr(T* object) noexcept : object_(object) {}
  // A reference of its own to an object the caller only borrows.
  static ComPtr Share(T* object) {
    if (object != nullptr) object->AddRef();
    return ComPtr(object);
  }

  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr gone(std::move(*this));
    object_ = std::exchange(other.object_, nullptr);
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (T* object = std::exchange(object_, nullptr)) object->Release();
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // The slot for an out parameter (CoCreateInstance, QueryInterface): what was held goes first.
  T** put() {
    *this = ComPtr();
    return &object_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

 private:
  T* object_ = nullptr;
};

// The IUnknown of an object of the program's own that the system holds references to (a site,
// an event sink), for the interfaces it implements: counted from the one its maker holds,
// deleted at the last Release, and asked for an interface through `Self::Find`, which gives the
// object as the interface an IID names, or nothing.
template <class Self, class... Interfaces>
class ComObject : public Interfaces... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    *object = static_cast<Self*>(this)->Find(iid);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }

  // Deleted, so nothing constructs through them; clang-tidy 19 counts them all the same.
  ComObject(const ComObject&) = delete;  // NOLINT(bugprone-crtp-constructor-accessibility)
  ComObject& operator=(const ComObject&) = delete;
  ComObject(ComObject&&) = delete;  // NOLINT(bugprone-crtp-constructor-accessibility)
  ComObject& operator=(ComObject&&) = delete;

 protected:
  ~ComObject() = default;

 private:
  ComObject() = default;
  friend Self;

  ULONG references_ = 1;
};

}  // namespace win32backend
