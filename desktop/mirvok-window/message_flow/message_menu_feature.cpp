/*
 * Opens the message menu and carries out what is picked in it. Each opening gets a fresh identity
 * and its handlers keep a snapshot of the message, because the session may change while the popup
 * is up. A pick therefore looks the message up again through `find_message_for_action` before it
 * acts. Recall and delete then go through a confirmation, reactions through
 * `toggle_message_reaction`, and the rest through `apply_message_action`. `message_menu` records
 * the target and `menu_view_` the popup; dismissal clears the target only if its identity still
 * matches.
 */
#include "mirvok-window/message_flow/message_menu_feature.hpp"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>

#include "mirvok-components/menu.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/message_flow/attachment_card.hpp"
#include "mirvok-window/message_flow/confirmations_open.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

namespace {

using core::WorkerRequest;

ReplyQuote reply_quote_of(const ChatMessage& m, const std::string& sender_name) {
    // The quoted text is cut to `kReplyQuoteChars`, and the attachment stays empty unless the
    // message has one.
    ReplyQuote quote{
        m.id,        m.seq, m.sender, sender_name, std::string(utf8::cut(m.text, kReplyQuoteChars)),
        std::nullopt};
    if (m.attachment) {
        MessageAttachment attachment;
        attachment.kind = m.content_type;
        attachment.path = *m.attachment;
        attachment.name = file_name_in_text(m);
        quote.attachment = std::move(attachment);
    }
    return quote;
}

}  // namespace

// Returns null and opens nothing when the message can no longer be acted on. Otherwise the
// returned menu deletes itself after dismissal, so callers must not keep the pointer.
QMenu* MessageMenuFeature::open_message_menu(const MessageMenuBinding& binding, QPoint pointer,
                                             int window_width,
                                             const std::optional<QString>& selected_text,
                                             QWidget& host) {
    if (!find_message_for_action(binding.message)) {
        return nullptr;
    }
    const ChatMessage& m = binding.message;
    // Saving edits are kept per conversation, then by message id; a conversation without an entry
    // has none.
    const auto saving = composer_.edits_saving.find(m.conversation);
    const bool edit_saving =
        saving != composer_.edits_saving.end() && saving->second.contains(m.id);
    const QUuid identity = QUuid::createUuid();
    MessageMenuHandlers handlers;
    // The snapshot, name and pin state are captured by value, since the row rebuilds its binding
    // at every paint and the reference would not last.
    handlers.action = [this, snapshot = m, name = binding.sender_name,
                       pinned = binding.pinned](std::uint8_t code) {
        on_message_menu_action(snapshot, code, name, pinned);
    };
    // Without a selection the handler stays empty.
    if (selected_text) {
        handlers.copy_selected = [this, snapshot = m, text = *selected_text] {
            on_copy_selected_text(snapshot, text);
        };
    }
    handlers.react = [this, identity, snapshot = m](const std::string& emoji) {
        reaction_pick_action(identity, snapshot, emoji);
    };
    QMenu* menu =
        build_message_context_menu(binding, selected_text, edit_saving, std::move(handlers), &host);
    // A popup only hides when it is done with; its dismissal also lets it go.
    components::on_menu_dismissed(*menu, [this, identity, menu] {
        // The identity keeps a late dismissal of an old menu from clearing the target of a newer
        // one. `deleteLater` waits for the event loop, so the menu is not destroyed while its own
        // code is still running.
        forget_message_menu(identity);
        menu->deleteLater();
    });
    // The previous popup has to be closed before `menu_view_` is overwritten, or nothing here
    // could reach it any more.
    close_menu_view();
    menu_view_ = menu;
    remember_message_menu(identity, m, pointer);
    // The place is worked out in window coordinates, so it is mapped to the screen through the
    // window and not through `host`.
    const QPoint place = message_menu_position(pointer, window_width, m.seq != 0);
    menu->popup(host.window()->mapToGlobal(place));
    menu->setFocus();
    return menu;
}

// The anchor is the raw press position, not the clamped corner where the popup appears.
void MessageMenuFeature::remember_message_menu(const QUuid& identity, ChatMessage message,
                                               QPoint anchor) {
    message_menu = MessageMenuTarget{std::move(message), identity, anchor};
    services_.request_render();
}

// Does nothing for an identity that is no longer the current one, so it may be called more than
// once.
void MessageMenuFeature::forget_message_menu(const QUuid& identity) {
    if (message_menu && message_menu->identity == identity) {
        message_menu.reset();
        services_.request_render();
    }
}

QMenu* MessageMenuFeature::open_menu_view() const {
    return menu_view_.data();
}

void MessageMenuFeature::close_menu_view() {
    if (QMenu* open = menu_view_.data()) {
        open->close();
    }
}

// Looks only in the open conversation and refuses recalled messages and notices. The result is a
// copy, so it stays valid when the stored list changes.
std::optional<ChatMessage> MessageMenuFeature::find_message_for_action(
    const ChatMessage& reference) const {
    const session::SessionModel& session = services_.session_model();
    if (session.open_conversation != reference.conversation) {
        return std::nullopt;
    }
    const auto list = session.stored_messages.find(reference.conversation);
    if (list == session.stored_messages.end()) {
        return std::nullopt;
    }
    const auto found = std::ranges::find_if(list->second, [&](const ChatMessage& m) {
        return message_identity_matches(&m, reference) != nullptr;
    });
    if (found == list->second.end() || found->is_recalled() ||
        is_notice_content_type(found->content_type)) {
        return std::nullopt;
    }
    return *found;
}

// The menu may have been open for a while, so the offered actions are worked out again from the
// current message and role. A code that is no longer among them is dropped silently.
void MessageMenuFeature::on_message_menu_action(const ChatMessage& snapshot, std::uint8_t code,
                                                const std::string& sender_name, bool pinned) {
    const std::optional<ChatMessage> now = find_message_for_action(snapshot);
    if (!now) {
        return;
    }
    const bool own = now->sender == services_.session_model().own_user_id;
    const std::vector<std::uint8_t> offered =
        context_actions(*now, own, timeline_.is_group_manager(now->conversation));
    if (std::ranges::find(offered, code) == offered.end()) {
        return;
    }
    // Recall and delete only prepare a request here and hand it to the confirmation. They carry
    // the current record, not the snapshot.
    if (code == action::kRecall) {
        confirm_message_change(services_, alive_, timeline_.message_confirmations,
                               QStringLiteral("撤回这条消息？"), QStringLiteral("撤回"),
                               std::make_unique<WorkerRequest::RevokeMessage>(*now));
        return;
    }
    if (code == action::kDelete) {
        confirm_message_change(
            services_, alive_, timeline_.message_confirmations, QStringLiteral("删除这条消息？"),
            QStringLiteral("删除"),
            std::make_unique<WorkerRequest::DeleteMessages>(std::vector<ChatMessage>{*now}));
        return;
    }
    // The remaining actions work on the snapshot, so copying yields the text as it was when the
    // menu opened.
    apply_message_action(code, snapshot, sender_name, pinned);
}

void MessageMenuFeature::apply_message_action(std::uint8_t code, const ChatMessage& m,
                                              const std::string& sender_name, bool pinned) {
    switch (code) {
        case action::kReply:
            composer_.reply_quote = reply_quote_of(m, sender_name);
            if (QPlainTextEdit* input = composer_.message_input()) {
                input->setFocus();
            }
            break;
        case action::kCopy:
            QApplication::clipboard()->setText(qtext(m.text));
            break;
        case action::kForward:
            preview_opening_.forward_previewed_message(m);
            break;
        case action::kSelect: {
            auto& selected = timeline_.selected_message_ids;
            // `erase` is both test and removal: a count above 0 means the message was selected and
            // is now deselected. It comes before the limit check so that deselecting still works
            // with a full selection.
            if (selected.erase(m.id) > 0) {
                break;
            }
            if (selected.size() >= kMaxSelectedMessages) {
                services_.show_status("最多选择 20 条消息");
                break;
            }
            selected.insert(m.id);
            break;
        }
        case action::kEdit:
            composer_.edit_selected_message(m);
            break;
        case action::kPin:
            // `pinned` is the state at opening, so the request does what the label promised. A
            // refused request shows the busy text; an accepted one clears the status line.
            if (services_.submit(std::make_unique<WorkerRequest::PinMessage>(!pinned, m))) {
                services_.show_status({});
            } else {
                services_.show_status(std::string(kBusyText));
            }
            break;
        case action::kCancelSend: {
            const session::SessionModel& session = services_.session_model();
            // An entry being sent or retried is left alone, as is a message without an outbox id;
            // the user gets no notice in either case.
            if (m.outbox_id && !session.outbox_in_flight.contains(*m.outbox_id) &&
                !session.retrying_outbox_ids.contains(*m.outbox_id)) {
                services_.post_command(std::make_unique<WorkerRequest::CancelOutboxMessage>(
                    *m.outbox_id, m.conversation));
            }
            break;
        }
        case action::kRetry:
            // Only the outbox id is checked here; `retry_outbox_message` makes its own checks on
            // the state of the send.
            if (m.outbox_id) {
                timeline_.retry_outbox_message(m.conversation, *m.outbox_id);
            }
            break;
        default:
            // An unknown code returns without asking for a render; the handled ones all reach the
            // request below, even if nothing changed.
            return;
    }
    services_.request_render();
}

void MessageMenuFeature::on_copy_selected_text(const ChatMessage& snapshot,
                                               const QString& selected) {
    const std::optional<ChatMessage> now = find_message_for_action(snapshot);
    // The selection is tested against the current text: if an edit has removed it meanwhile, the
    // clipboard stays as it was.
    if (now && !selected.isEmpty() && qtext(now->text).contains(selected)) {
        QApplication::clipboard()->setText(selected);
    }
}

void MessageMenuFeature::reaction_pick_action(const QUuid& identity, const ChatMessage& reference,
                                              const std::string& emoji) {
    // Counts only if this menu is still the remembered one and was opened on the same message. The
    // test must come before the menu is closed, because dismissal clears `message_menu` and the
    // pick would be lost.
    if (message_menu && message_menu->identity == identity &&
        message_identity_matches(&message_menu->target, reference)) {
        if (const std::optional<ChatMessage> now = find_message_for_action(reference)) {
            toggle_message_reaction(*now, emoji);
        }
    }
    // Needed because a reaction button does not close the popup by itself. It runs even when the
    // pick was ignored.
    close_menu_view();
    services_.request_render();
}

void MessageMenuFeature::toggle_message_reaction(const ChatMessage& message,
                                                 const std::string& emoji) {
    const session::SessionModel& session = services_.session_model();
    const auto record = session.reaction_states.find(message.conversation);
    const session::ReactionState* state =
        record == session.reaction_states.end() ? nullptr : &record->second;
    // One toggle per message at a time: a second pick is ignored while the first is pending.
    if (state && state->pending_toggles.contains(message.id)) {
        return;
    }
    // The expected outcome of the toggle. If the user's synced reaction is 👍, picking 👍 again
    // removes it and leaves this empty, while picking 😂 leaves 😂.
    std::optional<std::string> predicted = emoji;
    if (state) {
        if (const auto synced = state->by_message.find(message.id);
            synced != state->by_message.end()) {
            const auto mine = synced->second.find(session.own_user_id);
            if (mine != synced->second.end() && mine->second == emoji) {
                predicted.reset();
            }
        }
    }
    // Without a reaction record for the conversation the cursor starts at 0.
    const std::uint64_t cursor = state ? state->synced_seq : 0;
    // Submitted before anything is recorded, so a refused request leaves no predicted reaction
    // behind.
    if (!services_.submit(
            std::make_unique<WorkerRequest::ToggleReaction>(cursor, emoji, message))) {
        services_.show_status(std::string(kBusyText));
        services_.request_render();
        return;
    }
    services_.show_status({});
    // Only an added or changed reaction scrolls the row into view, not a removal. The test has to
    // precede the move of `predicted` below.
    if (predicted) {
        keep_in_view(message);
    }
    services_.bookkeeping().record_reaction_toggle(message.conversation, message.id,
                                                   std::move(predicted));
    services_.request_render();
}

void MessageMenuFeature::keep_in_view(const ChatMessage& message) {
    // When the view already follows the newest message, staying at the end is enough and no row is
    // looked up.
    if (timeline_.follow_newest && timeline_.timeline_at_bottom()) {
        timeline_.scroll_timeline_to_end();
        return;
    }
    const session::SessionModel& session = services_.session_model();
    const auto list = session.stored_messages.find(message.conversation);
    if (list == session.stored_messages.end()) {
        return;
    }
    const auto found = std::ranges::find_if(list->second, [&](const ChatMessage& m) {
        return message_identity_matches(&m, message) != nullptr;
    });
    // Item 0 is the history header: the message at position p is item p + 1.
    const auto item = static_cast<std::size_t>(found - list->second.begin()) + 1;
    // If the message is gone, `item` points past the last row, so the `end` test must come first.
    // A message at position 4 is item 5, and it is revealed only when it lies below the view.
    if (found != list->second.end() && timeline_.timeline.is_below_view(item)) {
        timeline_.timeline.reveal(item);
    }
}

}  // namespace mirvok::window
