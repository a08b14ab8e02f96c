// The attachment menu's hover and close, and the pick of a file through the prompt.
#include <QTimer>

#include "mirvok-window/attachments/attachment_file_check.hpp"
#include "mirvok-window/attachments/attachments_feature.hpp"

namespace mirvok::window {

bool point_in_attachment_menu(const AttachmentMenuState& menu, QPointF point) {
    const auto inside = [&](const std::optional<QRectF>& bounds) {
        if (!bounds) {
            return false;
        }
        const float left = static_cast<float>(bounds->x()) - 2;
        const float top = static_cast<float>(bounds->y()) - 2;
        const float x = static_cast<float>(point.x());
        const float y = static_cast<float>(point.y());
        return left <= x && x < left + static_cast<float>(bounds->width()) + 4 && top <= y &&
               y < top + static_cast<float>(bounds->height()) + 4;
    };
    return inside(menu.trigger_bounds) || inside(menu.menu_bounds);
}

void AttachmentsFeature::hover_attachment_menu(bool hovered) {
    const std::uint64_t generation = ++attachment_menu.generation;
    const std::optional<ConversationKey>& open = services_.session_model().open_conversation;
    if (hovered) {
        if (attachment_menu.conversation && attachment_menu.conversation == open) {
            return;
        }
        if (!attachment_menu.conversation && !open) {
            return;
        }
        attachment_menu.menu_bounds.reset();
        attachment_menu.conversation = open;
        services_.request_render();
        return;
    }
    if (attachment_menu.conversation) {
        QTimer::singleShot(kAttachmentMenuCloseDelayMs, &tasks_,
                           [this, generation] { close_attachment_menu_if_left(generation); });
    }
}

void AttachmentsFeature::close_attachment_menu_if_left(std::uint64_t generation) {
    if (generation != attachment_menu.generation) {
        return;
    }
    if (const std::optional<QPointF> pointer = pointer_position();
        pointer && point_in_attachment_menu(attachment_menu, *pointer)) {
        return;
    }
    if (std::exchange(attachment_menu.conversation, std::nullopt)) {
        services_.request_render();
    }
}

void AttachmentsFeature::close_attachment_menu_outside(QPointF point) {
    if (attachment_menu.conversation && attachment_menu.menu_bounds &&
        !point_in_attachment_menu(attachment_menu, point)) {
        attachment_menu.conversation.reset();
        services_.request_render();
    }
}

bool AttachmentsFeature::can_choose_attachment() const {
    const std::optional<ConversationKey>& open = services_.session_model().open_conversation;
    return open && can_stage_attachment(*open);
}

void AttachmentsFeature::choose_attachment_from_menu() {
    attachment_menu.conversation.reset();
    choose_attachment_file(std::nullopt);
    services_.request_render();
}

void AttachmentsFeature::choose_attachment_file(std::optional<RepickContext> repick) {
    const session::SessionModel& session = services_.session_model();
    if (!session.open_conversation) {
        return;
    }
    ConversationKey conversation = *session.open_conversation;
    std::string user_id = session.own_user_id;
    run_file_choice(
        tasks_, file_prompt,
        QString::fromUtf8(kChooseAttachmentTitle.data(),
                          static_cast<qsizetype>(kChooseAttachmentTitle.size())),
        [](std::filesystem::path path) { return check_attachment_file(std::move(path)); },
        [this, user_id, conversation,
         repick](FileChoice<expected<PendingAttachment, std::string>> choice) mutable {
            // A failed or cancelled prompt ends the pick without a word.
            if (auto* checked = std::get_if<2>(&choice)) {
                apply_chosen_file(user_id, conversation, repick, std::move(*checked));
            }
        });
}

void AttachmentsFeature::apply_chosen_file(const std::string& user_id,
                                           const ConversationKey& conversation,
                                           const std::optional<RepickContext>& repick,
                                           expected<PendingAttachment, std::string> checked) {
    const session::SessionModel& session = services_.session_model();
    if (session.own_user_id != user_id || !is_selected(conversation)) {
        return;
    }
    if (!checked) {
        services_.show_status(std::move(checked.error()));
        services_.request_render();
        return;
    }
    if (repick) {
        replace_changed_attachment(user_id, conversation, *repick, std::move(*checked));
    } else {
        stage_pending_attachment(user_id, conversation, std::move(*checked));
    }
}

}  // namespace mirvok::window
