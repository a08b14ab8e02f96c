// Following a pointer to a message of the open conversation. A loaded message is scrolled to on
// the next frame (the timeline's `scroll_target`, which its reset forgets); any other opens the
// located context, inline in place of the timeline or as a popup, from the session's confirmed
// messages when they hold it, else from the worker (the service, or the local cache for a local
// context). Only the answer for the context's conversation and target, of its own kind (local or
// not), is applied. A reminder jump keeps its target while its context loads: once the target
// shows, the mention reminders of that message are completed. Later clears, deletions, edits and
// recalls of its conversation reach the context. UI thread only.
#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <span>

#include "mirvok-window/attachments/preview_opening.hpp"
#include "mirvok-window/chat_history/history_feature.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/located/located_context.hpp"
#include "mirvok-window/reminders/reminders_feature.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

struct LocatedTarget {
    ConversationKey conversation;
    std::uint64_t seq = 0;
    bool operator==(const LocatedTarget&) const = default;
};

class LocatedFeature {
  public:
    // Takes the timeline's quote clicks and the image viewer's "定位到消息": both open with the
    // service's lookup.
    LocatedFeature(WindowServices& services, HistoryFeature& history, TimelineFeature& timeline,
                   RemindersFeature& reminders, PreviewOpening& previews);
    ~LocatedFeature();
    LocatedFeature(const LocatedFeature&) = delete;
    LocatedFeature& operator=(const LocatedFeature&) = delete;

    std::optional<LocatedContext> context;
    // A reminder whose message is being located.
    std::optional<LocatedTarget> reminder_locate_target;
    // The pinned banner's cursor, kept raw (only drawing clamps it), and whether the user hid it.
    std::uint64_t pinned_banner_index = 0;
    bool pinned_banner_hidden = false;

    // A pointer inside the open conversation: scrolls to a loaded message, else locates inline.
    void open_message_context(const ConversationKey& conversation, std::uint64_t seq, bool local);
    // A reminder's jump (reminder_jump.cpp): a loaded message is scrolled to and its mention
    // reminders completed at once; any other is remembered and located inline, and a repeated
    // jump to it while it loads does nothing.
    void jump_to_message_seq(const ConversationKey& conversation, std::uint64_t seq);
    // Opens the context directly (replacing any), inline or as a popup.
    void locate_message(const ConversationKey& conversation, std::uint64_t seq, bool shown_inline,
                        bool local);
    // Closes the context; true when one was open. An inline one gives the timeline back its
    // follow state and, when it was read locally, the newest page again.
    bool return_to_conversation();
    // Drops the context without the return's steps.
    void close_located_context();
    // Forgets the jump targets.
    void clear_located_anchor();
    // A context shown in place of the timeline.
    bool located_context_shown() const;
    // The banner shows the first pinned message again, hidden or not.
    void reset_pinned_banner();
    // The timeline whose attachment cards and their clicks the context's blocks share.
    TimelineFeature& timeline_feature() const { return timeline_; }
    // The context's messages when it shows a list for `conversation`.
    std::span<const ChatMessage> located_context_messages(
        const ConversationKey& conversation) const;

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::MessageLocated, K::MessageLocatedLocally, K::HistoryCleared,
                               K::MessagesDeleted, K::MessagesDeletedLocally,
                               K::MessageExtrasSynced, K::MessageUpdated, K::ConversationRemoved,
                               K::GroupLeft, K::PinnedMessagesSyncRequested>;
    void on(const E::MessageLocated& event);
    void on(const E::MessageLocatedLocally& event);
    // The context's conversation changed: a clear through its target closes it.
    void on(const E::HistoryCleared& event);
    void on(const E::MessagesDeleted& event);
    void on(const E::MessagesDeletedLocally& event);
    void on(const E::MessageExtrasSynced& event);
    // A recall, or the new text of an edited message.
    void on(const E::MessageUpdated& event);
    // The open conversation gone, or its pinned list asked for again: the banner starts over.
    void on(const E::ConversationRemoved& event);
    void on(const E::GroupLeft& event);
    void on(const E::PinnedMessagesSyncRequested& event);

  private:
    bool is_open(const ConversationKey& conversation) const;
    void apply_located_message(const ConversationKey& conversation, std::uint64_t seq,
                               const expected<std::vector<ChatMessage>, std::string>& page);
    // Completes the mention reminders of that message.
    void complete_reminders_for_message(const ConversationKey& conversation, std::uint64_t seq);
    void apply_deleted_to_context(const ConversationKey& conversation,
                                  std::span<const std::string> ids);
    void apply_edit_to_context(const ConversationKey& conversation, const std::string& id,
                               const std::optional<std::string>& new_text);
    void scroll_to_jump_target(const ConversationKey& conversation, std::uint64_t seq);

    WindowServices& services_;
    HistoryFeature& history_;
    TimelineFeature& timeline_;
    RemindersFeature& reminders_;
    PreviewOpening& previews_;
    // Next-frame callbacks die with the feature.
    QObject frame_guard_;
};

}  // namespace mirvok::window
