// The frame's steps before the reducer, routed by kind (event_routes.hpp) in this order: the
// sign-in, line and connection events (account_events.cpp); the registered features
// (window_features.hpp); the conversation-list,
// history, read-cursor and draft events (conversation_events.cpp); the late window effects of
// media, voice, queued sends and group invites (session_events.cpp). A step answering
// `Route::Done` ends the event's handling before the reducer. Each step is a view over the
// record for one event; `restoring` is the pump's restore byte.
#pragma once

#include "mirvok-window/event_routes.hpp"

namespace mirvok::window {

class ChatWindow;

struct AccountEventStep {
    ChatWindow& chat;
    bool& restoring;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::LoginCaptcha, K::SignInRequired, K::LoggedOut, K::SessionExpired,
                               K::LineProbed, K::LineCatalogDownloaded, K::ConnectivityChecked,
                               K::OwnProfileLoaded, K::LineConfirmed, K::LoggedIn,
                               K::ConnectionState, K::OperationFailed>;
    Route on(const E::LoginCaptcha& event);
    void on(const E::SignInRequired& event);
    Route on(const E::LoggedOut& event);
    Route on(const E::SessionExpired& event);
    void on(const E::LineProbed& event);
    void on(const E::LineCatalogDownloaded& event);
    Route on(const E::ConnectivityChecked& event);
    void on(const E::OwnProfileLoaded& event);
    Route on(const E::LineConfirmed& event);
    void on(const E::LoggedIn& event);
    void on(const E::ConnectionState& event);
    Route on(const E::OperationFailed& event);
};

struct ConversationEventStep {
    ChatWindow& chat;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims =
        EventClaims<K::HistoryLoadFailed, K::ConversationStatusText, K::HistoryPageLoaded,
                    K::HistoryPageReloaded, K::CachedHistoryLoaded, K::ReadCursors,
                    K::ConversationRefreshHint, K::HistoryStateChanged, K::HistoryCleared,
                    K::PinnedMessagesSyncRequested, K::ReactionsSyncRequested, K::UnreadClearFailed,
                    K::ConversationRemoved, K::GroupLeft, K::ChannelUpdated,
                    K::ConversationSyncRequested, K::ConversationDraftsSynced,
                    K::PendingDraftsLoaded>;
    void on(const E::HistoryLoadFailed& event);
    void on(const E::ConversationStatusText& event);
    void on(const E::HistoryPageLoaded& event);
    void on(const E::HistoryPageReloaded& event);
    void on(const E::CachedHistoryLoaded& event);
    void on(const E::ReadCursors& event);
    void on(const E::ConversationRefreshHint& event);
    void on(const E::HistoryStateChanged& event);
    void on(const E::HistoryCleared& event);
    void on(const E::PinnedMessagesSyncRequested& event);
    void on(const E::ReactionsSyncRequested& event);
    void on(const E::UnreadClearFailed& event);
    void on(const E::ConversationRemoved& event);
    void on(const E::GroupLeft& event);
    void on(const E::ChannelUpdated& event);
    void on(const E::ConversationSyncRequested& event);
    void on(const E::ConversationDraftsSynced& event);
    void on(const E::PendingDraftsLoaded& event);
};

struct LateWindowStep {
    ChatWindow& chat;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::MediaReady, K::MediaFailed, K::VoiceReady, K::MessageQueued,
                               K::GroupInviteLoaded>;
    Route on(const E::MediaReady& event);
    Route on(const E::MediaFailed& event);
    Route on(const E::VoiceReady& event);
    void on(const E::MessageQueued& event);
    Route on(const E::GroupInviteLoaded& event);
};

}  // namespace mirvok::window
