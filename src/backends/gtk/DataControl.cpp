#include "backends/gtk/DataControl.h"

#include <fcntl.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <glib-unix.h>
#include <glib.h>

#include "backends/common/SelectionTransfer.h"
#include "backends/gtk/Backend.h"
#include "backends/gtk/DataControlProtocol.h"
#include "backends/gtk/Waits.h"

namespace gtkbackend {
namespace {

// As much of a copy as is read from X.
constexpr std::size_t kLimit = backends::SelectionTransfer::kLimit;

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

// The device's and the offer's events, as libwayland calls them for either protocol.
struct DataControl::Listeners {
  static const std::array<void (*)(), datacontrol::kDeviceEvents.size()> kDevice;
  static const std::array<void (*)(), datacontrol::kOfferEvents.size()> kOffer;

  // libwayland only reads a listener, though it takes it as mutable (as generated code does).
  template <std::size_t N>
  static void (**Of(const std::array<void (*)(), N>& slots))() {
    return const_cast<void (**)()>(slots.data());
  }
};

namespace {

DataControl* Self(void* data) { return static_cast<DataControl*>(data); }

// The slots of a listener are functions of any type, called with the event's arguments.
template <class Function>
void (*Slot(Function* function))() {
  return reinterpret_cast<void (*)()>(function);
}

}  // namespace

const std::array<void (*)(), datacontrol::kDeviceEvents.size()> DataControl::Listeners::kDevice{
    Slot(+[](void* data, wl_proxy* /*device*/, wl_proxy* offer) { Self(data)->Announced(offer); }),
    Slot(+[](void* data, wl_proxy* /*device*/, wl_proxy* offer) { Self(data)->Selected(offer); }),
    Slot(+[](void* data, wl_proxy* /*device*/) { Self(data)->Finished(); }),
    Slot(+[](void* data, wl_proxy* /*device*/, wl_proxy* offer) {
      Self(data)->PrimarySelected(offer);
    })};

const std::array<void (*)(), datacontrol::kOfferEvents.size()> DataControl::Listeners::kOffer{
    Slot(+[](void* data, wl_proxy* offer, const char* type) { Self(data)->Offered(offer, type); })};

WaylandProxy::WaylandProxy(WaylandProxy&& other) noexcept
    : proxy_(std::exchange(other.proxy_, nullptr)), destroy_(other.destroy_) {}

WaylandProxy& WaylandProxy::operator=(WaylandProxy&& other) noexcept {
  Reset();
  proxy_ = std::exchange(other.proxy_, nullptr);
  destroy_ = other.destroy_;
  return *this;
}

void WaylandProxy::Reset() {
  wl_proxy* proxy = std::exchange(proxy_, nullptr);
  if (proxy == nullptr) return;
  if (destroy_) {
    wl_proxy_marshal_flags(proxy, *destroy_, nullptr, wl_proxy_get_version(proxy),
                           WL_MARSHAL_FLAG_DESTROY);
  } else {
    wl_proxy_destroy(proxy);
  }
}

std::unique_ptr<DataControl> DataControl::Connect() {
  std::unique_ptr<DataControl> control(new DataControl());
  if (!control->Start()) return nullptr;
  return control;
}

DataControl::DataControl() = default;

DataControl::~DataControl() { Stop(); }

void DataControl::Stop() {
  if (display_ == nullptr) return;
  if (watching_) g_source_remove_by_user_data(this);
  watching_ = false;
  announced_.Reset();
  selection_.Reset();
  device_.Reset();
  manager_.Reset();
  protocol_ = nullptr;
  seat_.Reset();
  registry_.Reset();
  wl_display_disconnect(display_);
  display_ = nullptr;
}

bool DataControl::Start() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || name[0] == '\0') return false;
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) {
    Say(backends::Note::NoWaylandConnection);
    return false;
  }
  registry_ = WaylandProxy(wl_display_get_registry(display_));
  static const wl_registry_listener registry{
      [](void* self, wl_registry* /*registry*/, std::uint32_t name, const char* interface,
         std::uint32_t version) {
        static_cast<DataControl*>(self)->Global(name, interface, version);
      },
      [](void* /*self*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}};
  wl_registry_add_listener(registry_.As<wl_registry>(), &registry, this);
  wl_display_roundtrip(display_);
  if (manager_.get() == nullptr || seat_.get() == nullptr) {
    // GNOME (mutter 43) and weston have none; their copies reach XWayland at once.
    Stop();
    return false;
  }
  device_ = WaylandProxy(
      wl_proxy_marshal_flags(manager_.get(), datacontrol::kGetDataDevice, protocol_->device,
                             wl_proxy_get_version(manager_.get()), 0, nullptr, seat_.get()),
      datacontrol::kDestroyDevice);
  wl_proxy_add_listener(device_.get(), Listeners::Of(Listeners::kDevice), this);
  // The clipboard as it is now comes at once; it is no copy made now.
  wl_display_roundtrip(display_);
  selectionToRaise_ = false;
  g_unix_fd_add(wl_display_get_fd(display_), G_IO_IN, OnReadable, this);
  watching_ = true;
  return true;
}

void DataControl::Global(std::uint32_t name, const char* interface, std::uint32_t version) {
  if (std::strcmp(interface, "wl_seat") == 0 && seat_.get() == nullptr) {
    seat_ = WaylandProxy(wl_registry_bind(registry_.As<wl_registry>(), name, &wl_seat_interface,
                                          std::min(version, 1U)));
  } else if (const datacontrol::Protocol* chosen = datacontrol::Chosen(interface, protocol_)) {
    manager_.Reset();
    protocol_ = chosen;
    manager_ = WaylandProxy(wl_registry_bind(registry_.As<wl_registry>(), name, chosen->manager,
                                             std::min(version, chosen->version)),
                            datacontrol::kDestroyManager);
  }
}

void DataControl::Announced(wl_proxy* offer) {
  announced_ = WaylandProxy(offer, datacontrol::kDestroyOffer);
  announcedTypes_.clear();
  wl_proxy_add_listener(offer, Listeners::Of(Listeners::kOffer), this);
}

void DataControl::Offered(wl_proxy* offer, const char* type) {
  if (offer == announced_.get()) announcedTypes_.emplace_back(type);
}

void DataControl::Selected(wl_proxy* offer) {
  selection_.Reset();
  types_.clear();
  if (offer != nullptr && offer == announced_.get()) {
    selection_ = std::move(announced_);
    types_ = std::move(announcedTypes_);
  }
  selectionAt_ = Clock::now();
  ++selectionSerial_;
  // Raised from the main loop, never from inside a wait.
  if (selection_.get() != nullptr && !selectionToRaise_) {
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
  if (offer != nullptr && offer == announced_.get()) announced_.Reset();
}

void DataControl::Finished() {
  // The seat is gone: no more copies come this way.
  selection_.Reset();
  types_.clear();
  ++selectionSerial_;
}

void DataControl::Dispatch() {
  if (display_ == nullptr) return;
  if (wl_display_dispatch(display_) < 0) {
    Say(backends::Note::WaylandConnectionBroke);
    Stop();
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
  if (display_ == nullptr || selection_.get() == nullptr || !Offers(type)) {
    return std::nullopt;
  }
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) return std::nullopt;
  std::uint64_t asked = selectionSerial_;
  wl_proxy_marshal_flags(selection_.get(), datacontrol::kReceive, nullptr,
                         wl_proxy_get_version(selection_.get()), 0, type.c_str(), ends[1]);
  close(ends[1]);
  wl_display_flush(display_);
  std::string data;
  bool complete = false;
  // Made once for the whole read, and not zeroed: read() fills what is used of it.
  constexpr std::size_t kPiece = 65536;
  auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
  while (Clock::now() < deadline) {
    if (!PollUntil(ends[0], deadline)) continue;
    ssize_t got = read(ends[0], buffer.get(), kPiece);
    if (got <= 0) {
      complete = got == 0;
      break;
    }
    data.append(buffer.get(), std::min<std::size_t>(got, kLimit - data.size()));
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
  WaylandProxy sync(wl_display_sync(display_));
  wl_callback_add_listener(sync.As<wl_callback>(), &listener, &answered);
  while (display_ != nullptr && !answered && Clock::now() < deadline) Wait(deadline);
  // A connection that broke meanwhile took its proxies with it.
  if (display_ == nullptr) sync.Abandon();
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
