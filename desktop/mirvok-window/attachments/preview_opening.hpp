// Opening the window's one attachment preview from a card and the rules that close it. An image
// or animated image (types 2 and 3) is shown in the image viewer window, whose slot this feature
// keeps; every other kind in the pane. Opening replaces the record (voiding its tasks), takes a
// full-size image the media cache holds or asks for it (109), and asks for other files (105).
// The viewer is never opened inside the asking handler: a queued step checks the slot again, and
// a refused creation leaves the slot empty and shows nothing. The record and the viewer close
// together on a conversation switch, a history clear through the message's sequence (1 ≤ seq ≤
// through) and the removal of the message, which also ends the media player or voice playing it;
// the viewer's release drops an image record and activates the main window. UI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/directory/directory_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/media/media_feature.hpp"
#include "mirvok-window/secondary_windows.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

class ImageViewer;
struct AttachmentInputs;

// What a card hands over when it is clicked.
struct AttachmentRef {
    std::uint16_t content_type = 0;
    std::string media_key;
    std::string file_name;
    std::optional<PreviewedMessage> message;
    std::optional<std::string> thumbnail_key;
    EncodedImageRef card_image;
};

// The loaded message of the open conversation at `seq` whose attachment is `media_key`.
std::optional<ChatMessage> find_message_attachment(const session::SessionModel& session,
                                                   const ConversationKey& conversation,
                                                   std::uint64_t seq, const std::string& media_key);

class PreviewOpening {
  public:
    PreviewOpening(WindowServices& services, MediaFeature& media, TimelineFeature& timeline,
                   WorkspaceFeature& workspace, DirectoryFeature& directory);
    ~PreviewOpening();
    PreviewOpening(const PreviewOpening&) = delete;
    PreviewOpening& operator=(const PreviewOpening&) = delete;

    void open_attachment_preview(const AttachmentRef& ref);
    // A card click: the card's message and what the card shows; a disabled card and a file's
    // save button open nothing.
    void open_from_card(const ChatMessage& message);
    // The same from a card's inputs (a merged forward's item).
    void open_from_inputs(const AttachmentInputs& inputs);
    // Brings an open viewer forward, or opens one after the current update.
    void show_image_viewer();
    void close_image_viewer();
    void close_file_preview_and_viewer();
    void close_previews_for_cleared_history(const ConversationKey& conversation,
                                            std::uint64_t through);
    void close_previews_for_removed_messages(const ConversationKey& conversation,
                                             const std::vector<std::string>& ids);

    // The viewer menu's forward of `snapshot`: only while the record still previews that very
    // message, loaded in the open conversation; then the viewer closes and, after this update,
    // `forward_previewed_message` runs with a fresh copy.
    void forward_viewed_message(const ChatMessage& snapshot);
    // The viewer menu's delete of `snapshot`, on the same terms; the question is then asked in
    // the main window.
    void delete_viewed_message(const ChatMessage& snapshot);
    // The viewer menu's "定位到消息": the viewer closes and, after this update, the main window
    // locates the message through `locate_message`.
    void locate_viewed_message(const PreviewedMessage& location);
    // Opens the located-message context of a conversation's sequence; set by the located
    // feature for as long as it lives.
    std::function<void(const ConversationKey&, std::uint64_t)> locate_message;
    // Ends the playback of a removed message, given its conversation and the removed messages'
    // sequences; set by the media playback for as long as it lives.
    std::function<void(const ConversationKey&, const std::set<std::uint64_t>&)>
        close_removed_playback;
    // Opens the forward dialog with the message and reloads the directory unless it is loading.
    void forward_previewed_message(ChatMessage message);
    // Fetches the full-size image again from the viewer; accepted: the failure and the status go.
    void retry_viewer_download();
    // Draws the open viewer again from the record (every sync of the window).
    void sync_viewer();

    QWidget* image_viewer_window() const { return viewer_slot_.open_window(); }
    ImageViewer* image_viewer() const;
    // Lives exactly as long as the feature: the viewer's weak handle.
    QObject& lifetime() { return context_; }
    // The window creation step (tests refuse it).
    WindowCreation creation = create_secondary_window;

    WindowServices& services() { return services_; }
    MediaFeature& media() { return media_; }

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::HistoryCleared, K::MessagesDeleted, K::MessagesDeletedLocally>;
    void on(const E::HistoryCleared& event);
    void on(const E::MessagesDeleted& event);
    void on(const E::MessagesDeletedLocally& event);

  private:
    void open_viewer_now();
    void on_image_viewer_released(const QObject* closed);
    bool previews_message(const ConversationKey& conversation) const;
    // The loaded copy of the message the viewer shows, when `snapshot` is still that message.
    std::optional<ChatMessage> viewed_message_now(const ChatMessage& snapshot) const;
    // While the viewer still shows `snapshot`: the viewer closes and, after this update, `step`
    // runs with a fresh copy.
    void close_viewer_then(const ChatMessage& snapshot, void (PreviewOpening::*step)(ChatMessage));
    void confirm_previewed_message_delete(ChatMessage message);

    WindowServices& services_;
    MediaFeature& media_;
    TimelineFeature& timeline_;
    WorkspaceFeature& workspace_;
    DirectoryFeature& directory_;
    WindowSlot viewer_slot_;
    QPointer<QWidget> viewer_;  // the `ImageViewer` in the slot's window
    // Deferred steps and release observers die with the feature.
    QObject context_;
};

}  // namespace mirvok::window
