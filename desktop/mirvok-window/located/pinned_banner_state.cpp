// The pinned banner's cursor and hidden flag start over with the open conversation: on its
// selection (conversation_selection.cpp), its removal, leaving its group, and the notice on which
// its pinned list is asked for again.
#include "mirvok-window/located/located_feature.hpp"

namespace mirvok::window {

void LocatedFeature::reset_pinned_banner() {
    pinned_banner_index = 0;
    pinned_banner_hidden = false;
}

void LocatedFeature::on(const E::ConversationRemoved& event) {
    if (is_open(event.conversation)) {
        reset_pinned_banner();
    }
}

void LocatedFeature::on(const E::GroupLeft& event) {
    if (is_open(event.group)) {
        reset_pinned_banner();
    }
}

void LocatedFeature::on(const E::PinnedMessagesSyncRequested& event) {
    if (is_open(event.conversation)) {
        reset_pinned_banner();
    }
}

}  // namespace mirvok::window
