// Recalls, edits, deletions and clears of messages, here or on another device: before the session
// model takes such an event, whatever in the window still points at the changed messages lets
// go. The reply quote and the edit of the open composer and of the composer kept for a
// conversation left end, the messages leave the selection and the unseen list, their previews
// close; an edit's save ends with its result, and a deletion made elsewhere is carried into the
// local store (92). Each target helper checks the stash entry of the event's conversation first
// (an entry left with only a blank text goes), then the open composer when that conversation is
// open. Ids compare as texts. Holds no state of its own. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "mirvok-window/attachments/preview_opening.hpp"
#include "mirvok-window/chat/composer_feature.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/message_flow/confirmations_open.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

// The message belongs to `conversation` and has a sequence from 1 to `bound`.
bool sequence_within(const ChatMessage& message, const ConversationKey& conversation,
                     std::uint64_t bound);
// Any of a confirmation's messages does.
bool sequence_within(const ConfirmedMessages& messages, const ConversationKey& conversation,
                     std::uint64_t bound);

class MessageChangesFeature {
  public:
    MessageChangesFeature(WindowServices& services, ComposerFeature& composer,
                          TimelineFeature& timeline, WorkspaceFeature& workspace,
                          PreviewOpening& previews)
        : services_(services),
          composer_(composer),
          timeline_(timeline),
          workspace_(workspace),
          previews_(previews) {}

    // The edit and reply targets among the messages of a history page that count as recalled.
    void clear_recalled_reply_targets(const ConversationKey& conversation,
                                      std::span<const ChatMessage> page);
    void cancel_recalled_edit_targets(const ConversationKey& conversation,
                                      std::span<const ChatMessage> page);
    // An updated message: any update ends its edit; only a recall (the caller's test) its quote.
    void clear_recalled_reply_target(const ChatMessage& recalled);
    void cancel_updated_edit_target(const ChatMessage& updated);
    // Deleted ids, or ids recalled by an extras sync.
    void clear_reply_targets_by_ids(const ConversationKey& conversation,
                                    std::span<const std::string> ids);
    void cancel_edit_targets_by_ids(const ConversationKey& conversation,
                                    std::span<const std::string> ids);
    // A clear through `bound`: quotes at or below it; edits of a sequence from 1 to it.
    void clear_cleared_reply_targets(const ConversationKey& conversation, std::uint64_t bound);
    void cancel_cleared_edit_targets(const ConversationKey& conversation, std::uint64_t bound);
    // The window's part of a clear: skipped when the conversation's clear cursor already reaches
    // `bound`; the quotes, then (for the open conversation) the selection and the unseen list up
    // to it, a forward dialog and the open confirmations of a cleared message (closed, nothing
    // posted), then the edits.
    void apply_history_cleared(const ConversationKey& conversation, std::uint64_t bound);

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::HistoryPageLoaded, K::HistoryPageReloaded, K::CachedHistoryLoaded,
                               K::MessageExtrasSynced, K::MessageUpdated, K::MessageEdited,
                               K::MessagesDeletedLocally, K::MessagesDeleted, K::HistoryCleared>;
    void on(const E::HistoryPageLoaded& event);
    void on(const E::HistoryPageReloaded& event);
    void on(const E::CachedHistoryLoaded& event);
    // The recalls of the batch (the changes without a new text) leave the window.
    void on(const E::MessageExtrasSynced& event);
    // An edit's save ends first (even for an edit cancelled meanwhile); a recall leaves the
    // selection, its quotes and its previews; any update ends the message's edit.
    void on(const E::MessageUpdated& event);
    // Only for a save in flight: the refusal becomes that edit's notice, open or kept.
    void on(const E::MessageEdited& event);
    void on(const E::MessagesDeletedLocally& event);
    // Deleted on another device: the local store follows (92, a copy of the ids).
    void on(const E::MessagesDeleted& event);
    void on(const E::HistoryCleared& event);

  private:
    using QuoteTest = std::function<bool(const ReplyQuote&)>;
    using EditTest = std::function<bool(const ChatMessage&)>;
    void clear_reply_targets_where(const ConversationKey& conversation, const QuoteTest& hit);
    void cancel_edit_targets_where(const ConversationKey& conversation, const EditTest& hit);
    // A stash entry that holds nothing but a blank text goes, as the stash itself would.
    void drop_empty_stash_entry(const ConversationKey& conversation);
    void forget_removed_messages(const ConversationKey& conversation,
                                 std::span<const std::string> ids);
    void unselect(const ConversationKey& conversation, std::span<const std::string> ids);

    WindowServices& services_;
    ComposerFeature& composer_;
    TimelineFeature& timeline_;
    WorkspaceFeature& workspace_;
    PreviewOpening& previews_;
};

}  // namespace mirvok::window
