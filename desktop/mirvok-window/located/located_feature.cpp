/*
 * Jumps to a message of the open conversation, either by scrolling the timeline that already holds
 * it or by opening a context filled from stored messages or by the worker. `open_message_context`
 * makes that choice and `locate_message` builds the context; stored slices and worker answers both
 * end in `apply_located_message`. The context is replaced on each new locate, so answers are
 * matched to it by conversation, sequence and local flag. Later clears, deletions and edits are
 * passed on to it only when their conversation matches.
 */
#include "mirvok-window/located/located_feature.hpp"

#include <QTimer>

#include <memory>
#include <string>
#include <utility>

#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/view_collectors.hpp"

namespace mirvok::window {

LocatedFeature::LocatedFeature(WindowServices& services, HistoryFeature& history,
                               TimelineFeature& timeline, RemindersFeature& reminders,
                               PreviewOpening& previews)
    : services_(services),
      history_(history),
      timeline_(timeline),
      reminders_(reminders),
      previews_(previews) {
    const auto open_remote = [this](const ConversationKey& conversation, std::uint64_t seq) {
        open_message_context(conversation, seq, false);
    };
    timeline_.quote_clicked = open_remote;
    previews_.locate_message = open_remote;
    timeline_.timeline_replaced = [this] { return located_context_shown(); };
}

// The hooks set in the constructor capture `this`, so they are cleared here before the timeline or
// previews could call them on a destroyed object. Both must therefore outlive this feature.
LocatedFeature::~LocatedFeature() {
    timeline_.quote_clicked = nullptr;
    previews_.locate_message = nullptr;
    timeline_.timeline_replaced = nullptr;
}

bool LocatedFeature::is_open(const ConversationKey& conversation) const {
    return services_.session_model().is_open(conversation);
}

void LocatedFeature::open_message_context(const ConversationKey& conversation, std::uint64_t seq,
                                          bool local) {
    if (seq == 0 || !is_open(conversation)) {
        return;
    }
    const session::MessageListView view =
        services_.session_model().conversation_messages(conversation);
    // A message the timeline already holds needs no context: any open one is closed so the
    // timeline shows again, and following the newest message is switched off so it does not
    // compete with the jump.
    for (const ChatMessage& m : view) {
        if (m.seq == seq) {
            reminder_locate_target.reset();
            context.reset();
            timeline_.follow_newest = false;
            timeline_.timeline.scroll_target = seq;
            // The scroll waits for the next turn of the event loop. `frame_guard_` is the timer's
            // context object, so the callback is dropped if that object is destroyed first.
            QTimer::singleShot(0, &frame_guard_, [this, conversation, seq] {
                scroll_to_jump_target(conversation, seq);
            });
            services_.request_render();
            return;
        }
    }
    timeline_.timeline.scroll_target.reset();
    locate_message(conversation, seq, true, local);
}

void LocatedFeature::scroll_to_jump_target(const ConversationKey& conversation, std::uint64_t seq) {
    // By the time the timer fires, the conversation may have changed or another jump may have
    // replaced the target; a stale callback then does nothing. The list is read again for the same
    // reason, since positions may have moved.
    if (!is_open(conversation) || timeline_.timeline.scroll_target != seq) {
        return;
    }
    const session::MessageListView view =
        services_.session_model().conversation_messages(conversation);
    std::size_t position = 0;
    for (const ChatMessage& m : view) {
        if (m.seq == seq) {
            // Item 0 is the history header.
            timeline_.timeline.set_scroll_top({position + 1, 0});
            services_.request_render();
            return;
        }
        ++position;
    }
}

void LocatedFeature::locate_message(const ConversationKey& conversation, std::uint64_t seq,
                                    bool shown_inline, bool local) {
    if (seq == 0 || !is_open(conversation)) {
        return;
    }
    if (shown_inline) {
        timeline_.follow_newest = false;
    }
    // A waiting reminder target survives only an inline locate of the same message. Otherwise a
    // later answer could complete reminders for a message the user has moved on from.
    if (!shown_inline || reminder_locate_target != LocatedTarget{conversation, seq}) {
        reminder_locate_target.reset();
    }
    // A fresh context starts as loading with no overrides, so nothing recorded for an earlier
    // target carries over.
    context.emplace();
    context->conversation = conversation;
    context->target = seq;
    context->shown_inline = shown_inline;
    context->local = local;

    const session::SessionModel& session = services_.session_model();
    // A clear through 50 covers sequence 50 itself, so this fails at once and no request is sent.
    if (cleared_through(session, conversation) >= seq) {
        context->apply_failure(std::string(kLocatedClearedText));
        services_.request_render();
        return;
    }
    if (const auto stored = session.stored_messages.find(conversation);
        stored != session.stored_messages.end()) {
        // Stored messages answer without the worker. The slice still passes the context's filter,
        // so a hidden target ends in the failure text here and is not requested.
        if (auto slice = located_slice(stored->second, seq)) {
            apply_located_message(conversation, seq, std::move(*slice));
            services_.request_render();
            return;
        }
    }
    core::RequestPtr request;
    if (local) {
        request = std::make_unique<core::WorkerRequest::LocateMessageLocally>(conversation, seq);
    } else {
        request = std::make_unique<core::WorkerRequest::LocateMessage>(conversation, seq);
    }
    // A refused request will bring no answer, so the context is failed here; it would otherwise
    // stay loading.
    if (services_.submit(std::move(request))) {
        services_.show_status({});
    } else {
        services_.show_status(std::string(kBusyText));
        context->apply_failure(std::string(kLocatedBusyText));
    }
    services_.request_render();
}

void LocatedFeature::apply_located_message(
    const ConversationKey& conversation, std::uint64_t seq,
    const expected<std::vector<ChatMessage>, std::string>& page) {
    // Drops an answer for a context that has since been closed or replaced by one with another
    // target.
    if (!context || context->conversation != conversation || context->target != seq) {
        return;
    }
    const bool found = page ? context->apply_page(*page, services_.session_model())
                            : (context->apply_failure(page.error()), false);
    // The reminder target is used up by the first matching answer, but its reminders are completed
    // only when the message was really found.
    if (reminder_locate_target == LocatedTarget{conversation, seq}) {
        reminder_locate_target.reset();
        if (found) {
            complete_reminders_for_message(conversation, seq);
        }
    }
}

void LocatedFeature::complete_reminders_for_message(const ConversationKey& conversation,
                                                    std::uint64_t seq) {
    std::vector<std::uint64_t> ids;
    for (std::int64_t id :
         collect_mention_reminder_ids(services_.session_model().reminder_list, conversation, seq)) {
        ids.push_back(static_cast<std::uint64_t>(id));
    }
    reminders_.complete_reminders(std::move(ids));
}

bool LocatedFeature::return_to_conversation() {
    if (!context) {
        return false;
    }
    // The context is moved out and reset first, so `located_context_shown` already answers false
    // while the timeline and history are updated below.
    const LocatedContext closed = std::move(*context);
    context.reset();
    reminder_locate_target.reset();
    if (closed.shown_inline) {
        // While new messages are still unseen, the follow state is left alone.
        if (timeline_.unseen_new_messages.empty()) {
            timeline_.set_follow_bottom(timeline_.timeline_at_bottom());
        }
        if (closed.local && is_open(closed.conversation)) {
            history_.load_history(closed.conversation, false);
        }
    }
    return true;
}

// Drops only the context: unlike `return_to_conversation`, it keeps the reminder target and leaves
// the timeline's follow state and the history untouched.
void LocatedFeature::close_located_context() {
    context.reset();
}

void LocatedFeature::clear_located_anchor() {
    reminder_locate_target.reset();
    // Also cancels a scroll still waiting on its timer, because the callback compares this target
    // with its own sequence.
    timeline_.timeline.scroll_target.reset();
}

bool LocatedFeature::located_context_shown() const {
    return context && context->shown_inline;
}

// The span points into the context's own list, so it must not be kept across a change or close of
// the context. Loading and failed contexts give an empty span.
std::span<const ChatMessage> LocatedFeature::located_context_messages(
    const ConversationKey& conversation) const {
    if (!context || context->conversation != conversation || !context->messages()) {
        return {};
    }
    return *context->messages();
}

void LocatedFeature::on(const E::MessageLocated& event) {
    // The local flag keeps the two kinds of answer apart when both concern the same conversation
    // and sequence.
    if (context && !context->local) {
        apply_located_message(event.conversation, event.target_seq, event.page);
    }
}

void LocatedFeature::on(const E::MessageLocatedLocally& event) {
    if (context && context->local) {
        apply_located_message(event.conversation, event.target_seq, event.page);
    }
}

void LocatedFeature::on(const E::HistoryCleared& event) {
    if (context && context->conversation == event.conversation &&
        !context->apply_history_clear(event.cleared_through)) {
        context.reset();
    }
}

void LocatedFeature::apply_deleted_to_context(const ConversationKey& conversation,
                                              std::span<const std::string> ids) {
    if (context && context->conversation == conversation) {
        context->apply_deleted(ids);
    }
}

void LocatedFeature::on(const E::MessagesDeleted& event) {
    apply_deleted_to_context(event.conversation, event.message_ids);
}

void LocatedFeature::on(const E::MessagesDeletedLocally& event) {
    apply_deleted_to_context(event.conversation, event.message_ids);
}

void LocatedFeature::apply_edit_to_context(const ConversationKey& conversation,
                                           const std::string& id,
                                           const std::optional<std::string>& new_text) {
    if (context && context->conversation == conversation) {
        context->apply_edit(id, new_text);
    }
}

void LocatedFeature::on(const E::MessageExtrasSynced& event) {
    // Changes apply in the order given, so of several edits to one message the last wins, unless a
    // recall came before it.
    for (const core::MessageExtraChange& change : event.changes) {
        apply_edit_to_context(event.conversation, change.message_id, change.new_text);
    }
}

void LocatedFeature::on(const E::MessageUpdated& event) {
    const ChatMessage& m = event.message;
    // Recall is tested first, so a message both edited and recalled counts as recalled. An update
    // that is neither leaves the context as it is.
    if (m.is_recalled()) {
        apply_edit_to_context(m.conversation, m.id, std::nullopt);
    } else if (m.edited) {
        apply_edit_to_context(m.conversation, m.id, m.text);
    }
}

}  // namespace mirvok::window
