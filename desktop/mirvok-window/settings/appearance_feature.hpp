// The appearance switch: the mode is applied at once, then stored (appearance.hpp); a failed
// store keeps the mode and shows `appearance_status` until a later store succeeds.
#pragma once

#include <optional>
#include <string>

#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

class AppearanceFeature {
  public:
    explicit AppearanceFeature(WindowServices& services) : services_(services) {}

    std::optional<std::string> appearance_status;

    void set_appearance(bool dark);

    using Claims = EventClaims<>;

  private:
    WindowServices& services_;
};

}  // namespace mirvok::window
