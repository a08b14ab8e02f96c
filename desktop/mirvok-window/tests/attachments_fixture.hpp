// A signed-in window with the peer conversation open and its attachments feature, and the
// pending entries the attachment tests stage.
#pragma once

#include <QBuffer>
#include <QImage>

#include <optional>
#include <string>

#include "conversation_fixture.hpp"
#include "mirvok-window/attachments/attachments_feature.hpp"

namespace mirvok::window::test {

namespace states = attachment_states;
namespace sources = attachment_sources;

// Placeholder bytes that no decoder accepts, for tests that only pass the picture along or compare
// it.
inline EncodedImageRef upload_picture() {
    return std::make_shared<const EncodedImage>(ImageFormat::Png, QByteArray("png-bytes"));
}

// A real PNG of one colour, for rows that draw their picture.
inline EncodedImageRef encoded_png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    // The buffer writes into the byte array it points to, so the array must be declared first and
    // outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::make_shared<const EncodedImage>(ImageFormat::Png, bytes);
}

// The path need not exist, because nothing here reads it. The digest is one byte repeated, so two
// entries with the same path can still be told apart by giving them different bytes.
inline PendingAttachment picked_file(const std::string& path, std::uint8_t digest_byte = 1,
                                     bool with_preview = false) {
    PendingAttachment entry{sources::File{path}, {}, states::Ready{}, nullptr};
    entry.content_sha256.fill(digest_byte);
    if (with_preview) {
        entry.preview = upload_picture();
    }
    return entry;
}

struct AttachmentsFixture : ConversationFixture {
    // Bound to the feature owned by the window of the base fixture, which is built before this
    // member.
    AttachmentsFeature& attachments = chat.features().attachments;

    // Null when the conversation has no entry. The pointer leads into the map and is dead once
    // that entry is erased, so look it up again after each step that may remove it.
    const PendingAttachment* entry(const ConversationKey& key) const {
        const auto found = attachments.pending_attachments.find(key);
        return found == attachments.pending_attachments.end() ? nullptr : &found->second;
    }
    // Empty both for a missing entry and for one in another state; use entry() where the
    // difference matters.
    std::optional<std::uint64_t> uploading_id(const ConversationKey& key) const {
        const PendingAttachment* e = entry(key);
        const auto* uploading = e ? std::get_if<states::Uploading>(&e->state) : nullptr;
        return uploading ? std::optional(uploading->request_id) : std::nullopt;
    }
    // Empty for a missing entry too, so comparing with a text proves both the state and its
    // wording.
    std::optional<std::string> failure(const ConversationKey& key) const {
        const PendingAttachment* e = entry(key);
        const auto* failed = e ? std::get_if<states::Failed>(&e->state) : nullptr;
        return failed ? std::optional(failed->text) : std::nullopt;
    }
    bool ready(const ConversationKey& key) const {
        const PendingAttachment* e = entry(key);
        return e && std::holds_alternative<states::Ready>(e->state);
    }
    // An upload of `key` already running under `id`.
    void uploading(const ConversationKey& key, std::uint64_t id, bool with_preview = false) {
        // Bypasses staging and the worker: no request is posted, the id counter does not move, and
        // an entry already there is overwritten.
        PendingAttachment e = picked_file("/tmp/running.png", 9, with_preview);
        e.state = states::Uploading{id};
        attachments.pending_attachments.insert_or_assign(key, std::move(e));
    }
    void failed(const ConversationKey& key, const std::string& text, const std::string& path,
                std::uint8_t digest_byte = 1) {
        // Also goes straight into the map, so it works for conversations that are not selected and
        // over a running upload.
        PendingAttachment e = picked_file(path, digest_byte);
        e.state = states::Failed{text};
        attachments.pending_attachments.insert_or_assign(key, std::move(e));
    }
    bool stage(const ConversationKey& key, PendingAttachment e) {
        // Takes the real path, with every staging rule applied for the signed-in user; false means
        // the entry was refused.
        return attachments.stage_pending_attachment(kMe, key, std::move(e));
    }
    // Counts text requests since the fixture was built, uploads not included.
    std::size_t texts_sent() { return f.worker().requests<WorkerRequest::SendText>().size(); }
};

}  // namespace mirvok::window::test
