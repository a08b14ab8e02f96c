// The frame's steps before the reducer, routed by kind (event_routes.hpp) in this order: the
// sign-in and connection events (account_events.cpp); the registered features
// (window_features.hpp); the conversation-list,
// unread and removal events (conversation_events.cpp); the late window effects of
// media, voice and group invites (session_events.cpp). A step answering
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
    using Claims =
        EventClaims<K::SignInRequired, K::LoggedOut, K::SessionExpired, K::ConnectivityChecked,
                    K::OwnProfileLoaded, K::LoggedIn, K::ConnectionState, K::OperationFailed>;
    void on(const E::SignInRequired& event);
    Route on(const E::LoggedOut& event);
    Route on(const E::SessionExpired& event);
    Route on(const E::ConnectivityChecked& event);
    void on(const E::OwnProfileLoaded& event);
    void on(const E::LoggedIn& event);
    void on(const E::ConnectionState& event);
    Route on(const E::OperationFailed& event);
};

struct ConversationEventStep {
    ChatWindow& chat;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims =
        EventClaims<K::UnreadClearFailed, K::ConversationRemoved, K::GroupLeft, K::ChannelUpdated>;
    void on(const E::UnreadClearFailed& event);
    void on(const E::ConversationRemoved& event);
    void on(const E::GroupLeft& event);
    void on(const E::ChannelUpdated& event);
};

struct LateWindowStep {
    ChatWindow& chat;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::MediaReady, K::MediaFailed, K::VoiceReady, K::GroupInviteLoaded>;
    Route on(const E::MediaReady& event);
    Route on(const E::MediaFailed& event);
    Route on(const E::VoiceReady& event);
    Route on(const E::GroupInviteLoaded& event);
};

}  // namespace mirvok::window
