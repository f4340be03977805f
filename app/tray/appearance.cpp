/*
 * Derives the tray icon's face and tooltip from a snapshot alone, without keeping state.
 */
#include "app/tray/appearance.hpp"

#include "app/config/names.hpp"
#include "app/tray/menu_model.hpp"

namespace rurored::tray {

Face face_for(const daemon::Snapshot& snapshot) {
  using daemon::ConnState;
  switch (snapshot.state) {
    case ConnState::SigningIn:
    case ConnState::NeedsLogin:
    case ConnState::NeedsApproval:
      return Face::badge;
    case ConnState::Disconnected:
    case ConnState::Unavailable:
      return Face::dimmed;
    case ConnState::Ruroreded:
    case ConnState::Starting: {
      const auto& device = snapshot.device;
      // 0 and 1 days left give the badge, while 2 or more, a negative count or no expiry keep the
      // normal face.
      const bool expiring = device && device->keyExpiryDays &&
                            (*device->keyExpiryDays == 0 || *device->keyExpiryDays == 1);
      return expiring ? Face::badge : Face::normal;
    }
  }
  return Face::normal;
}

// The reachable flag changes the text only when the state is Unavailable.
std::string tooltip_for(const daemon::Snapshot& snapshot) {
  return std::string(config::PRODUCT_NAME) + " \u2014 " +
         status_line(snapshot.reachable, snapshot.state);
}

}  // namespace rurored::tray
