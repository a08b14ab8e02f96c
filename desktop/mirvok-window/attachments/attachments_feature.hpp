// The window's pending attachments: one slot per conversation, one upload at a time across all
// of them, and the request ids of uploads (from 1, never reused within a window; the
// clipboard-image dialog's send draws from the same counter).
//
// Staging asks the account, the selected conversation and the sign-in first, then the speaking
// rule, then whether the slot is free (no dialog open, no upload anywhere, nothing staged here).
// The send is the composer's first try: an entry that is uploading or ready uses the send up (a
// ready one is posted, or fails with "发送队列繁忙，请重试"); a failed entry or none leaves the
// send to the text. The worker's answers carry the id: a failure turns the entry Failed, a queued
// message ends it and hands its picture to the media cache under the message's key. A queued
// message of another conversation also ends it, with no picture: the worker has forgotten the
// id by then, and an entry left uploading would refuse every later upload.
//
// The intake (attachment_intake.cpp, screenshot_intake.cpp): a dropped or pasted file, a pasted
// image and a screenshot. Each checks its preconditions, runs its slow check off the UI thread and
// re-checks account and conversation when the result comes. A pasted image opens the dialog, whose
// send posts its upload at once. One paste check lives at a time: a new paste, or the removal of
// the conversation's entry, drops the running one's result. The window holds the only strong
// reference to a screenshot capture; the result task holds a weak one, so a capture let go of
// cannot deliver. UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mirvok-window/attachments/clipboard_entries.hpp"
#include "mirvok-window/attachments/pending_attachment.hpp"
#include "mirvok-window/chat/composer_feature.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/media/media_feature.hpp"
#include "mirvok-window/screenshot/screenshot_capture.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok-window/window_tasks.hpp"

#include <QObject>
#include <QPointF>
#include <QRectF>

class QPlainTextEdit;

namespace mirvok::window {

class PendingRowItem;

inline constexpr std::string_view kAttachmentSlotTakenText = "请先处理当前附件";
inline constexpr std::string_view kOtherConversationUploadingText = "另一会话正在上传附件";
inline constexpr std::string_view kUploadStillRunningText = "还有附件正在上传，请稍后重试";
inline constexpr std::string_view kUploadQueueBusyText = "发送队列繁忙，请重试";
inline constexpr std::string_view kAttachmentChangedText = "所选文件内容已变化，请重新选择";
inline constexpr std::string_view kHandlePendingAttachmentText = "请先处理待发送的附件";

inline constexpr std::string_view kOneAttachmentAtATimeText = "请一次添加一个图片或文件";

inline constexpr std::string_view kChooseAttachmentTitle = "选择要发送的图片或文件";
inline constexpr int kAttachmentMenuCloseDelayMs = 180;

// The failed file a re-pick replaces: its path and digest when the prompt opened.
struct RepickContext {
    std::filesystem::path path;
    ContentDigest digest{};
};

// The attachment menu: the conversation it is open for, the hover generation (raised on every
// hover change, so only the close of the last ended hover may act) and the bounds of the trigger
// and of the panel as last painted, in window pixels.
struct AttachmentMenuState {
    std::optional<ConversationKey> conversation;
    std::uint64_t generation = 0;
    std::optional<QRectF> trigger_bounds;
    std::optional<QRectF> menu_bounds;
};

// The pasted image the dialog shows, with the reason of its last refused send. A new
// `focus_serial` asks the dialog to take the keyboard focus.
struct ClipboardImageDialog {
    std::string_view extension;
    EncodedImageRef image;
    std::optional<std::string> error;
    std::uint64_t focus_serial = 0;
};

// Inside either recorded rectangle widened by 2 pixels: closed on the left and top edges, open
// on the right and bottom ones.
bool point_in_attachment_menu(const AttachmentMenuState& menu, QPointF point);

// Equal as text, or else component by component ("a//b" and "a/b").
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// The upload request of the entry (102 for a file, 104 for an image with its encoded bytes);
// none for an image without its preview. The entry keeps its own data.
core::RequestPtr build_attachment_upload_command(const PendingAttachment& entry,
                                                 ConversationKey conversation,
                                                 std::uint64_t request_id);

// The name a row shows: a file's last path component, "剪贴板图片", "屏幕截图".
std::string pending_attachment_label(const AttachmentSource& source);

class AttachmentsFeature {
  public:
    AttachmentsFeature(WindowServices& services, ComposerFeature& composer,
                       TimelineFeature& timeline, MediaFeature& media);
    ~AttachmentsFeature();
    AttachmentsFeature(const AttachmentsFeature&) = delete;
    AttachmentsFeature& operator=(const AttachmentsFeature&) = delete;

    std::unordered_map<ConversationKey, PendingAttachment> pending_attachments;
    std::uint64_t next_attachment_request_id = 0;
    // The conversation of the clipboard-image dialog while it is open.
    std::optional<ConversationKey> clipboard_image_dialog;
    AttachmentMenuState attachment_menu;
    // The window's open-file prompt and its pointer in window pixels (none when unknown); tests
    // replace both.
    FilePrompt file_prompt;
    std::function<std::optional<QPointF>()> pointer_position;

    // The selected conversation's entry, if any.
    const PendingAttachment* selected_attachment() const;
    bool any_uploading() const;

    bool can_stage_attachment(const ConversationKey& conversation) const;
    // False, and the attachment released, when it was not stored.
    bool stage_pending_attachment(const std::string& user_id, const ConversationKey& conversation,
                                  PendingAttachment attachment);
    // True when the send action was used up by the attachment.
    bool send_pending_attachment();
    // Retry of a failed entry, or the re-pick of a changed file.
    void submit_pending_attachment(const ConversationKey& conversation);
    void replace_changed_attachment(const std::string& user_id, const ConversationKey& conversation,
                                    const RepickContext& context, PendingAttachment attachment);
    // A group left or disbanded: the entry goes, an upload's id is released, the dialog closes.
    void remove_pending_attachment(const ConversationKey& conversation);
    // Only while the id is still in flight in the worker.
    void cancel_attachment_upload(const ConversationKey& conversation, std::uint64_t request_id);
    // The composer's remove button, whatever the state.
    void discard_pending_attachment(const ConversationKey& conversation);
    // "移除未发送附件" of a failed row.
    void remove_failed_attachment(const ConversationKey& conversation);

    // The menu (attachment_menu.cpp). A hover opens it for the selected conversation (clearing
    // the recorded bounds) or closes it without one; a hover's end while it is open closes it
    // 180 ms later unless another hover came or the pointer is over the trigger or the panel.
    void hover_attachment_menu(bool hovered);
    void close_attachment_menu_if_left(std::uint64_t generation);
    // The pointer moved over the main window to `point` (window coordinates): an open menu whose
    // panel bounds are recorded closes when the point is outside both widened bounds.
    void close_attachment_menu_outside(QPointF point);
    // "图片或文件": disabled without a selected conversation or while the slot is busy.
    bool can_choose_attachment() const;
    // The entry's action: the menu closes, then the prompt opens.
    void choose_attachment_from_menu();
    // Opens the prompt for the selected conversation; its checked file goes to
    // `apply_chosen_file` while the account and the selected conversation are still the same.
    void choose_attachment_file(std::optional<RepickContext> repick);
    // Whether a file check or a close of the menu is still to come.
    bool tasks_running() const { return !tasks_.children().isEmpty(); }
    void apply_chosen_file(const std::string& user_id, const ConversationKey& conversation,
                           const std::optional<RepickContext>& repick,
                           expected<PendingAttachment, std::string> checked);

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::LocalMessageQueued, K::AttachmentFailed, K::GroupLeft>;
    void on(const E::LocalMessageQueued& event);
    void on(const E::AttachmentFailed& event);
    void on(const E::GroupLeft& event);

    // The intake. The dialog's image, set and cleared with `clipboard_image_dialog`.
    std::optional<ClipboardImageDialog> clipboard_image;
    // Whether a modal dialog of the window is open; the window sets it.
    std::function<bool()> kit_dialog_open = [] { return false; };
    // Owns the running paste check: replacing it drops that check's result.
    std::unique_ptr<QObject> clipboard_image_task;
    std::shared_ptr<ScreenshotCapture> active_screenshot;
    // The monitor's grab and the selection overlay; while none is set (tests), the screenshot
    // entry is disabled.
    CaptureMonitor capture_monitor;

    // Ctrl+V alone in the input goes to `paste_into_composer` first; the key stops there when
    // the paste took it.
    void watch_paste_keys(QPlainTextEdit& input);
    void accept_dropped_files(const std::vector<std::filesystem::path>& paths);
    void apply_dropped_file(const std::string& user_id, const ConversationKey& conversation,
                            expected<PendingAttachment, std::string> checked);
    // True when the clipboard held an image or files: the input pastes nothing then.
    bool paste_into_composer();
    void apply_pasted_image(const std::string& user_id, const ConversationKey& conversation,
                            expected<CheckedClipboardImage, std::string> checked);
    void send_clipboard_image();
    void close_clipboard_image_dialog();
    bool can_capture_screenshot() const;
    void start_screenshot_capture();
    void apply_screenshot_result(const std::string& user_id, const ConversationKey& conversation,
                                 const std::weak_ptr<ScreenshotCapture>& capture,
                                 ScreenshotResult result);
    void close_screenshot_window();

    // The timeline's row of the selected conversation's uploading or failed entry.
    const PendingRowItem& pending_row() const { return *pending_row_; }

  private:
    PendingAttachment* uploading_entry(std::uint64_t request_id, ConversationKey* conversation);
    bool is_selected(const ConversationKey& conversation) const;
    // The intake's common preconditions: signed in, the conversation selected, speaking allowed.
    bool intake_allowed(const ConversationKey& conversation) const;
    void focus_composer();
    void clear_status_if(std::initializer_list<std::string_view> texts);

    WindowServices& services_;
    ComposerFeature& composer_;
    TimelineFeature& timeline_;
    MediaFeature& media_;
    std::unique_ptr<PendingRowItem> pending_row_;
    // Owns the menu's close timers and the file checks: they end with the feature.
    QObject tasks_;
    // The conversation of the paste check in `clipboard_image_task`.
    ConversationKey clipboard_image_task_for_;
};

}  // namespace mirvok::window
