// A signed-in window with the peer open and shown, for the preview opening and the image viewer:
// attachment messages, encoded pictures, and the timeline's card click.
#pragma once

#include <QApplication>

#include "conversation_fixture.hpp"
#include "mirvok-window/attachments/image_viewer.hpp"
#include "mirvok-window/attachments/preview_opening.hpp"
#include "testing/encoded_images.hpp"

namespace mirvok::window::test {

inline Bytes encoded_bytes(int width, int height, const char* format) {
    const QByteArray out =
        mirvok::testing::encode_image(mirvok::testing::filled(width, height, Qt::blue), format);
    return Bytes(out.begin(), out.end());
}

inline ChatMessage attachment_message(std::uint64_t seq, std::uint16_t type, std::string key) {
    ChatMessage m = numbered(kPeer, kOther, seq);
    m.content_type = type;
    m.attachment = std::move(key);
    m.text = type == 8 ? "[文件] report.pdf" : "";
    return m;
}

// A window with the peer open, the media feature and the preview opening at hand.
struct PreviewFixture : ConversationFixture {
    MediaFeature& media = chat.features().media;
    PreviewOpening& opening = chat.features().preview_opening;

    PreviewFixture() { chat.own_window->show(); }

    void load(std::vector<ChatMessage> messages) {
        chat.session.stored_messages[kPeer] = std::move(messages);
    }
    // The timeline's card click on a loaded message.
    void click(const ChatMessage& m) { chat.features().timeline.attachment_clicked(m); }
    void apply(core::EventPtr event) { f.apply(std::move(event)); }
    const std::optional<FilePreview>& preview() const { return media.file_preview; }
    bool viewer_opens() {
        return run_until([&] { return opening.image_viewer_window() != nullptr; });
    }
    // For a case that must open no viewer: the loop turns briefly and none is open.
    bool viewer_stays_closed() {
        run_briefly();
        return opening.image_viewer_window() == nullptr;
    }
};

}  // namespace mirvok::window::test
