// The one table both data-control protocols are driven by: each opcode and listener slot the
// watcher uses names the same message in the wlr and the ext protocol, as wayland-scanner
// generated them from the protocols' XML.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <cstring>
#include <ostream>
#include <string>

#include "backends/gtk/DataControlProtocol.h"

namespace {

namespace dc = gtkbackend::datacontrol;

// One row per protocol: `name` labels the test case, `protocol` is the table under test, and
// `manager` is the interface name that table must carry.
struct Named {
  const char* name;
  const dc::Protocol* protocol;
  const char* manager;
};

const Named kProtocols[] = {
    {"wlr", &dc::kWlr, "zwlr_data_control_manager_v1"},
    {"ext", &dc::kExt, "ext_data_control_manager_v1"},
};

// A failure names its case, not its bytes.
void PrintTo(const Named& named, std::ostream* out) { *out << named.name; }

class DataControlProtocol : public testing::TestWithParam<Named> {};

TEST_P(DataControlProtocol, EveryCallAndEventIsTheMessageItsNameSays) {
  const dc::Protocol& protocol = *GetParam().protocol;
  EXPECT_STREQ(protocol.manager->name, GetParam().manager);
  // The version in the table may not exceed the one the generated interface describes.
  EXPECT_LE(protocol.version, static_cast<std::uint32_t>(protocol.manager->version));
  struct Request {
    const wl_interface* interface;
    std::uint32_t opcode;
    const char* name;
  };
  // An opcode is an index into the interface's `methods`, so looking up the name at that index
  // shows which request would really be sent.
  for (const Request& request : {Request{protocol.manager, dc::kGetDataDevice, "get_data_device"},
                                 Request{protocol.manager, dc::kDestroyManager, "destroy"},
                                 Request{protocol.device, dc::kDestroyDevice, "destroy"},
                                 Request{protocol.offer, dc::kReceive, "receive"},
                                 Request{protocol.offer, dc::kDestroyOffer, "destroy"}}) {
    SCOPED_TRACE(std::string(request.interface->name) + "." + request.name);
    // Asserted rather than expected, because the next line indexes `methods` with this opcode.
    ASSERT_LT(request.opcode, static_cast<std::uint32_t>(request.interface->method_count));
    EXPECT_STREQ(request.interface->methods[request.opcode].name, request.name);
  }
  // get_data_device makes a device of this protocol; data_offer an offer of it.
  EXPECT_EQ(protocol.manager->methods[dc::kGetDataDevice].types[0], protocol.device);
  // libwayland calls a listener's slots by event number, so the count and the order must both
  // match; the equal count also keeps the loop below within `events`.
  ASSERT_EQ(static_cast<std::size_t>(protocol.device->event_count), dc::kDeviceEvents.size());
  for (std::size_t i = 0; i < dc::kDeviceEvents.size(); ++i) {
    EXPECT_STREQ(protocol.device->events[i].name, dc::kDeviceEvents[i]) << i;
  }
  EXPECT_EQ(protocol.device->events[0].types[0], protocol.offer);
  ASSERT_EQ(static_cast<std::size_t>(protocol.offer->event_count), dc::kOfferEvents.size());
  EXPECT_STREQ(protocol.offer->events[0].name, dc::kOfferEvents[0]);
}

INSTANTIATE_TEST_SUITE_P(Both, DataControlProtocol, testing::ValuesIn(kProtocols),
                         [](const auto& info) { return std::string(info.param.name); });

// Each row gives Chosen an announced interface and the protocol already bound. Ext is chosen even
// after wlr, wlr only when nothing is bound, and nullptr means the announcement selects nothing.
// Both orders of announcement are covered, so the outcome ends at ext either way.
TEST(DataControlProtocolChoice, ExtWhereverOfferedAndTheWlrOneOnlyFirst) {
  struct Case {
    const char* interface;
    const dc::Protocol* bound;
    const dc::Protocol* chosen;
  };
  const Case cases[] = {
      {"zwlr_data_control_manager_v1", nullptr, &dc::kWlr},
      {"ext_data_control_manager_v1", nullptr, &dc::kExt},
      {"ext_data_control_manager_v1", &dc::kWlr, &dc::kExt},
      {"zwlr_data_control_manager_v1", &dc::kExt, nullptr},
      {"wl_seat", nullptr, nullptr},
      {"wl_data_device_manager", &dc::kWlr, nullptr},
  };
  for (const Case& c : cases) {
    // `bound` is null in the rows where nothing was bound before, so the message checks it before
    // reading the manager's name.
    EXPECT_EQ(dc::Chosen(c.interface, c.bound), c.chosen)
        << c.interface << " after " << (c.bound != nullptr ? c.bound->manager->name : "none");
  }
}

}  // namespace
