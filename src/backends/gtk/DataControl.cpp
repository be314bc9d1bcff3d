#include "backends/gtk/DataControl.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <glib-unix.h>
#include <glib.h>

#include "backends/common/SelectionTransfer.h"

// The interfaces wayland-scanner made from protocols/; the calls are made below, by opcode.
extern "C" {
extern const wl_interface zwlr_data_control_manager_v1_interface;
extern const wl_interface zwlr_data_control_device_v1_interface;
extern const wl_interface ext_data_control_manager_v1_interface;
extern const wl_interface ext_data_control_device_v1_interface;
}

namespace gtkbackend {
namespace {

// The two protocols have the same requests and events in the same order; only their names
// differ. So one set of calls serves both, with the interfaces of the one bound.
constexpr std::uint32_t kGetDataDevice = 1;
constexpr std::uint32_t kManagerDestroy = 2;
constexpr std::uint32_t kDeviceDestroy = 1;
constexpr std::uint32_t kReceive = 0;
constexpr std::uint32_t kOfferDestroy = 1;

// As much of a copy as is read from X.
constexpr std::size_t kLimit = backends::SelectionTransfer::kLimit;

struct DeviceListener {
  void (*dataOffer)(void*, wl_proxy*, wl_proxy*);
  void (*selection)(void*, wl_proxy*, wl_proxy*);
  void (*finished)(void*, wl_proxy*);
  void (*primarySelection)(void*, wl_proxy*, wl_proxy*);
};

struct OfferListener {
  void (*offer)(void*, wl_proxy*, const char*);
};

struct RegistryListener {
  void (*global)(void*, wl_proxy*, std::uint32_t, const char*, std::uint32_t);
  void (*globalRemove)(void*, wl_proxy*, std::uint32_t);
};

void DestroyOffer(wl_proxy*& offer) {
  if (offer == nullptr) return;
  wl_proxy_marshal_flags(offer, kOfferDestroy, nullptr, wl_proxy_get_version(offer),
                         WL_MARSHAL_FLAG_DESTROY);
  offer = nullptr;
}

gboolean OnReadable(gint /*fd*/, GIOCondition /*condition*/, gpointer self) {
  static_cast<DataControl*>(self)->Dispatch();
  return G_SOURCE_CONTINUE;
}

gboolean RaiseSelection(gpointer self) {
  auto* control = static_cast<DataControl*>(self);
  if (control->OnSelection) control->OnSelection();
  return G_SOURCE_REMOVE;
}

void Implement(wl_proxy* proxy, const void* listener, void* self) {
  // The listener structs are tables of function pointers, as libwayland reads them.
  wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<void*>(listener)),
                        self);
}

}  // namespace

DataControl* DataControl::Get() {
  static DataControl* control = [] {
    static DataControl instance;
    return instance.Start() ? &instance : nullptr;
  }();
  return control;
}

DataControl::DataControl() = default;

DataControl::~DataControl() {
  if (display_ == nullptr) return;
  DestroyOffer(announced_);
  DestroyOffer(selection_);
  if (device_ != nullptr) {
    wl_proxy_marshal_flags(device_, kDeviceDestroy, nullptr, wl_proxy_get_version(device_),
                           WL_MARSHAL_FLAG_DESTROY);
  }
  if (manager_ != nullptr) {
    wl_proxy_marshal_flags(manager_, kManagerDestroy, nullptr, wl_proxy_get_version(manager_),
                           WL_MARSHAL_FLAG_DESTROY);
  }
  if (seat_ != nullptr) wl_proxy_destroy(seat_);
  if (registry_ != nullptr) wl_proxy_destroy(registry_);
  wl_display_disconnect(display_);
}

bool DataControl::Start() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || name[0] == '\0') return false;
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) {
    std::fprintf(stderr,
                 "vellumi: no connection to the Wayland compositor: copies in Wayland "
                 "applications are seen only where it passes them on to XWayland\n");
    return false;
  }
  registry_ = reinterpret_cast<wl_proxy*>(wl_display_get_registry(display_));
  static const RegistryListener registry{OnGlobal, OnGlobalRemove};
  Implement(registry_, &registry, this);
  wl_display_roundtrip(display_);
  if (manager_ == nullptr || seat_ == nullptr) {
    // GNOME and weston have none; their copies reach XWayland at once.
    wl_display_disconnect(display_);
    display_ = nullptr;
    return false;
  }
  device_ = static_cast<wl_proxy*>(wl_proxy_marshal_flags(
      manager_, kGetDataDevice,
      extended_ ? &ext_data_control_device_v1_interface : &zwlr_data_control_device_v1_interface,
      wl_proxy_get_version(manager_), 0, nullptr, seat_));
  static const DeviceListener device{OnDataOffer, OnSelectionEvent, OnFinished, OnPrimarySelection};
  Implement(device_, &device, this);
  // The clipboard as it is now comes at once; it is no copy made now.
  wl_display_roundtrip(display_);
  selectionToRaise_ = false;
  g_unix_fd_add(wl_display_get_fd(display_), G_IO_IN, OnReadable, this);
  return true;
}

void DataControl::OnGlobal(void* self, wl_proxy* registry, std::uint32_t name,
                           const char* interface, std::uint32_t version) {
  auto* control = static_cast<DataControl*>(self);
  auto bind = [&](const wl_interface* type, std::uint32_t most) {
    return static_cast<wl_proxy*>(wl_registry_bind(reinterpret_cast<wl_registry*>(registry), name,
                                                   type, std::min(version, most)));
  };
  if (std::strcmp(interface, "wl_seat") == 0 && control->seat_ == nullptr) {
    control->seat_ = bind(&wl_seat_interface, 1);
  } else if (std::strcmp(interface, "ext_data_control_manager_v1") == 0) {
    // Preferred where both are offered: the wlr one is on its way out.
    if (control->manager_ != nullptr) {
      wl_proxy_marshal_flags(control->manager_, kManagerDestroy, nullptr,
                             wl_proxy_get_version(control->manager_), WL_MARSHAL_FLAG_DESTROY);
    }
    control->manager_ = bind(&ext_data_control_manager_v1_interface, 1);
    control->extended_ = true;
  } else if (std::strcmp(interface, "zwlr_data_control_manager_v1") == 0 &&
             control->manager_ == nullptr) {
    control->manager_ = bind(&zwlr_data_control_manager_v1_interface, 2);
  }
}

void DataControl::OnGlobalRemove(void* /*self*/, wl_proxy* /*registry*/, std::uint32_t /*name*/) {}

void DataControl::OnDataOffer(void* self, wl_proxy* /*device*/, wl_proxy* offer) {
  auto* control = static_cast<DataControl*>(self);
  DestroyOffer(control->announced_);
  control->announced_ = offer;
  control->announcedTypes_.clear();
  static const OfferListener listener{OnOffer};
  Implement(offer, &listener, self);
}

void DataControl::OnOffer(void* self, wl_proxy* offer, const char* type) {
  auto* control = static_cast<DataControl*>(self);
  if (offer == control->announced_) control->announcedTypes_.emplace_back(type);
}

void DataControl::OnSelectionEvent(void* self, wl_proxy* /*device*/, wl_proxy* offer) {
  auto* control = static_cast<DataControl*>(self);
  DestroyOffer(control->selection_);
  control->types_.clear();
  if (offer != nullptr && offer == control->announced_) {
    control->selection_ = offer;
    control->types_ = std::move(control->announcedTypes_);
    control->announced_ = nullptr;
  }
  control->selectionAt_ = Clock::now();
  ++control->selectionSerial_;
  // Raised from the main loop, never from inside a wait.
  if (control->selection_ != nullptr && !control->selectionToRaise_) {
    control->selectionToRaise_ = true;
    g_idle_add(
        [](gpointer data) -> gboolean {
          static_cast<DataControl*>(data)->selectionToRaise_ = false;
          return RaiseSelection(data);
        },
        control);
  }
}

void DataControl::OnPrimarySelection(void* self, wl_proxy* /*device*/, wl_proxy* offer) {
  // The selected text (middle-click paste) is no copy.
  auto* control = static_cast<DataControl*>(self);
  if (offer != nullptr && offer == control->announced_) DestroyOffer(control->announced_);
}

void DataControl::OnFinished(void* self, wl_proxy* /*device*/) {
  // The seat is gone: no more copies come this way.
  auto* control = static_cast<DataControl*>(self);
  DestroyOffer(control->selection_);
  control->types_.clear();
  ++control->selectionSerial_;
}

void DataControl::Dispatch() {
  if (display_ == nullptr) return;
  if (wl_display_dispatch(display_) < 0) {
    std::fprintf(stderr, "vellumi: the Wayland connection broke: copies are no longer seen\n");
    g_source_remove_by_user_data(this);
    wl_display_disconnect(display_);
    display_ = nullptr;
  }
}

void DataControl::Wait(Clock::time_point deadline) {
  wl_display_flush(display_);
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(std::max<long>(1, left.count()))) > 0) Dispatch();
}

void DataControl::WaitForSelection(Clock::time_point after, Clock::time_point deadline) {
  while (display_ != nullptr && selectionAt_ <= after && Clock::now() < deadline) Wait(deadline);
}

std::optional<std::string> DataControl::Receive(const std::string& type,
                                                Clock::time_point deadline) {
  if (display_ == nullptr || selection_ == nullptr ||
      std::find(types_.begin(), types_.end(), type) == types_.end()) {
    return std::nullopt;
  }
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return std::nullopt;
  std::uint64_t asked = selectionSerial_;
  wl_proxy_marshal_flags(selection_, kReceive, nullptr, wl_proxy_get_version(selection_), 0,
                         type.c_str(), ends[1]);
  close(ends[1]);
  wl_display_flush(display_);
  std::string data;
  bool complete = false;
  while (Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd fd{ends[0], POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
    std::array<char, 65536> buffer{};
    ssize_t got = read(ends[0], buffer.data(), buffer.size());
    if (got <= 0) {
      complete = got == 0;
      break;
    }
    data.append(buffer.data(), std::min<std::size_t>(got, kLimit - data.size()));
    // Enough: the rest is not asked for.
    if (data.size() == kLimit) {
      complete = true;
      break;
    }
  }
  close(ends[0]);
  // A source that goes away ends its data early, as if it were whole: what the compositor says
  // after the end tells which it was.
  if (!complete || !StillSelection(asked, deadline)) return std::nullopt;
  return data;
}

bool DataControl::StillSelection(std::uint64_t serial, Clock::time_point deadline) {
  bool answered = false;
  static const wl_callback_listener listener{
      [](void* done, wl_callback* /*callback*/, std::uint32_t /*data*/) {
        *static_cast<bool*>(done) = true;
      }};
  wl_callback* sync = wl_display_sync(display_);
  wl_callback_add_listener(sync, &listener, &answered);
  while (display_ != nullptr && !answered && Clock::now() < deadline) Wait(deadline);
  // A connection that broke meanwhile took its proxies with it.
  if (display_ != nullptr) wl_callback_destroy(sync);
  return answered && selectionSerial_ == serial;
}

std::optional<std::string> DataControl::ReceiveText(Clock::time_point deadline) {
  // One copy's text is read once: the copy looked at is the one the lookup reads, even if its
  // source has gone since.
  if (textOf_ == selectionSerial_) return text_;
  for (const char* type :
       {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"}) {
    if (std::find(types_.begin(), types_.end(), type) != types_.end()) {
      // The caller makes the text valid UTF-8, whatever the source sent.
      std::optional<std::string> text = Receive(type, deadline);
      if (text) {
        text_ = *text;
        textOf_ = selectionSerial_;
      }
      return text;
    }
  }
  return std::nullopt;
}

}  // namespace gtkbackend
