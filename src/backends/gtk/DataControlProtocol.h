// The two data-control protocols (zwlr_data_control_v1, ext_data_control_v1) as one table. They
// differ in their interfaces' names alone: the same messages, in the same order, with the same
// arguments, so one set of calls and listeners serves both, through libwayland's untyped proxy.
#pragma once

#include <array>
#include <cstdint>

struct wl_interface;

namespace gtkbackend::datacontrol {

struct Protocol {
  const wl_interface* manager;
  const wl_interface* device;
  const wl_interface* offer;
  // The most of the manager's version the client uses.
  std::uint32_t version;
};

extern const Protocol kWlr;
extern const Protocol kExt;

// The requests the watcher makes, by opcode: the same in both protocols.
inline constexpr std::uint32_t kGetDataDevice = 1;  // manager
inline constexpr std::uint32_t kDestroyManager = 2;
inline constexpr std::uint32_t kDestroyDevice = 1;
inline constexpr std::uint32_t kReceive = 0;  // offer
inline constexpr std::uint32_t kDestroyOffer = 1;

// The events, in the order the listeners take them.
inline constexpr std::array<const char*, 4> kDeviceEvents{"data_offer", "selection", "finished",
                                                          "primary_selection"};
inline constexpr std::array<const char*, 1> kOfferEvents{"offer"};

// The protocol to bind once the compositor has announced the global `interface`, `bound` being
// the one bound so far (nullptr: none): ext_ wherever it is offered, as the wlr one is on its
// way out; nullptr for a global that is neither.
const Protocol* Chosen(const char* interface, const Protocol* bound);

}  // namespace gtkbackend::datacontrol
