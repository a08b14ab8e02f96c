// The window's avatar bookkeeping and its fetching: the decoded avatars by key, the keys in
// flight, asked for in a batch, being uploaded, due for a refresh, with a wanted version or
// stale, those seen since the last switch, the fetch queue (front first) and the media cache's
// clearing flag. It takes the avatar events before the reducer (announcements 37 and 38, results
// 39 to 41, a left group 51) and keeps at most two keys in flight, uploads counted: a key the
// worker refuses goes back to the front and the draining stops until the next pass, result or
// tick. A scheduling pass queues each key the window may show that is missing, stale or (forced)
// cached, once, and brings what the member views show to the front. Avatar requests go straight
// to the worker and never touch the status text. UI thread only.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mirvok-window/avatar/avatar_cache.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/groups/group_roles.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

inline constexpr std::string_view kAvatarUpdateErrorText = "无法更新头像，请重试";
// Keys requested one at a time while fewer than this many are in flight.
inline constexpr std::size_t kAvatarFetchesInFlight = 2;
// Avatars are decoded within this many pixels, stills accepted.
inline constexpr std::uint64_t kAvatarPixelBudget = 16'000'000;
// The members of the selected conversation a pass considers, and a member page's size.
inline constexpr std::size_t kAvatarMembersConsidered = 8;
inline constexpr std::size_t kMemberPageSize = 64;

// A new text "无法更新头像，请重试".
std::string avatar_update_error_text();

// A cached version text read as an unsigned decimal number, one leading "+" allowed; none for an
// empty text, any other character or a value beyond 64 bits.
std::optional<std::uint64_t> parse_avatar_version(std::string_view text);
// The number of a cached version: its parse, else 0.
std::uint64_t avatar_version_number(std::string_view text);

// The group members window, while open: its lowered search text and its page.
struct MembersWindowPage {
    QString lowered_query;
    std::size_t page = 0;
};

class AvatarFetching {
  public:
    // Gives the timeline's scroll follow-up the visible senders' fetch.
    AvatarFetching(WindowServices& services, TimelineFeature& timeline);
    ~AvatarFetching();
    AvatarFetching(const AvatarFetching&) = delete;
    AvatarFetching& operator=(const AvatarFetching&) = delete;

    AvatarCache cache;
    std::unordered_set<ConversationKey> requests_in_flight;
    std::unordered_set<ConversationKey> batch_requested;
    std::unordered_set<ConversationKey> uploads_pending;
    std::unordered_map<ConversationKey, std::string> upload_errors;
    std::unordered_set<ConversationKey> refresh_needed;
    std::unordered_map<ConversationKey, std::uint64_t> wanted_versions;
    std::unordered_set<ConversationKey> stale;
    std::unordered_set<ConversationKey> seen_since_switch;
    std::deque<ConversationKey> fetch_queue;
    bool media_cache_clearing = false;

    // Whether the open group shows its senders' avatars (its "显示消息头像"); set by the chat
    // display settings while they live, on without them.
    std::function<bool()> sender_avatars_shown;

    // What the contact card and the group members window show, set by their views while open.
    std::optional<std::string> contact_card_user;
    std::optional<MembersWindowPage> members_window;

    // One request for the key: 60 with a wanted version, else 59 for a refresh, else 57 with the
    // cached version. Nothing while clearing, for a key in flight or a closed group; true when
    // the worker took it.
    bool request_avatar(const ConversationKey& key, bool refresh);
    // The key at once, ahead of the queue; refused, it waits at the queue's front.
    void request_avatar_first(const ConversationKey& key);
    // Asks in one batch for at most 24 of the keys that are in no cache, flight, batch or closed
    // group.
    void request_missing_profiles(std::span<const ConversationKey> keys);
    // Starts queued fetches while fewer than two are in flight.
    void start_avatar_fetches();
    // Those of the keys that wait in the queue and are not in flight go to its front, in order.
    void prioritize_avatar_fetches(std::span<const ConversationKey> keys);
    // A scheduling pass; a forced one reloads every cached avatar.
    void schedule_avatar_fetches(bool forced);
    // The senders of the open group's rows around the visible ones (other users, no notices).
    std::vector<ConversationKey> profile_fetch_candidates() const;
    // The visible senders (above) that are new since the switch or due for a refresh, a stale one
    // in flight only marked for a refetch: queued at the front in their order, the missing ones
    // asked for in one batch, then the queue drains. Rows already seen post nothing.
    void fetch_visible_profiles();
    // The conversation list's rows in view after a wheel turn: the missing profiles of their
    // people in a batch, marked seen, then the next queued fetch.
    void fetch_profiles_for_visible_conversations(std::span<const ConversationKey> visible);

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::AvatarChanged, K::AvatarVersionChanged, K::AvatarUpdated,
                               K::AvatarLoaded, K::AvatarMissing, K::GroupLeft>;
    void on(const E::AvatarChanged& event);
    void on(const E::AvatarVersionChanged& event);
    void on(const E::AvatarUpdated& event);
    void on(const E::AvatarLoaded& event);
    void on(const E::AvatarMissing& event);
    void on(const E::GroupLeft& event);

  private:
    bool closed(const ConversationKey& key) const;
    // Whether an announcement for the key concerns what the window shows.
    bool relevant(const ConversationKey& key) const;
    void announce(const ConversationKey& key, std::optional<std::uint64_t> version);
    void end_request(const ConversationKey& key);
    // Every occurrence of the key leaves the queue; it goes to the front; the queue drains.
    void queue_first_and_start(const ConversationKey& key);
    void store(const ConversationKey& key, const std::string& version, const Bytes& image);
    std::vector<ConversationKey> member_page_keys() const;

    WindowServices& services_;
    TimelineFeature& timeline_;
};

}  // namespace mirvok::window
