/*
 * Turns a clicked card into the media feature's file preview record and keeps the image viewer
 * window in step with it. A click runs through open_from_card and open_from_inputs to
 * open_attachment_preview, which finds or requests the bytes, replaces the record and only then
 * shows the viewer or starts playback. The viewer's menu actions check their snapshot or copy
 * their target, close the viewer and queue the rest on context_. History and deletion events are
 * matched to the record by conversation and sequence.
 */
#include "mirvok-window/attachments/preview_opening.hpp"

#include <QMetaObject>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/attachments/image_viewer.hpp"
#include "mirvok-window/busy_texts.hpp"
#include "mirvok-window/chat/forward_dialog_feature.hpp"
#include "mirvok-window/message_flow/confirmations.hpp"
#include "mirvok-window/message_flow/confirmations_open.hpp"
#include "mirvok-window/playback/media_page.hpp"

namespace mirvok::window {
namespace {

bool is_image_type(std::uint16_t type) {
    return type == 2 || type == 3;
}

}  // namespace

// Scans the loaded messages in order and returns a copy, so the result does not depend on the list
// view. Sequence and attachment must both match; a conversation that is not open gives nothing
// before its messages are read.
std::optional<ChatMessage> find_message_attachment(const session::SessionModel& session,
                                                   const ConversationKey& conversation,
                                                   std::uint64_t seq,
                                                   const std::string& media_key) {
    if (!session.is_open(conversation)) {
        return std::nullopt;
    }
    const session::MessageListView messages = session.conversation_messages(conversation);
    for (std::uint64_t i = 0; i < messages.len(); ++i) {
        const ChatMessage& m = messages.index(i);
        if (m.seq == seq && m.attachment == media_key) {
            return m;
        }
    }
    return std::nullopt;
}

PreviewOpening::PreviewOpening(WindowServices& services, MediaFeature& media,
                               TimelineFeature& timeline, WorkspaceFeature& workspace,
                               DirectoryFeature& directory)
    : services_(services),
      media_(media),
      timeline_(timeline),
      workspace_(workspace),
      directory_(directory) {
    // The callback captures this, so the destructor has to clear it before the feature goes.
    timeline_.attachment_clicked = [this](const ChatMessage& message) { open_from_card(message); };
}

PreviewOpening::~PreviewOpening() {
    timeline_.attachment_clicked = nullptr;
    // The viewer goes with the record's owner; its release finds this feature gone.
    close_image_viewer();
}

void PreviewOpening::open_attachment_preview(const AttachmentRef& ref) {
    std::optional<FilePreview>& current = media_.file_preview;
    MediaCache& cache = media_.cache;
    const std::uint16_t type = ref.content_type;
    SharedBytes bytes;
    EncodedImageRef full_image;
    bool refused = false;
    // A refused submit is remembered in refused, which later marks the new record as failed.
    // Without that mark, a second click on the same video would be taken for one that is still
    // waiting.
    const auto fetch_media = [&] {
        if (!services_.submit(std::make_unique<core::WorkerRequest::FetchMedia>(ref.media_key))) {
            services_.show_status(std::string(kBusyText));
            refused = true;
        }
    };
    if (type == kVideoContentType) {
        const bool same = current && current->media_key == ref.media_key &&
                          current->message == ref.message &&
                          current->content_type == kVideoContentType;
        // A repeated click on the same video does nothing while its bytes are awaited or while it
        // has a playback token. A failed download, or content without a token, falls through and
        // builds the record anew.
        if (same && !current->download_failed && (!current->content || current->playback_token)) {
            return;
        }
        // Bytes the cache already holds are preferred, first the inline video's and then the
        // latest video's; both must belong to this media key.
        if (cache.inline_video && cache.inline_video->key == ref.media_key &&
            cache.inline_video->bytes) {
            bytes = cache.inline_video->bytes;
        } else if (cache.latest_video() && cache.latest_video()->key == ref.media_key) {
            bytes = cache.latest_video()->bytes;
        }
        const bool waiting = same && !current->content && !current->download_failed;
        // A current request for this key that is not yet decoding also serves this click. No
        // second fetch is sent, and the new record waits with the downloading text.
        const bool under_way =
            cache.current_request && *cache.current_request == ref.media_key && !cache.decoding;
        if (!bytes && !waiting && !under_way) {
            fetch_media();
        }
    } else if (is_image_type(type)) {
        // A full image from the cache brings its bytes and its encoded image together, and both go
        // into set_content below. Without one the download is requested, and a refusal counts as a
        // failed download.
        if (std::optional<MediaCache::FullImageSlot> slot = cache.take_full_image(ref.media_key)) {
            bytes = std::move(slot->bytes);
            full_image = std::move(slot->image);
        } else {
            refused = !media_.request_file_download(ref.media_key);
        }
    } else {
        fetch_media();
    }

    FilePreview preview;
    preview.media_key = ref.media_key;
    preview.file_name = ref.file_name;
    preview.message = ref.message;
    preview.thumbnail_key = ref.thumbnail_key;
    preview.content_type = type;
    // The card's picture stands in until the content arrives, for images and videos only.
    if (is_image_type(type) || type == kVideoContentType) {
        preview.image = ref.card_image;
    }
    preview.download_failed = refused;
    if (refused) {
        preview.status = std::string(kDownloadQueueBusyText);
    } else if (!is_image_type(type)) {
        preview.status = std::string(kDownloadingText);
    }
    if (bytes) {
        preview.set_content(bytes, full_image);
    }
    // The old record is replaced only now, because the checks above compare the click with it. The
    // viewer and the player callback get no arguments, so the new record must be in place before
    // either is called.
    current = std::move(preview);
    if (is_image_type(type)) {
        show_image_viewer();
    } else if (type == kVideoContentType && bytes && media_.play_previewed_file) {
        // Bytes already here (the card's own preview fetched them) play at once, as fetched ones
        // do when they come.
        media_.play_previewed_file();
    }
    services_.request_render();
}

void PreviewOpening::open_from_card(const ChatMessage& message) {
    if (const std::optional<AttachmentInputs> inputs = attachment_inputs(message, std::nullopt)) {
        open_from_inputs(*inputs);
    }
}

void PreviewOpening::open_from_inputs(const AttachmentInputs& inputs) {
    // A file message's card is its save button.
    if (inputs.save_button) {
        return;
    }
    // The look is worked out from the same cache and record the card draws from. Its picture is
    // handed on, so the preview starts with what the card showed.
    const CardLook look = attachment_card_look(
        inputs,
        AttachmentSources{&media_.cache, &media_.file_preview, media_.clearing_full_images});
    if (look.disabled) {
        return;
    }
    AttachmentRef ref;
    ref.content_type = inputs.content_type;
    ref.media_key = inputs.media_key;
    if (inputs.file_name) {
        ref.file_name = *inputs.file_name;
    } else {
        // Without a file name, the part of the key after the last slash serves: for "a/b/c1" the
        // slash is at 3 and substr(4) gives "c1". A key without a slash is used whole.
        const std::size_t slash = inputs.media_key.rfind('/');
        ref.file_name =
            slash == std::string::npos ? inputs.media_key : inputs.media_key.substr(slash + 1);
    }
    ref.message = inputs.message;
    ref.thumbnail_key = inputs.preview_key;
    ref.card_image = look.picture;
    open_attachment_preview(ref);
}

void PreviewOpening::show_image_viewer() {
    if (QWidget* open = viewer_slot_.open_window()) {
        bring_viewer_forward(open);
        return;
    }
    QMetaObject::invokeMethod(
        &context_, [this] { open_viewer_now(); }, Qt::QueuedConnection);
}

void PreviewOpening::open_viewer_now() {
    // Two calls made before the queue runs both find the slot empty and both queue this step; the
    // second one stops here instead of opening another window.
    if (viewer_slot_.open_window()) {
        return;
    }
    const WindowSetup setup = full_screen_viewer_setup(services_.dialog_parent());
    ImageViewer* view = nullptr;
    // The callback builds the viewer inside the new window and passes its pointer out through
    // view, which is read only after the creation has succeeded.
    expected<OpenedWindow, QString> opened =
        open_secondary_window(setup, creation, [this, &view](QWidget& window) -> QWidget* {
            view = new ImageViewer(*this, &window);
            return view;
        });
    if (!opened) {
        // Nothing is shown: the preview stays without its viewer.
        return;
    }
    QWidget* window = opened->window.data();
    window->setObjectName(QStringLiteral("image-viewer-window"));
    on_window_released(window, &context_,
                       [this](const QObject* closed) { on_image_viewer_released(closed); });
    // The slot and the weak handle are set together before the first sync, since sync_viewer
    // compares the two and draws only when they name the same window.
    viewer_slot_.store(window);
    viewer_ = view;
    view->sync();
    services_.request_render();
}

// The downcast holds because open_viewer_now stores nothing but an ImageViewer in viewer_. The
// result is null before a viewer exists and once it has been destroyed.
ImageViewer* PreviewOpening::image_viewer() const {
    return static_cast<ImageViewer*>(viewer_.data());
}

void PreviewOpening::sync_viewer() {
    // A viewer whose window has left the slot may still exist for a while; it is no longer drawn.
    if (viewer_ && viewer_slot_.open_window() == viewer_->window()) {
        image_viewer()->sync();
    }
}

// The snapshot is checked against the record first and then against the loaded list. The id is
// compared last, so another message at the same sequence with the same attachment is not mistaken
// for the one shown.
std::optional<ChatMessage> PreviewOpening::viewed_message_now(const ChatMessage& snapshot) const {
    const std::optional<FilePreview>& preview = media_.file_preview;
    if (!snapshot.attachment || !preview || !is_image_type(preview->content_type) ||
        preview->media_key != *snapshot.attachment || !preview->message ||
        *preview->message != PreviewedMessage{snapshot.conversation, snapshot.seq}) {
        return std::nullopt;
    }
    std::optional<ChatMessage> found = find_message_attachment(
        services_.session_model(), snapshot.conversation, snapshot.seq, *snapshot.attachment);
    if (!found || found->id != snapshot.id) {
        return std::nullopt;
    }
    return found;
}

void PreviewOpening::forward_viewed_message(const ChatMessage& snapshot) {
    close_viewer_then(snapshot, &PreviewOpening::forward_previewed_message);
}

void PreviewOpening::delete_viewed_message(const ChatMessage& snapshot) {
    close_viewer_then(snapshot, &PreviewOpening::confirm_previewed_message_delete);
}

void PreviewOpening::locate_viewed_message(const PreviewedMessage& location) {
    close_image_viewer();
    // The location is captured by copy, as the caller's reference may be gone when the step runs.
    // The callback is tested inside the step because it can be unset in the meantime.
    QMetaObject::invokeMethod(
        &context_,
        [this, location] {
            if (locate_message) {
                locate_message(location.conversation, location.seq);
            }
        },
        Qt::QueuedConnection);
}

void PreviewOpening::close_viewer_then(const ChatMessage& snapshot,
                                       void (PreviewOpening::*step)(ChatMessage)) {
    // The fresh copy is taken before the close, because the viewer's release can drop the very
    // record this lookup needs.
    std::optional<ChatMessage> found = viewed_message_now(snapshot);
    if (!found) {
        return;
    }
    close_image_viewer();
    QMetaObject::invokeMethod(
        &context_,
        [this, step, message = std::move(*found)]() mutable { (this->*step)(std::move(message)); },
        Qt::QueuedConnection);
}

void PreviewOpening::confirm_previewed_message_delete(ChatMessage message) {
    // The delete request is built in advance with this one message and handed to the confirmation
    // together with its texts.
    confirm_message_change(services_, context_, timeline_.message_confirmations,
                           QStringLiteral("删除这条消息？"), QStringLiteral("删除"),
                           std::make_unique<core::WorkerRequest::DeleteMessages>(
                               std::vector<ChatMessage>{std::move(message)}));
}

void PreviewOpening::forward_previewed_message(ChatMessage message) {
    open_forward_dialog(services_, workspace_, directory_, std::move(message));
}

void PreviewOpening::retry_viewer_download() {
    if (!media_.file_preview) {
        return;
    }
    // The key is copied and the record tested again after the request, so nothing here relies on
    // the record surviving that call. A refused request leaves the failure and the status as they
    // were.
    const std::string key = media_.file_preview->media_key;
    if (media_.request_file_download(key) && media_.file_preview) {
        media_.file_preview->download_failed = false;
        media_.file_preview->status.clear();
        services_.request_render();
    }
}

void PreviewOpening::close_image_viewer() {
    // The slot gives up the window before the close begins, so code that runs during the close no
    // longer finds it there.
    close_secondary_window(viewer_slot_.take());
}

void PreviewOpening::close_file_preview_and_viewer() {
    // The record goes first, so a release caused by the close finds no image record left to drop.
    media_.file_preview.reset();
    close_image_viewer();
    services_.request_render();
}

void PreviewOpening::on_image_viewer_released(const QObject* closed) {
    // A late release of an older viewer leaves its successor's slot and record alone.
    if (!viewer_slot_.released_by(closed)) {
        return;
    }
    viewer_slot_.take();
    std::optional<FilePreview>& preview = media_.file_preview;
    // Only an image record ends with the viewer. If a video has replaced the record while the
    // viewer was still open, closing the viewer keeps the video's preview.
    if (preview && is_image_type(preview->content_type)) {
        preview.reset();
    }
    // The main window is looked up when the step runs, not when it is queued, and may be null by
    // then.
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            if (QWidget* main_window = services_.dialog_parent()) {
                main_window->activateWindow();
            }
        },
        Qt::QueuedConnection);
    services_.request_render();
}

// A true result guarantees that both the record and its message are set; the callers below
// dereference them on that ground.
bool PreviewOpening::previews_message(const ConversationKey& conversation) const {
    const std::optional<FilePreview>& preview = media_.file_preview;
    return preview && preview->message && preview->message->conversation == conversation;
}

void PreviewOpening::close_previews_for_cleared_history(const ConversationKey& conversation,
                                                        std::uint64_t through) {
    if (!previews_message(conversation)) {
        return;
    }
    const std::uint64_t seq = media_.file_preview->message->seq;
    // With through = 40, a preview at sequence 40 closes and one at 41 stays. Sequence 0 lies
    // outside the range and stays too.
    if (seq >= 1 && seq <= through) {
        close_file_preview_and_viewer();
    }
}

void PreviewOpening::close_previews_for_removed_messages(const ConversationKey& conversation,
                                                         const std::vector<std::string>& ids) {
    if (ids.empty()) {
        return;
    }
    // The event names ids while the record knows only a sequence, so the ids are translated
    // through the loaded messages. Ids not in that list contribute nothing, and if none is found
    // neither preview nor playback is touched.
    const std::set<std::string> removed(ids.begin(), ids.end());
    std::set<std::uint64_t> seqs;
    const session::MessageListView messages =
        services_.session_model().conversation_messages(conversation);
    for (std::uint64_t i = 0; i < messages.len(); ++i) {
        const ChatMessage& m = messages.index(i);
        if (removed.contains(m.id)) {
            seqs.insert(m.seq);
        }
    }
    if (seqs.empty()) {
        return;
    }
    if (previews_message(conversation) && seqs.contains(media_.file_preview->message->seq)) {
        close_file_preview_and_viewer();
    }
    // Playback is told even when the preview shows something else, since a voice or player can be
    // running on its own.
    if (close_removed_playback) {
        close_removed_playback(conversation, seqs);
    }
}

void PreviewOpening::on(const E::HistoryCleared& event) {
    close_previews_for_cleared_history(event.conversation, event.cleared_through);
}

void PreviewOpening::on(const E::MessagesDeleted& event) {
    close_previews_for_removed_messages(event.conversation, event.message_ids);
}

// Local deletion closes previews by the same rule as deletion for everyone.
void PreviewOpening::on(const E::MessagesDeletedLocally& event) {
    close_previews_for_removed_messages(event.conversation, event.message_ids);
}

}  // namespace mirvok::window
