// The senders in view of the open group: each new one, or one whose avatar is due for a refresh,
// goes to the front of the fetch queue, the missing ones are asked for in one batch, and the
// queue drains.
#include <algorithm>
#include <vector>

#include "mirvok-window/avatar/avatar_fetching.hpp"

namespace mirvok::window {

void AvatarFetching::fetch_visible_profiles() {
    std::vector<ConversationKey> selected;
    for (ConversationKey& key : profile_fetch_candidates()) {
        if (stale.contains(key)) {
            // The running answer is older than the refresh: fetch again after it.
            if (requests_in_flight.contains(key)) {
                refresh_needed.insert(key);
                continue;
            }
        } else if (cache.contains(key) || !seen_since_switch.insert(key).second ||
                   requests_in_flight.contains(key)) {
            continue;
        }
        if (std::ranges::find(fetch_queue, key) == fetch_queue.end()) {
            fetch_queue.push_back(key);
        }
        if (std::ranges::find(selected, key) == selected.end()) {
            selected.push_back(std::move(key));
        }
    }
    prioritize_avatar_fetches(selected);
    request_missing_profiles(selected);
    start_avatar_fetches();
}

}  // namespace mirvok::window
