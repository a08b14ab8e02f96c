// Which keys the window may show, in the order a pass walks them, and the passes over them.
#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_set>

#include "mirvok-window/avatar/avatar_fetching.hpp"
#include "mirvok-window/view_collectors.hpp"

namespace mirvok::window {

namespace {

// The rows around the visible ones whose senders a group's timeline shows.
constexpr std::uint64_t kCandidateMargin = 3;
// Caps the work for one call however many rows the view reports as visible.
constexpr std::size_t kCandidateMessages = 32;

// Null means no key or no loaded member list; a loaded but empty list is not null. The pointer
// leads into the session's own map, so it must not be kept across a change of the members.
const std::vector<core::DirectoryEntry>* members_of(const session::SessionModel& session,
                                                    const std::optional<ConversationKey>& key) {
    if (!key) {
        return nullptr;
    }
    const auto members = session.group_members.find(*key);
    return members == session.group_members.end() ? nullptr : &members->second;
}

bool manages(std::uint8_t role) {
    return role == core::kGroupRoleOwner || role == core::kGroupRoleAdministrator;
}

}  // namespace

std::vector<ConversationKey> AvatarFetching::profile_fetch_candidates() const {
    const session::SessionModel& session = services_.session_model();
    // An unset `sender_avatars_shown` counts as shown.
    if (!session.open_conversation || session.open_conversation->kind != kGroupConversation ||
        media_cache_clearing || (sender_avatars_shown && !sender_avatars_shown())) {
        return {};
    }
    const auto loaded = session.stored_messages.find(*session.open_conversation);
    if (loaded == session.stored_messages.end()) {
        return {};
    }
    const ChatTimeline& list = timeline_.timeline;
    const std::uint64_t first = list.first_visible_index();
    // The indices are unsigned, so the margin is subtracted only when it fits: first 2 starts at
    // 0, first 10 at 7. With last 20 the end is 23 and 16 messages are examined; with last 60 the
    // span of 56 is cut to 32.
    const std::uint64_t start = first > kCandidateMargin ? first - kCandidateMargin : 0;
    const std::uint64_t end = list.last_visible_index() + kCandidateMargin;
    const std::size_t examine =
        end > start ? std::min<std::size_t>(end - start, kCandidateMessages) : 0;
    return collect_sender_keys(loaded->second, start, examine, session.own_user_id);
}

// `announce` drops a key for which this is false without leaving a mark, so a new place that shows
// avatars needs its test here or its pictures stay outdated after an announcement.
bool AvatarFetching::relevant(const ConversationKey& key) const {
    const session::SessionModel& session = services_.session_model();
    const bool person = key.kind == kPersonConversation;
    if (person && key.channel_id == session.own_user_id) {
        return true;
    }
    if (cache.contains(key) || requests_in_flight.contains(key) || session.is_open(key) ||
        (person && contact_card_user == key.channel_id) ||
        std::ranges::find(session.conversation_rows, key, &core::ConversationSummary::key) !=
            session.conversation_rows.end()) {
        return true;
    }
    if (const auto* members = members_of(session, session.open_conversation);
        members && std::ranges::find(*members, key, &core::DirectoryEntry::key) != members->end()) {
        return true;
    }
    if (person) {
        const std::vector<ConversationKey> senders = profile_fetch_candidates();
        if (std::ranges::find(senders, key) != senders.end()) {
            return true;
        }
    }
    return std::ranges::find(session.directory_entries, key, &core::DirectoryEntry::key) !=
           session.directory_entries.end();
}

std::vector<ConversationKey> AvatarFetching::member_page_keys() const {
    const session::SessionModel& session = services_.session_model();
    const auto* members = members_of(session, session.open_conversation);
    if (!members_window || !members) {
        return {};
    }
    // A non-null `members` implies an open conversation, so the dereference holds. Page 2 of the
    // window passes 128 as its start.
    const bool show_blacklisted = manages(my_group_role(session, *session.open_conversation));
    std::vector<ConversationKey> keys;
    for (const core::DirectoryEntry* member :
         collect_text_matches(*members, members_window->lowered_query, show_blacklisted,
                              members_window->page * kMemberPageSize, kMemberPageSize)) {
        keys.push_back(member->key);
    }
    return keys;
}

void AvatarFetching::schedule_avatar_fetches(bool forced) {
    if (media_cache_clearing) {
        return;
    }
    // Marking the cached keys stale outlasts this pass: a key it does not reach, or whose request
    // is refused, stays due until a request for it is accepted.
    if (forced) {
        for (const auto& [key, entry] : cache) {
            stale.insert(key);
        }
        seen_since_switch.clear();
    }
    // Mirrors the queue so that a repeated key is found without scanning. It stays accurate
    // because nothing is taken from the queue until all keys have been considered.
    std::unordered_set<ConversationKey> queued(fetch_queue.begin(), fetch_queue.end());
    const auto consider = [&](const ConversationKey& key) {
        if ((key.kind != kPersonConversation && key.kind != kGroupConversation) ||
            key.channel_id.empty()) {
            return;
        }
        // A key in flight is not queued, as draining would just discard it. The mark makes
        // `end_request` ask again once the running request is over.
        if (requests_in_flight.contains(key)) {
            if (forced || stale.contains(key)) {
                refresh_needed.insert(key);
            }
        } else if ((forced || !cache.contains(key) || stale.contains(key)) &&
                   queued.insert(key).second) {
            fetch_queue.push_back(key);
        }
    };

    const session::SessionModel& session = services_.session_model();
    // The order of the `consider` calls from here on is the order in which new keys join the back
    // of the queue.
    consider(ConversationKey{session.own_user_id, kPersonConversation});
    if (session.open_conversation) {
        consider(*session.open_conversation);
    }
    if (contact_card_user) {
        consider(ConversationKey{*contact_card_user, kPersonConversation});
    }
    std::vector<ConversationKey> priority;
    if (forced) {
        priority = profile_fetch_candidates();
        std::ranges::for_each(priority, consider);
    }
    for (const core::ConversationSummary& row : session.conversation_rows) {
        consider(row.key);
    }
    for (const core::DirectoryEntry& entry : session.directory_entries) {
        consider(entry.key);
    }
    if (const auto* members = members_of(session, session.open_conversation)) {
        // Only members that are not suspended count towards the limit: if the first two are
        // suspended, the third to the tenth are considered.
        std::size_t taken = 0;
        for (const core::DirectoryEntry& member : *members) {
            if (taken == kAvatarMembersConsidered) {
                break;
            }
            if (!member.suspended) {
                consider(member.key);
                ++taken;
            }
        }
    }
    const std::vector<ConversationKey> page = member_page_keys();
    std::ranges::for_each(page, consider);

    // On a forced pass the visible senders come ahead of the member page. Reordering has to
    // precede the drain, or the free slots would go to whichever keys were queued earlier.
    priority.insert(priority.end(), page.begin(), page.end());
    prioritize_avatar_fetches(priority);
    start_avatar_fetches();
}

void AvatarFetching::request_missing_profiles(std::span<const ConversationKey> keys) {
    const session::SessionModel& session = services_.session_model();
    std::vector<ConversationKey> missing =
        collect_missing_avatar_keys(keys, [&](const ConversationKey& key) {
            return !cache.contains(key) && !requests_in_flight.contains(key) &&
                   !batch_requested.contains(key) && !session.disbanded_groups.contains(key);
        });
    if (missing.empty()) {
        return;
    }
    // The keys are marked only when the worker accepts the batch, so a refused batch can be asked
    // for again; once marked, a key is left out of later batches.
    if (services_.submit(std::make_unique<core::WorkerRequest::LoadAvatars>(missing))) {
        batch_requested.insert(missing.begin(), missing.end());
    }
}

void AvatarFetching::fetch_profiles_for_visible_conversations(
    std::span<const ConversationKey> visible) {
    if (media_cache_clearing || visible.empty()) {
        return;
    }
    // The batch load is for people; a group's avatar comes with the passes.
    std::vector<ConversationKey> people;
    std::ranges::copy_if(visible, std::back_inserter(people), [](const ConversationKey& key) {
        return key.kind == kPersonConversation;
    });
    request_missing_profiles(people);
    // Every row in view has been considered, its group too.
    seen_since_switch.insert(visible.begin(), visible.end());
    // Runs even when no profile was missing, so scrolling also gives waiting keys a chance after
    // an earlier refusal.
    start_avatar_fetches();
}

}  // namespace mirvok::window
