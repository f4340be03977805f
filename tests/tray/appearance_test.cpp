/*
 * Pins down which tray face and tooltip a daemon snapshot produces. Each row of the table becomes
 * one test: its state and expiry go into a reachable Snapshot, face_for turns that into a face,
 * and the result is compared with the row. The tooltip test hands snapshots straight to
 * tooltip_for, including a default one, whose expected text says the service is not running.
 */
#include <gtest/gtest.h>

#include "app/tray/appearance.hpp"

namespace rurored {
namespace {

using daemon::ConnState;
using rurored::tray::Face;

struct FaceCase {
  const char* name;
  ConnState state;
  std::optional<std::int64_t> expiry_days;
  bool device = true;
  Face want;
};

// Near expiry raises the badge at 0 or 1 days, and 2 is already normal. The state can outrank the
// expiry: Disconnected stays dimmed at 0 days, and NeedsLogin has the badge even at 9.
const FaceCase kFaces[] = {
    {.name = "connected", .state = ConnState::Ruroreded, .want = Face::normal},
    {.name = "connected_expires_tomorrow",
     .state = ConnState::Ruroreded,
     .expiry_days = 1,
     .want = Face::badge},
    {.name = "connected_expires_today",
     .state = ConnState::Ruroreded,
     .expiry_days = 0,
     .want = Face::badge},
    {.name = "connected_two_days",
     .state = ConnState::Ruroreded,
     .expiry_days = 2,
     .want = Face::normal},
    {.name = "connected_without_device",
     .state = ConnState::Ruroreded,
     .expiry_days = 0,
     .device = false,
     .want = Face::normal},
    {.name = "starting_expires_today",
     .state = ConnState::Starting,
     .expiry_days = 0,
     .want = Face::badge},
    {.name = "starting", .state = ConnState::Starting, .want = Face::normal},
    {.name = "needs_login", .state = ConnState::NeedsLogin, .expiry_days = 9, .want = Face::badge},
    {.name = "signing_in", .state = ConnState::SigningIn, .want = Face::badge},
    {.name = "needs_approval", .state = ConnState::NeedsApproval, .want = Face::badge},
    {.name = "disconnected_expires_today",
     .state = ConnState::Disconnected,
     .expiry_days = 0,
     .want = Face::dimmed},
    {.name = "unavailable", .state = ConnState::Unavailable, .device = false, .want = Face::dimmed},
};

class FaceTest : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceTest, ChosenByState) {
  const FaceCase& c = GetParam();
  SCOPED_TRACE(c.name);
  daemon::Snapshot snapshot;
  snapshot.reachable = true;
  snapshot.state = c.state;
  // The expiry lives in the device, so a row with device set to false loses it:
  // connected_without_device has 0 days and still expects normal.
  if (c.device) snapshot.device = daemon::Device{.name = "laptop", .keyExpiryDays = c.expiry_days};
  EXPECT_EQ(rurored::tray::face_for(snapshot), c.want);
}

INSTANTIATE_TEST_SUITE_P(Faces, FaceTest, ::testing::ValuesIn(kFaces),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Tooltip, NamesTheApplicationAndTheState) {
  daemon::Snapshot connected;
  connected.reachable = true;
  connected.state = ConnState::Ruroreded;
  EXPECT_EQ(rurored::tray::tooltip_for(connected), "Vevodivo Rurored — Ruroreded");
  EXPECT_EQ(rurored::tray::tooltip_for(daemon::Snapshot{}),
            "Vevodivo Rurored — Vevodivo Networking service not running");
}

}  // namespace
}  // namespace rurored
