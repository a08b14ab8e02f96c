// Dropped and pasted files, pasted images and the clipboard-image dialog's send.
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>

#include "mirvok-window/attachments/attachment_file_check.hpp"
#include "mirvok-window/attachments/attachments_feature.hpp"
#include "mirvok-window/groups/speak_rule.hpp"

namespace mirvok::window {

namespace states = attachment_states;

namespace {

// Ctrl+V with no other modifier, handed to the paste before the input sees it.
class PasteKeyWatch final : public QObject {
  public:
    PasteKeyWatch(std::function<bool()> paste, QObject* parent)
        : QObject(parent), paste_(std::move(paste)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_V ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) {
            return false;
        }
        // The override only claims the key for the input; the press itself does the paste.
        return event->type() == QEvent::KeyPress && paste_();
    }

  private:
    std::function<bool()> paste_;
};

}  // namespace

bool AttachmentsFeature::intake_allowed(const ConversationKey& conversation) const {
    const session::SessionModel& session = services_.session_model();
    return !session.own_user_id.empty() && is_selected(conversation) &&
           !group_speak_block(session, conversation);
}

void AttachmentsFeature::focus_composer() {
    if (QPlainTextEdit* input = composer_.message_input()) {
        input->setFocus(Qt::OtherFocusReason);
    }
}

void AttachmentsFeature::watch_paste_keys(QPlainTextEdit& input) {
    input.installEventFilter(new PasteKeyWatch([this] { return paste_into_composer(); }, &input));
}

void AttachmentsFeature::accept_dropped_files(const std::vector<std::filesystem::path>& paths) {
    const session::SessionModel& session = services_.session_model();
    if (!session.open_conversation || !intake_allowed(*session.open_conversation)) {
        return;
    }
    const ConversationKey conversation = *session.open_conversation;
    if (!can_stage_attachment(conversation)) {
        services_.show_status(std::string(kHandlePendingAttachmentText));
        services_.request_render();
        return;
    }
    if (paths.size() != 1) {
        services_.show_status(std::string(kOneAttachmentAtATimeText));
        services_.request_render();
        return;
    }
    run_window_task(
        tasks_, [path = paths.front()]() mutable { return check_attachment_file(std::move(path)); },
        [this, user_id = session.own_user_id,
         conversation](expected<PendingAttachment, std::string> checked) {
            apply_dropped_file(user_id, conversation, std::move(checked));
        });
}

void AttachmentsFeature::apply_dropped_file(const std::string& user_id,
                                            const ConversationKey& conversation,
                                            expected<PendingAttachment, std::string> checked) {
    if (services_.session_model().own_user_id != user_id || !intake_allowed(conversation) ||
        !can_stage_attachment(conversation)) {
        return;
    }
    if (!checked) {
        services_.show_status(std::move(checked.error()));
        services_.request_render();
        return;
    }
    // Only a file that passed waits for the window's dialog to close: it is dropped.
    if (!kit_dialog_open()) {
        stage_pending_attachment(user_id, conversation, std::move(*checked));
    }
}

bool AttachmentsFeature::paste_into_composer() {
    QPlainTextEdit* input = composer_.message_input();
    if (input == nullptr || !input->hasFocus()) {
        return false;
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) {
        return false;
    }
    ClipboardSplit split = split_clipboard_entries(read_clipboard_entries(*data));
    if (!split.image) {
        if (!split.paths) {
            return false;
        }
        accept_dropped_files(*split.paths);
        return true;
    }
    const session::SessionModel& session = services_.session_model();
    if (!session.open_conversation || clipboard_image_dialog ||
        !intake_allowed(*session.open_conversation)) {
        return true;
    }
    const ConversationKey conversation = *session.open_conversation;
    if (!can_stage_attachment(conversation)) {
        services_.show_status(std::string(kHandlePendingAttachmentText));
        services_.request_render();
        return true;
    }
    // The previous check's watcher goes with its owner, and its result with it.
    clipboard_image_task = std::make_unique<QObject>();
    clipboard_image_task_for_ = conversation;
    run_window_task(
        *clipboard_image_task,
        [image = std::move(*split.image)]() mutable {
            return check_clipboard_image(std::move(image.bytes), image.format);
        },
        [this, user_id = session.own_user_id,
         conversation](expected<CheckedClipboardImage, std::string> checked) {
            apply_pasted_image(user_id, conversation, std::move(checked));
        });
    return true;
}

void AttachmentsFeature::apply_pasted_image(const std::string& user_id,
                                            const ConversationKey& conversation,
                                            expected<CheckedClipboardImage, std::string> checked) {
    const session::SessionModel& session = services_.session_model();
    // The window's dialog comes before the outcome: a failed paste under it says nothing either.
    if (session.own_user_id != user_id || !is_selected(conversation) || kit_dialog_open() ||
        !can_stage_attachment(conversation) || !intake_allowed(conversation)) {
        return;
    }
    if (!checked) {
        services_.show_status(std::move(checked.error()));
        services_.request_render();
        return;
    }
    const std::uint64_t serial = clipboard_image ? clipboard_image->focus_serial + 1 : 1;
    clipboard_image_dialog = conversation;
    clipboard_image =
        ClipboardImageDialog{checked->extension, std::move(checked->image), std::nullopt, serial};
    services_.request_render();
}

void AttachmentsFeature::close_clipboard_image_dialog() {
    clipboard_image_dialog.reset();
    clipboard_image.reset();
    focus_composer();
    services_.request_render();
}

void AttachmentsFeature::send_clipboard_image() {
    const std::optional<ConversationKey> conversation = std::exchange(clipboard_image_dialog, {});
    std::optional<ClipboardImageDialog> dialog = std::exchange(clipboard_image, {});
    if (!conversation || !dialog) {
        return;
    }
    if (!is_selected(*conversation)) {
        focus_composer();
        services_.request_render();
        return;
    }
    std::optional<std::string> refusal;
    if (const GroupSpeakBlock block = group_speak_block(services_.session_model(), *conversation)) {
        refusal = std::string(*block);
    } else if (!can_stage_attachment(*conversation)) {
        refusal = std::string(kHandlePendingAttachmentText);
    }
    if (refusal) {
        dialog->error = std::move(refusal);
        ++dialog->focus_serial;
        clipboard_image_dialog = conversation;
        clipboard_image = std::move(dialog);
        services_.request_render();
        return;
    }
    const std::uint64_t id = ++next_attachment_request_id;
    PendingAttachment entry{attachment_sources::ClipboardImage{dialog->extension},
                            {},
                            states::Uploading{id},
                            std::move(dialog->image)};
    // Straight to the worker: a full queue shows on the entry, not as the busy text.
    core::RequestPtr request = build_attachment_upload_command(entry, *conversation, id);
    if (!request || !services_.submit(std::move(request))) {
        entry.state = states::Failed{std::string(kUploadQueueBusyText)};
    }
    pending_attachments.insert_or_assign(*conversation, std::move(entry));
    timeline_.follow_newest = true;
    timeline_.scroll_timeline_to_end();
    services_.show_status({});
    focus_composer();
    services_.request_render();
}

}  // namespace mirvok::window
