/*
 * Applies the chosen mode before trying to store it, so a disk failure cannot hold up the switch;
 * the writer's detailed error is replaced by one fixed text.
 */
#include "mirvok-window/settings/appearance_feature.hpp"

#include "mirvok-components/appearance.hpp"
#include "mirvok-window/settings/appearance.hpp"
#include "mirvok/data_directory.hpp"

namespace mirvok::window {

void AppearanceFeature::set_appearance(bool dark) {
    components::apply_appearance(dark);
    if (store_appearance(mirvok::data_directory(), dark)) {
        appearance_status.reset();
    } else {
        appearance_status = std::string(kAppearanceNotSavedText);
    }
    services_.request_render();
}

}  // namespace mirvok::window
