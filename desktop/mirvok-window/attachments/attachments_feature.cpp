// Staging, sending, retrying and dropping the pending attachments.
#include "mirvok-window/attachments/attachments_feature.hpp"

#include <QCursor>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "mirvok-window/attachments/pending_row_item.hpp"
#include "mirvok-window/groups/speak_rule.hpp"
#include "mirvok-window/screenshot/capture.hpp"
#include "mirvok/payload_type.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

using core::WorkerRequest;
namespace sources = attachment_sources;
namespace states = attachment_states;

// Compares the text only and never asks the file system, so a symlink and its target differ. The
// walk by components evens out doubled separators but nothing more: "a/./b" differs from "a/b",
// and so does "a/b/", whose trailing slash yields an extra empty component.
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.native() == b.native() || std::ranges::equal(a, b);
}

// Null is a normal result here: send_pending_attachment treats it like a refused post and turns
// the entry Failed. `conversation` is moved from in several branches, but one call runs just one
// of them.
core::RequestPtr build_attachment_upload_command(const PendingAttachment& entry,
                                                 ConversationKey conversation,
                                                 std::uint64_t request_id) {
    const auto image_request = [&](std::string_view extension) -> core::RequestPtr {
        if (!entry.preview) {
            return nullptr;
        }
        // Copied, not moved: the entry needs its preview until the queued message hands it to the
        // media cache, or for a retry after a failure.
        const QByteArray& bytes = entry.preview->bytes();
        return std::make_unique<WorkerRequest::SendTrackedImage>(
            request_id, extension, std::move(conversation), Bytes(bytes.begin(), bytes.end()));
    };
    return std::visit(
        [&](const auto& source) -> core::RequestPtr {
            using S = std::decay_t<decltype(source)>;
            if constexpr (std::is_same_v<S, sources::File>) {
                return std::make_unique<WorkerRequest::SendTrackedFile>(
                    request_id, entry.content_sha256, std::move(conversation),
                    source.path.string());
            } else if constexpr (std::is_same_v<S, sources::ClipboardImage>) {
                return image_request(source.extension);
            } else {
                // Reached by every source without a branch of its own, so a new kind of source
                // would go out as a PNG image unless it gets one above.
                return image_request("png");
            }
        },
        entry.source);
}

std::string pending_attachment_label(const AttachmentSource& source) {
    if (const auto* file = std::get_if<sources::File>(&source)) {
        return utf8::sanitize(file->path.filename().native());
    }
    // As in the upload request, whatever is neither a file nor a clipboard image is named a
    // screenshot.
    return std::holds_alternative<sources::ClipboardImage>(source) ? "剪贴板图片" : "屏幕截图";
}

// The callbacks are initialised before `services_`, following the declaration order in the class,
// so they capture the constructor's parameter and not the member. `services`, `composer` and
// `timeline` must outlive this object: the callbacks and the destructor still use them.
AttachmentsFeature::AttachmentsFeature(WindowServices& services, ComposerFeature& composer,
                                       TimelineFeature& timeline, MediaFeature& media)
    : file_prompt(qt_file_prompt([&services] { return services.dialog_parent(); })),
      pointer_position([&services]() -> std::optional<QPointF> {
          QWidget* parent = services.dialog_parent();
          if (parent == nullptr) {
              return std::nullopt;
          }
          // Mapped through the top-level window, not the dialog parent itself, because the menu
          // bounds it is compared with are in window pixels.
          return QPointF(parent->window()->mapFromGlobal(QCursor::pos()));
      }),
      capture_monitor(&window::capture_monitor),
      services_(services),
      composer_(composer),
      timeline_(timeline),
      media_(media) {
    // Both hooks point back into this object, so the destructor has to clear them.
    composer_.send_attachment_first = [this] { return send_pending_attachment(); };
    pending_row_ = std::make_unique<PendingRowItem>(*this, services);
    timeline_.trailer = pending_row_.get();
}

AttachmentsFeature::~AttachmentsFeature() {
    // The body runs before any member is destroyed, so the capture is closed and both hooks are
    // cleared while `pending_row_` still exists. Otherwise the timeline would be left with a
    // pointer to a dead row.
    close_screenshot_window();
    composer_.send_attachment_first = nullptr;
    timeline_.trailer = nullptr;
}

bool AttachmentsFeature::is_selected(const ConversationKey& conversation) const {
    return services_.session_model().is_open(conversation);
}

// The pointer stays valid while other entries come and go, since an unordered_map does not move
// its elements, but it dies with its own entry.
const PendingAttachment* AttachmentsFeature::selected_attachment() const {
    const std::optional<ConversationKey>& open = services_.session_model().open_conversation;
    if (!open) {
        return nullptr;
    }
    const auto found = pending_attachments.find(*open);
    return found == pending_attachments.end() ? nullptr : &found->second;
}

// Worked out from the states on each call, so there is no separate flag to keep in step when an
// entry is erased or fails.
bool AttachmentsFeature::any_uploading() const {
    return std::ranges::any_of(pending_attachments, [](const auto& entry) {
        return std::holds_alternative<states::Uploading>(entry.second.state);
    });
}

// Empties the status line only if it shows one of `texts`, so a message that something else put
// there survives.
void AttachmentsFeature::clear_status_if(std::initializer_list<std::string_view> texts) {
    const std::string& status = services_.session_model().status_text;
    if (std::ranges::find(texts, std::string_view(status)) != texts.end()) {
        services_.show_status({});
    }
}

bool AttachmentsFeature::can_stage_attachment(const ConversationKey& conversation) const {
    if (clipboard_image_dialog || any_uploading()) {
        return false;
    }
    return !pending_attachments.contains(conversation);
}

// A wrong account, another selected conversation or a speaking block refuses silently; only a
// taken slot tells the user why.
bool AttachmentsFeature::stage_pending_attachment(const std::string& user_id,
                                                  const ConversationKey& conversation,
                                                  PendingAttachment attachment) {
    const session::SessionModel& session = services_.session_model();
    // A signed-out window has no account id; signing in again builds a new window.
    if (session.own_user_id.empty() || user_id != session.own_user_id ||
        !is_selected(conversation)) {
        return false;
    }
    if (group_speak_block(session, conversation)) {
        return false;
    }
    if (!can_stage_attachment(conversation)) {
        services_.show_status(std::string(kAttachmentSlotTakenText));
        services_.request_render();
        return false;
    }
    // can_stage_attachment has just ruled out an entry under this key, so this inserts and never
    // overwrites a staged attachment.
    pending_attachments.insert_or_assign(conversation, std::move(attachment));
    services_.request_render();
    return true;
}

// The result says who owns the send action, not whether the upload began: a blocked or failed
// attempt also returns true, which keeps the composer from sending its text in the same stroke.
bool AttachmentsFeature::send_pending_attachment() {
    const session::SessionModel& session = services_.session_model();
    if (!session.open_conversation) {
        return false;
    }
    const ConversationKey key = *session.open_conversation;
    const auto found = pending_attachments.find(key);
    if (found == pending_attachments.end() ||
        std::holds_alternative<states::Failed>(found->second.state)) {
        return false;
    }
    PendingAttachment& entry = found->second;
    // A second send during the upload is swallowed here, before the check below would blame
    // another conversation for it.
    if (std::holds_alternative<states::Uploading>(entry.state)) {
        return true;
    }
    if (any_uploading()) {
        services_.show_status(std::string(kOtherConversationUploadingText));
        services_.request_render();
        return true;
    }
    if (group_speak_block(session, key)) {
        services_.request_render();
        return true;
    }
    clear_status_if({kOtherConversationUploadingText});
    // Counted up before the post, so the first id is 1 and a refused post uses its id up. With the
    // counter at 4, a busy queue burns 5 and the retry goes out as 6.
    const std::uint64_t id = ++next_attachment_request_id;
    core::RequestPtr request = build_attachment_upload_command(entry, key, id);
    if (request && services_.post_command(std::move(request))) {
        // Set only once the post is accepted: an entry left Uploading without a request would get
        // no answer and block every other upload.
        entry.state = states::Uploading{id};
    } else {
        entry.state = states::Failed{std::string(kUploadQueueBusyText)};
    }
    timeline_.follow_newest = true;
    timeline_.scroll_timeline_to_end();
    services_.request_render();
    return true;
}

// Checks run from the most specific to the general: a changed file goes to the prompt even while
// another upload runs, since picking posts nothing.
void AttachmentsFeature::submit_pending_attachment(const ConversationKey& conversation) {
    if (!is_selected(conversation)) {
        return;
    }
    const auto found = pending_attachments.find(conversation);
    PendingAttachment* entry = found == pending_attachments.end() ? nullptr : &found->second;
    const auto* failed = entry ? std::get_if<states::Failed>(&entry->state) : nullptr;
    const auto* file = entry ? std::get_if<sources::File>(&entry->source) : nullptr;
    if (failed && file && failed->text == kAttachmentChangedText) {
        // Sending the same path again would only meet the changed digest again.
        choose_attachment_file(RepickContext{file->path, entry->content_sha256});
        return;
    }
    if (const GroupSpeakBlock block = group_speak_block(services_.session_model(), conversation)) {
        services_.show_status(std::string(*block));
        services_.request_render();
        return;
    }
    if (any_uploading()) {
        services_.show_status(std::string(kUploadStillRunningText));
        services_.request_render();
        return;
    }
    // A missing or ready entry ends here; only a failed one is retried.
    if (failed == nullptr) {
        return;
    }
    // Must come before the state changes: `failed` points into the state, and assigning Ready
    // destroys the text it reads.
    clear_status_if({failed->text, kHandlePendingAttachmentText, kUploadStillRunningText});
    // send_pending_attachment leaves failed entries alone, so without this step the retry would do
    // nothing.
    entry->state = states::Ready{};
    send_pending_attachment();
}

void AttachmentsFeature::replace_changed_attachment(const std::string& user_id,
                                                    const ConversationKey& conversation,
                                                    const RepickContext& context,
                                                    PendingAttachment attachment) {
    const auto found = pending_attachments.find(conversation);
    if (found == pending_attachments.end()) {
        return;
    }
    const auto* failed = std::get_if<states::Failed>(&found->second.state);
    const auto* file = std::get_if<sources::File>(&found->second.source);
    // The new file may replace only the very failure the prompt was opened for. If the entry was
    // removed, retried or exchanged meanwhile, the picked file is dropped and the entry stays as
    // it is.
    if (failed == nullptr || failed->text != kAttachmentChangedText || file == nullptr ||
        !paths_equal(file->path, context.path) || found->second.content_sha256 != context.digest) {
        return;
    }
    // The old entry has to leave the map first, or can_stage_attachment would find the slot taken.
    // It is kept aside so that a refused staging can put it back, still Failed and open to another
    // try.
    PendingAttachment old = std::move(found->second);
    pending_attachments.erase(found);
    if (stage_pending_attachment(user_id, conversation, std::move(attachment))) {
        services_.show_status({});
    } else {
        pending_attachments.insert_or_assign(conversation, std::move(old));
    }
}

// A conversation can hold an attachment in three places: the map, the open dialog and a running
// paste check. Each is cleared on its own, as any of them may be empty.
void AttachmentsFeature::remove_pending_attachment(const ConversationKey& conversation) {
    if (const auto found = pending_attachments.find(conversation);
        found != pending_attachments.end()) {
        if (const auto* uploading = std::get_if<states::Uploading>(&found->second.state)) {
            services_.release_tracked_attachment(uploading->request_id);
        }
        pending_attachments.erase(found);
    }
    if (clipboard_image_dialog == conversation) {
        clipboard_image_dialog.reset();
        clipboard_image.reset();
    }
    // The stored key keeps its last value after a check ends, so it means something only together
    // with a live task.
    if (clipboard_image_task && clipboard_image_task_for_ == conversation) {
        clipboard_image_task.reset();
    }
}

void AttachmentsFeature::cancel_attachment_upload(const ConversationKey& conversation,
                                                  std::uint64_t request_id) {
    const auto found = pending_attachments.find(conversation);
    if (found == pending_attachments.end()) {
        return;
    }
    const auto* uploading = std::get_if<states::Uploading>(&found->second.state);
    // The id guards against a late click: if the entry has since been retried as 6, a cancel for 5
    // changes nothing. When the release is refused the entry stays, and the worker's answer
    // decides its fate.
    if (uploading == nullptr || uploading->request_id != request_id ||
        !services_.release_tracked_attachment(request_id)) {
        return;
    }
    pending_attachments.erase(found);
    services_.request_render();
}

void AttachmentsFeature::discard_pending_attachment(const ConversationKey& conversation) {
    pending_attachments.erase(conversation);
    clear_status_if({kHandlePendingAttachmentText});
    services_.request_render();
}

void AttachmentsFeature::remove_failed_attachment(const ConversationKey& conversation) {
    const auto found = pending_attachments.find(conversation);
    if (found == pending_attachments.end()) {
        return;
    }
    const auto* failed = std::get_if<states::Failed>(&found->second.state);
    if (failed == nullptr) {
        return;
    }
    // A failure text reaches the status line only for the selected conversation, so only then is
    // it taken back. This reads `failed`, hence before the erase.
    if (is_selected(conversation)) {
        clear_status_if({failed->text, kHandlePendingAttachmentText});
    }
    pending_attachments.erase(found);
    services_.request_render();
}

// `conversation` is written only on a match. The key is copied out, so callers can still use it
// after erasing the entry.
PendingAttachment* AttachmentsFeature::uploading_entry(std::uint64_t request_id,
                                                       ConversationKey* conversation) {
    for (auto& [key, entry] : pending_attachments) {
        const auto* uploading = std::get_if<states::Uploading>(&entry.state);
        if (uploading != nullptr && uploading->request_id == request_id) {
            *conversation = key;
            return &entry;
        }
    }
    return nullptr;
}

// An id without an uploading entry, such as one cancelled earlier, is ignored.
void AttachmentsFeature::on(const E::AttachmentFailed& event) {
    ConversationKey conversation;
    PendingAttachment* entry = uploading_entry(event.attachment_id, &conversation);
    if (entry == nullptr) {
        return;
    }
    entry->state = states::Failed{event.text};
    if (!entry->preview && is_selected(conversation)) {
        services_.show_status(event.text);
    }
    services_.request_render();
}

void AttachmentsFeature::on(const E::LocalMessageQueued& event) {
    ConversationKey conversation;
    PendingAttachment* entry = uploading_entry(event.attachment_id, &conversation);
    if (entry == nullptr) {
        return;
    }
    // Taken out before the erase, which destroys the entry along with any preview left in it.
    EncodedImageRef preview = std::move(entry->preview);
    pending_attachments.erase(conversation);
    services_.request_render();
    // A message of another conversation under this id still ends the upload (the worker is done
    // with the id), but its picture belongs to no message of this entry.
    if (event.message.conversation != conversation || !preview || !event.message.attachment) {
        return;
    }
    // The uploaded bytes are the whole picture when the message is an image, so they can stand as
    // the full image; for any other content type they serve as the preview only.
    if (event.message.content_type == type_number(PayloadType::Image)) {
        media_.cache.insert(*event.message.attachment, media_states::FullImage{std::move(preview)});
    } else {
        media_.cache.insert(*event.message.attachment, media_states::Preview{std::move(preview)});
    }
}

void AttachmentsFeature::on(const E::GroupLeft& event) {
    remove_pending_attachment(event.group);
}

}  // namespace mirvok::window
