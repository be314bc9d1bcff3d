// One reference to a COM object, released when the holder goes.
#pragma once

#include <utility>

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

}  // namespace win32backend
