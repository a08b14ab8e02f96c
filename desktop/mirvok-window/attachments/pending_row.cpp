/*
 * Derives the look of the pending row from the selected attachment's state, without keeping
 * anything between calls. An absent or ready attachment gives no look, an uploading one returns
 * early with a cancel button, and what remains is a failure with a retry or re-pick button.
 */
#include "mirvok-window/attachments/pending_row.hpp"

#include <span>

#include "mirvok-window/message_flow/message_rules.hpp"

namespace mirvok::window {

namespace states = attachment_states;

CardSize pending_row_image_size(const EncodedImage& preview, double viewport_width, double rem) {
    const QByteArray& bytes = preview.bytes();
    const CardSize box =
        card_image_size(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                  static_cast<std::size_t>(bytes.size())));
    // A box of 600 by 400 under a limit of 300 becomes 300 by 200; one exactly at the limit is
    // left alone.
    const auto limit = static_cast<float>(message_width_limit(viewport_width, rem));
    if (box.width <= limit) {
        return box;
    }
    return CardSize{limit, box.height * limit / box.width};
}

std::optional<PendingRowLook> render_pending_attachment(const AttachmentsFeature& attachments,
                                                        const session::SessionModel& session,
                                                        double viewport_width, double rem) {
    const PendingAttachment* entry = attachments.selected_attachment();
    if (entry == nullptr || std::holds_alternative<states::Ready>(entry->state)) {
        return std::nullopt;
    }
    PendingRowLook look;
    // Relies on a conversation being open whenever an attachment is selected.
    look.conversation = *session.open_conversation;
    if (entry->preview) {
        look.image = pending_row_image_size(*entry->preview, viewport_width, rem);
    } else {
        look.name = pending_attachment_label(entry->source);
    }
    if (const auto* uploading = std::get_if<states::Uploading>(&entry->state)) {
        look.request_id = uploading->request_id;
        look.button = {"cancel-uploading-attachment",
                       "取消发送附件",
                       "取消发送附件",
                       "",
                       false,
                       kCancelUploadIcon};
        return look;
    }
    // Ready and uploading have returned above, so only the failed alternative is left and this
    // `get` cannot throw.
    const std::string& failure = std::get<states::Failed>(entry->state).text;
    look.failed = true;
    // The changed file is recognised by its failure text alone, so that text must stay exactly
    // `kAttachmentChangedText` for the re-pick to be offered.
    look.repick = std::holds_alternative<attachment_sources::File>(entry->source) &&
                  failure == kAttachmentChangedText;
    look.action_text = std::string(look.repick ? kRepickText : kRetrySendText);
    look.button.id = "retry-selected-attachment";
    look.button.tooltip = failure + " · " + look.action_text;
    look.button.label = entry->preview ? look.action_text + "，" + failure : look.action_text;
    if (look.repick) {
        look.button.content = "重新选择";
    } else if (entry->preview) {
        look.button.badge = true;
    } else {
        look.button.content = "!";
    }
    return look;
}

}  // namespace mirvok::window
