// The open confirmations about messages (a recall, a deletion): each dialog is kept with the
// conversation and the sequences of the messages its request names, so that a change of those
// messages can close it before anything is posted. The dialogs are watched, not owned: one that
// closed or went is forgotten. UI thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "mirvok-core/threads/queues.hpp"
#include "mirvok/chat_message.hpp"

class QObject;

namespace mirvok::window {

class WindowServices;

// The messages a confirmation is about: their conversation and their sequences (0 for a copy
// the server has not numbered).
struct ConfirmedMessages {
    ConversationKey conversation;
    std::vector<std::uint64_t> seqs;
};

class MessageConfirmations {
  public:
    // Watches `dialog` (none: nothing) as the question about `about`.
    void watch(QDialog* dialog, ConfirmedMessages about);
    // Closes each open one whose messages `hit` accepts as a cancel would: its request is
    // dropped unposted.
    void close_where(const std::function<bool(const ConfirmedMessages&)>& hit);

  private:
    struct Watched {
        QPointer<QDialog> dialog;
        ConfirmedMessages about;
    };
    void forget_closed();

    std::vector<Watched> open_;
};

// `confirm_dangerous_action` for a recall (90) or a deletion (91): its dialog is watched in
// `open` as a question about the request's messages.
void confirm_message_change(WindowServices& services, const QObject& alive,
                            MessageConfirmations& open, const QString& title,
                            const QString& confirm, core::RequestPtr request);

}  // namespace mirvok::window
