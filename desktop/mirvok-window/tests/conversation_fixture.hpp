// A signed-in window with a person and a group conversation listed, the peer one open and its
// history loaded, for the selection and conversation-event tests.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

#include <string>
#include <vector>

#include "mirvok-window/window_features.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {

// A confirmed message as the service numbers it.
inline ChatMessage numbered(const ConversationKey& conversation, std::string sender,
                            std::uint64_t seq) {
    ChatMessage m = message(conversation, std::move(sender), seq);
    m.id = std::to_string(90'000 + seq);
    return m;
}

struct ConversationFixture {
    WindowFixture f;
    ChatWindow& chat;
    bool foreground = true;

    ConversationFixture() : chat(f.open()) {
        f.sign_in({kPeer, kGroup});
        chat.set_foreground_test([this] { return foreground; });
        chat.session.open_conversation = kPeer;
        chat.session.stored_messages[kPeer] = {numbered(kPeer, kOther, 5)};
        chat.features().history.requests.loaded.insert(kPeer);
        f.worker().clear();
    }

    core::ConversationSummary& row(const ConversationKey& key) {
        for (core::ConversationSummary& r : chat.session.conversation_rows) {
            if (r.key == key) {
                return r;
            }
        }
        throw std::logic_error("conversation not listed");
    }
    std::string composer() const {
        return chat.features().composer.message_input()->toPlainText().toStdString();
    }
    // Typed by the user: the input's own change.
    void type(const std::string& text) {
        chat.features().composer.message_input()->setPlainText(QString::fromStdString(text));
    }
    std::vector<K> kinds() const { return f.fake->last().kinds(); }
    void refuse(std::set<K> kinds) { f.worker().script.refused_kinds = std::move(kinds); }
};

}  // namespace mirvok::window::test
