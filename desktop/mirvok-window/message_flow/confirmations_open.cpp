/*
 * Ties open confirmations to the messages they ask about, so that they can be withdrawn when those
 * messages change. Opening one copies the conversation and sequences out of the request, hands the
 * request to the dialog and records the dialog in a list. Closing by predicate rejects the
 * matching dialogs, and entries whose dialog is gone are purged on each visit to the list.
 */
#include "mirvok-window/message_flow/confirmations_open.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "mirvok-window/message_flow/confirmations.hpp"

namespace mirvok::window {

namespace {

// The messages a recall or a deletion names; none for any other request.
std::span<const ChatMessage> messages_to_change(const core::WorkerRequest& request) {
    using K = core::WorkerRequestKind;
    if (request.kind() == K::RevokeMessage) {
        const auto& recall = static_cast<const core::WorkerRequest::RevokeMessage&>(request);
        // A span of one element over the message inside the request: no copy is made, so it is
        // valid only while the request lives.
        return {&recall.message, 1};
    }
    if (request.kind() == K::DeleteMessages) {
        return static_cast<const core::WorkerRequest::DeleteMessages&>(request).messages;
    }
    return {};
}

}  // namespace

void MessageConfirmations::watch(QDialog* dialog, ConfirmedMessages about) {
    forget_closed();
    if (dialog) {
        open_.push_back({dialog, std::move(about)});
    }
}

void MessageConfirmations::close_where(const std::function<bool(const ConfirmedMessages&)>& hit) {
    forget_closed();
    // A rejection may run other code; the hits are taken out before any closes.
    std::vector<QPointer<QDialog>> closing;
    std::erase_if(open_, [&](Watched& w) {
        if (!hit(w.about)) {
            return false;
        }
        closing.push_back(std::move(w.dialog));
        return true;
    });
    for (const QPointer<QDialog>& dialog : closing) {
        // Checked again for each dialog, since rejecting an earlier one may have destroyed this
        // one.
        if (dialog) {
            dialog->reject();
        }
    }
}

void MessageConfirmations::forget_closed() {
    std::erase_if(open_, [](const Watched& w) { return w.dialog.isNull(); });
}

void confirm_message_change(WindowServices& services, const QObject& alive,
                            MessageConfirmations& open, const QString& title,
                            const QString& confirm, core::RequestPtr request) {
    ConfirmedMessages about;
    // The sequences are copied out before the request is moved below. When no dialog can open, the
    // request is destroyed inside that call, and this span would then dangle.
    const std::span<const ChatMessage> messages = messages_to_change(*request);
    if (!messages.empty()) {
        about.conversation = messages.front().conversation;
    }
    for (const ChatMessage& m : messages) {
        about.seqs.push_back(m.seq);
    }
    // A null dialog is fine here: watch ignores it and the copied details are discarded.
    open.watch(confirm_dangerous_action(services, alive, title, confirm, std::move(request)),
               std::move(about));
}

}  // namespace mirvok::window
