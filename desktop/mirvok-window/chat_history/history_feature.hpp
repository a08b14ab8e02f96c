// History and older pages of the conversations: the page, server-sync and member requests with
// their bookkeeping (history_requests.hpp), the periodic resubmission of the refused ones, the
// older page near the top of the timeline and the history header it shows, and the events that
// answer them before the reducer (pages, load failures, sync outcomes, history changes).
// Reads the session through the services and writes only the older-page request there; the
// account feature's `server_sync_suspended` pauses the server syncs. UI thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "mirvok-window/account/account_feature.hpp"
#include "mirvok-window/chat_history/history_requests.hpp"
#include "mirvok-window/chat_history/older_history.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

class HistoryFeature {
  public:
    HistoryFeature(WindowServices& services, const AccountFeature& account)
        : services_(services), account_(account) {}

    HistoryRequests requests;
    std::unordered_map<ConversationKey, std::uint8_t> server_history_sync;

    // History and sync requests (history_requests.cpp). `force`: the conversation differs from
    // the one open before; the page is asked for unless already requested.
    bool history_requested(const ConversationKey& conversation) const;
    // True when a page request was accepted.
    bool load_history(const ConversationKey& conversation, bool force);
    void request_history_sync(const ConversationKey& conversation);
    // The conversation gets an idle sync entry unless it has one; then the idle ones are posted.
    void sync_server_history(const ConversationKey& conversation);
    void retry_sync_entries();
    void post_sync_entries();
    // Each idle server-history entry is fetched; an accepted one is loading.
    void fetch_idle_server_history();
    void load_group_members(const ConversationKey& conversation);
    bool conversation_has_unread(const ConversationKey& conversation) const;
    // The session holds a confirmed message of the conversation with a sequence.
    bool has_sequenced_message(const ConversationKey& conversation) const;
    // The requests and sync state of a conversation that is gone.
    void forget(const ConversationKey& conversation);
    // The deferred page and member requests of the open conversation are submitted again (those
    // of a conversation no longer open are dropped); true when the deferred page request was
    // accepted (deferred_requests.cpp).
    bool retry_deferred_requests();

    // Older history (older_history.cpp): where the next older page starts, whether none is left
    // (the exhausted set, or the earliest sequence after the clear cursor reached), what the
    // history header shows, and the request near the top of the timeline: only with the first
    // visible item at most 3 and more than the header visible, nothing outstanding and no newest
    // page requested. True when the older page was asked for and accepted.
    OldestKnownSeq oldest_known_seq(const ConversationKey& conversation) const;
    bool is_history_exhausted(const ConversationKey& conversation, bool known,
                              std::uint64_t sequence) const;
    HistoryHeader history_header(const ConversationKey& conversation) const;
    bool load_older_history_if_near_top(std::uint64_t first_visible, std::uint64_t last_visible);

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::HistoryLoadFailed, K::ConversationStatusText,
                               K::HistoryPageLoaded, K::HistoryPageReloaded, K::CachedHistoryLoaded,
                               K::ConversationRefreshHint, K::HistoryStateChanged>;
    void on(const E::HistoryLoadFailed& event);
    void on(const E::ConversationStatusText& event);
    void on(const E::HistoryPageLoaded& event);
    void on(const E::HistoryPageReloaded& event);
    void on(const E::CachedHistoryLoaded& event);
    void on(const E::ConversationRefreshHint& event);
    void on(const E::HistoryStateChanged& event);

  private:
    // A failed page load: unless a page is on its way, the conversation must be loaded again
    // when it has nothing to show.
    void mark_failed(const ConversationKey& conversation);
    // What every page event leaves in the bookkeeping; `reloaded` for 106, which keeps the
    // request in flight and ends a reload of the server history.
    void apply_page(const ConversationKey& conversation, bool reloaded);
    // 97 and 98: the history is synchronised again when it is open (or its state changed),
    // and its extras when it is open or has messages.
    void refresh_history(const ConversationKey& conversation, bool state_changed);

    WindowServices& services_;
    const AccountFeature& account_;
};

}  // namespace mirvok::window
