// A native Wayland connection of the program's own, used for nothing but data-control
// (zwlr_data_control_manager_v1, or ext_data_control_manager_v1 where offered). In KDE and
// wlroots sessions a Wayland application's copy never reaches XWayland while a Wayland window
// is active; a data-control device sees every copy, whoever made it, without the focus.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct wl_display;
struct wl_proxy;

namespace gtkbackend {
namespace datacontrol {
struct Protocol;
}

// One proxy of a Wayland connection, destroyed with its holder, or when another takes its place:
// by the request `destroy` where its interface has one (the data-control objects), else on the
// client's side alone (the registry, a seat of version 1, a callback).
class WaylandProxy {
 public:
  WaylandProxy() = default;
  template <class Interface>
  explicit WaylandProxy(Interface* proxy, std::optional<std::uint32_t> destroy = std::nullopt)
      : proxy_(reinterpret_cast<wl_proxy*>(proxy)), destroy_(destroy) {}
  WaylandProxy(WaylandProxy&& other) noexcept;
  WaylandProxy& operator=(WaylandProxy&& other) noexcept;
  WaylandProxy(const WaylandProxy&) = delete;
  WaylandProxy& operator=(const WaylandProxy&) = delete;
  ~WaylandProxy() { Reset(); }

  wl_proxy* get() const { return proxy_; }
  template <class Interface>
  Interface* As() const {
    return reinterpret_cast<Interface*>(proxy_);
  }
  // Destroyed now.
  void Reset();
  // Let go of without a word: its connection has gone, and took it along.
  void Abandon() { proxy_ = nullptr; }

 private:
  wl_proxy* proxy_ = nullptr;
  std::optional<std::uint32_t> destroy_;
};

class DataControl {
 public:
  using Clock = std::chrono::steady_clock;

  // A connection of its own; nothing outside a Wayland session, or where the compositor offers
  // no data-control manager.
  static std::unique_ptr<DataControl> Connect();
  ~DataControl();

  // Raised from the main loop when the clipboard has a new content (a copy).
  std::function<void()> OnSelection;

  // Until the clipboard gets a new content after `after`, or the deadline. Blocks on this
  // connection alone.
  void WaitForSelection(Clock::time_point after, Clock::time_point deadline);

  // Whether the clipboard's content comes in the form `type` (a MIME type), and the content in
  // one of its forms;
  // nothing when the clipboard is empty or the owner does not answer by the deadline.
  bool Offers(const std::string& type) const {
    return std::find(types_.begin(), types_.end(), type) != types_.end();
  }
  // Every form the clipboard's content comes in.
  const std::vector<std::string>& Types() const { return types_; }
  std::optional<std::string> Receive(const std::string& type, Clock::time_point deadline);
  // The text, as UTF-8 (made so by the caller); read once per content.
  std::optional<std::string> ReceiveText(Clock::time_point deadline);

  // Reads and handles whatever the compositor has sent.
  void Dispatch();

  DataControl(const DataControl&) = delete;
  DataControl& operator=(const DataControl&) = delete;
  DataControl(DataControl&&) = delete;
  DataControl& operator=(DataControl&&) = delete;

 private:
  DataControl();
  bool Start();
  void Wait(Clock::time_point deadline);
  // Whether the clipboard still has the content numbered `serial` once the compositor has
  // answered everything asked before; false when it does not answer by the deadline.
  bool StillSelection(std::uint64_t serial, Clock::time_point deadline);

  // Ends the connection and every proxy on it; nothing more is seen or read.
  void Stop();

  struct Listeners;

  // The compositor's events, in the protocol bound.
  void Global(std::uint32_t name, const char* interface, std::uint32_t version);
  void Announced(wl_proxy* offer);
  void Offered(wl_proxy* offer, const char* type);
  void Selected(wl_proxy* offer);
  void PrimarySelected(wl_proxy* offer);
  void Finished();

  wl_display* display_ = nullptr;
  WaylandProxy registry_;
  WaylandProxy seat_;
  WaylandProxy manager_;
  // The protocol of the manager bound: the ext_ one where offered, else the wlr one.
  const datacontrol::Protocol* protocol_ = nullptr;
  WaylandProxy device_;
  // The offer being announced (its types come before it is made the selection), and the
  // clipboard's.
  WaylandProxy announced_;
  std::vector<std::string> announcedTypes_;
  WaylandProxy selection_;
  std::vector<std::string> types_;
  Clock::time_point selectionAt_{};
  // Counts the clipboard's contents (and its emptyings).
  std::uint64_t selectionSerial_ = 0;
  // The text of the content numbered `textOf_`.
  std::string text_;
  std::optional<std::uint64_t> textOf_;
  bool selectionToRaise_ = false;
  // Whether the main loop reads the connection.
  bool watching_ = false;
};

}  // namespace gtkbackend
