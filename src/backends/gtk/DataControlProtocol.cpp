/*
 * Checks at build time that one set of opcodes fits both generated protocol headers, and picks the
 * table to bind as the registry names its globals.
 */
#include "backends/gtk/DataControlProtocol.h"

#include <wayland-client.h>

#include <cstring>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace gtkbackend::datacontrol {

// The untyped proxy sends bare opcodes, so a mismatch would compile and send a different request;
// these checks stop the build instead.
static_assert(kGetDataDevice == ZWLR_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE &&
              kGetDataDevice == EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE);
static_assert(kDestroyManager == ZWLR_DATA_CONTROL_MANAGER_V1_DESTROY &&
              kDestroyManager == EXT_DATA_CONTROL_MANAGER_V1_DESTROY);
static_assert(kDestroyDevice == ZWLR_DATA_CONTROL_DEVICE_V1_DESTROY &&
              kDestroyDevice == EXT_DATA_CONTROL_DEVICE_V1_DESTROY);
static_assert(kReceive == ZWLR_DATA_CONTROL_OFFER_V1_RECEIVE &&
              kReceive == EXT_DATA_CONTROL_OFFER_V1_RECEIVE);
static_assert(kDestroyOffer == ZWLR_DATA_CONTROL_OFFER_V1_DESTROY &&
              kDestroyOffer == EXT_DATA_CONTROL_OFFER_V1_DESTROY);

// The last number caps the bind: a compositor offering version 1 is bound at 1, one offering 3 at
// 2.
const Protocol kWlr{&zwlr_data_control_manager_v1_interface, &zwlr_data_control_device_v1_interface,
                    &zwlr_data_control_offer_v1_interface, 2};
const Protocol kExt{&ext_data_control_manager_v1_interface, &ext_data_control_device_v1_interface,
                    &ext_data_control_offer_v1_interface, 1};

const Protocol* Chosen(const char* interface, const Protocol* bound) {
  // Returned whatever is bound, so the caller must destroy the manager it replaces. Announced wlr
  // then ext, the answers are kWlr, kExt; the other way round, kExt, nullptr.
  if (std::strcmp(interface, kExt.manager->name) == 0) return &kExt;
  if (std::strcmp(interface, kWlr.manager->name) == 0 && bound == nullptr) return &kWlr;
  return nullptr;
}

}  // namespace gtkbackend::datacontrol
