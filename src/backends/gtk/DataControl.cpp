#include "backends/gtk/DataControl.h"

#include <fcntl.h>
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
#include "backends/gtk/Waits.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace gtkbackend {
namespace {

// As much of a copy as is read from X.
constexpr std::size_t kLimit = backends::SelectionTransfer::kLimit;

// The generated types are libwayland's proxies under other names, as its own casts assume.
template <class Typed>
Typed* As(wl_proxy* proxy) {
  return reinterpret_cast<Typed*>(proxy);
}
template <class Typed>
wl_proxy* Proxy(Typed* typed) {
  return reinterpret_cast<wl_proxy*>(typed);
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

}  // namespace

// The calls of one data-control protocol, through its generated functions and listeners.
struct DataControl::Protocol {
  const wl_interface* manager;
  std::uint32_t version;
  wl_proxy* (*getDataDevice)(wl_proxy* manager, wl_seat* seat);
  void (*destroyManager)(wl_proxy* manager);
  void (*destroyDevice)(wl_proxy* device);
  void (*listenToDevice)(wl_proxy* device, DataControl* self);
  void (*listenToOffer)(wl_proxy* offer, DataControl* self);
  void (*receive)(wl_proxy* offer, const char* type, int fd);
  void (*destroyOffer)(wl_proxy* offer);
};

const DataControl::Protocol DataControl::kWlr = {
    &zwlr_data_control_manager_v1_interface,
    2,
    [](wl_proxy* manager, wl_seat* seat) {
      return Proxy(zwlr_data_control_manager_v1_get_data_device(
          As<zwlr_data_control_manager_v1>(manager), seat));
    },
    [](wl_proxy* manager) {
      zwlr_data_control_manager_v1_destroy(As<zwlr_data_control_manager_v1>(manager));
    },
    [](wl_proxy* device) {
      zwlr_data_control_device_v1_destroy(As<zwlr_data_control_device_v1>(device));
    },
    [](wl_proxy* device, DataControl* self) {
      static const zwlr_data_control_device_v1_listener listener{
          [](void* data, zwlr_data_control_device_v1* /*device*/,
             zwlr_data_control_offer_v1* offer) {
            static_cast<DataControl*>(data)->Announced(Proxy(offer));
          },
          [](void* data, zwlr_data_control_device_v1* /*device*/,
             zwlr_data_control_offer_v1* offer) {
            static_cast<DataControl*>(data)->Selected(Proxy(offer));
          },
          [](void* data, zwlr_data_control_device_v1* /*device*/) {
            static_cast<DataControl*>(data)->Finished();
          },
          [](void* data, zwlr_data_control_device_v1* /*device*/,
             zwlr_data_control_offer_v1* offer) {
            static_cast<DataControl*>(data)->PrimarySelected(Proxy(offer));
          }};
      zwlr_data_control_device_v1_add_listener(As<zwlr_data_control_device_v1>(device), &listener,
                                               self);
    },
    [](wl_proxy* offer, DataControl* self) {
      static const zwlr_data_control_offer_v1_listener listener{
          [](void* data, zwlr_data_control_offer_v1* offered, const char* type) {
            static_cast<DataControl*>(data)->Offered(Proxy(offered), type);
          }};
      zwlr_data_control_offer_v1_add_listener(As<zwlr_data_control_offer_v1>(offer), &listener,
                                              self);
    },
    [](wl_proxy* offer, const char* type, int fd) {
      zwlr_data_control_offer_v1_receive(As<zwlr_data_control_offer_v1>(offer), type, fd);
    },
    [](wl_proxy* offer) {
      zwlr_data_control_offer_v1_destroy(As<zwlr_data_control_offer_v1>(offer));
    },
};

const DataControl::Protocol DataControl::kExt = {
    &ext_data_control_manager_v1_interface,
    1,
    [](wl_proxy* manager, wl_seat* seat) {
      return Proxy(ext_data_control_manager_v1_get_data_device(
          As<ext_data_control_manager_v1>(manager), seat));
    },
    [](wl_proxy* manager) {
      ext_data_control_manager_v1_destroy(As<ext_data_control_manager_v1>(manager));
    },
    [](wl_proxy* device) {
      ext_data_control_device_v1_destroy(As<ext_data_control_device_v1>(device));
    },
    [](wl_proxy* device, DataControl* self) {
      static const ext_data_control_device_v1_listener listener{
          [](void* data, ext_data_control_device_v1* /*device*/, ext_data_control_offer_v1* offer) {
            static_cast<DataControl*>(data)->Announced(Proxy(offer));
          },
          [](void* data, ext_data_control_device_v1* /*device*/, ext_data_control_offer_v1* offer) {
            static_cast<DataControl*>(data)->Selected(Proxy(offer));
          },
          [](void* data, ext_data_control_device_v1* /*device*/) {
            static_cast<DataControl*>(data)->Finished();
          },
          [](void* data, ext_data_control_device_v1* /*device*/, ext_data_control_offer_v1* offer) {
            static_cast<DataControl*>(data)->PrimarySelected(Proxy(offer));
          }};
      ext_data_control_device_v1_add_listener(As<ext_data_control_device_v1>(device), &listener,
                                              self);
    },
    [](wl_proxy* offer, DataControl* self) {
      static const ext_data_control_offer_v1_listener listener{
          [](void* data, ext_data_control_offer_v1* offered, const char* type) {
            static_cast<DataControl*>(data)->Offered(Proxy(offered), type);
          }};
      ext_data_control_offer_v1_add_listener(As<ext_data_control_offer_v1>(offer), &listener, self);
    },
    [](wl_proxy* offer, const char* type, int fd) {
      ext_data_control_offer_v1_receive(As<ext_data_control_offer_v1>(offer), type, fd);
    },
    [](wl_proxy* offer) {
      ext_data_control_offer_v1_destroy(As<ext_data_control_offer_v1>(offer));
    },
};

void DataControl::DestroyOffer(wl_proxy*& offer) {
  if (offer == nullptr) return;
  protocol_->destroyOffer(offer);
  offer = nullptr;
}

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
  if (protocol_ != nullptr) {
    DestroyOffer(announced_);
    DestroyOffer(selection_);
    if (device_ != nullptr) protocol_->destroyDevice(device_);
    if (manager_ != nullptr) protocol_->destroyManager(manager_);
  }
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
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
  registry_ = wl_display_get_registry(display_);
  static const wl_registry_listener registry{
      [](void* self, wl_registry* /*registry*/, std::uint32_t name, const char* interface,
         std::uint32_t version) {
        static_cast<DataControl*>(self)->Global(name, interface, version);
      },
      [](void* /*self*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}};
  wl_registry_add_listener(registry_, &registry, this);
  wl_display_roundtrip(display_);
  if (manager_ == nullptr || seat_ == nullptr) {
    // GNOME and weston have none; their copies reach XWayland at once.
    wl_display_disconnect(display_);
    display_ = nullptr;
    return false;
  }
  device_ = protocol_->getDataDevice(manager_, seat_);
  protocol_->listenToDevice(device_, this);
  // The clipboard as it is now comes at once; it is no copy made now.
  wl_display_roundtrip(display_);
  selectionToRaise_ = false;
  g_unix_fd_add(wl_display_get_fd(display_), G_IO_IN, OnReadable, this);
  return true;
}

void DataControl::Global(std::uint32_t name, const char* interface, std::uint32_t version) {
  auto bind = [&](const wl_interface* type, std::uint32_t most) {
    return wl_registry_bind(registry_, name, type, std::min(version, most));
  };
  if (std::strcmp(interface, "wl_seat") == 0 && seat_ == nullptr) {
    seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
  } else if (std::strcmp(interface, "ext_data_control_manager_v1") == 0) {
    // Preferred where both are offered: the wlr one is on its way out.
    if (manager_ != nullptr) protocol_->destroyManager(manager_);
    protocol_ = &kExt;
    manager_ = static_cast<wl_proxy*>(bind(kExt.manager, kExt.version));
  } else if (std::strcmp(interface, "zwlr_data_control_manager_v1") == 0 && manager_ == nullptr) {
    protocol_ = &kWlr;
    manager_ = static_cast<wl_proxy*>(bind(kWlr.manager, kWlr.version));
  }
}

void DataControl::Announced(wl_proxy* offer) {
  DestroyOffer(announced_);
  announced_ = offer;
  announcedTypes_.clear();
  protocol_->listenToOffer(offer, this);
}

void DataControl::Offered(wl_proxy* offer, const char* type) {
  if (offer == announced_) announcedTypes_.emplace_back(type);
}

void DataControl::Selected(wl_proxy* offer) {
  DestroyOffer(selection_);
  types_.clear();
  if (offer != nullptr && offer == announced_) {
    selection_ = offer;
    types_ = std::move(announcedTypes_);
    announced_ = nullptr;
  }
  selectionAt_ = Clock::now();
  ++selectionSerial_;
  // Raised from the main loop, never from inside a wait.
  if (selection_ != nullptr && !selectionToRaise_) {
    selectionToRaise_ = true;
    g_idle_add(
        [](gpointer data) -> gboolean {
          static_cast<DataControl*>(data)->selectionToRaise_ = false;
          return RaiseSelection(data);
        },
        this);
  }
}

void DataControl::PrimarySelected(wl_proxy* offer) {
  // The selected text (middle-click paste) is no copy.
  if (offer != nullptr && offer == announced_) DestroyOffer(announced_);
}

void DataControl::Finished() {
  // The seat is gone: no more copies come this way.
  DestroyOffer(selection_);
  types_.clear();
  ++selectionSerial_;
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
  if (PollUntil(wl_display_get_fd(display_), deadline)) Dispatch();
}

void DataControl::WaitForSelection(Clock::time_point after, Clock::time_point deadline) {
  while (display_ != nullptr && selectionAt_ <= after && Clock::now() < deadline) Wait(deadline);
}

std::optional<std::string> DataControl::Receive(const std::string& type,
                                                Clock::time_point deadline) {
  if (display_ == nullptr || selection_ == nullptr || !Offers(type)) {
    return std::nullopt;
  }
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return std::nullopt;
  std::uint64_t asked = selectionSerial_;
  protocol_->receive(selection_, type.c_str(), ends[1]);
  close(ends[1]);
  wl_display_flush(display_);
  std::string data;
  bool complete = false;
  while (Clock::now() < deadline) {
    if (!PollUntil(ends[0], deadline)) continue;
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
    if (Offers(type)) {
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
