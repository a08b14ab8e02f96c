#include "mirvok-window/chat/forward_dialog_feature.hpp"

#include <memory>
#include <utility>

namespace mirvok::window {

using core::WorkerRequest;

namespace {

core::RequestPtr forward_request(const ForwardSource& source, const ConversationKey& target) {
    if (const auto* message = std::get_if<ChatMessage>(&source)) {
        return std::make_unique<WorkerRequest::ForwardMessage>(target, *message);
    }
    if (const auto* merged = std::get_if<std::vector<core::ForwardSelection>>(&source)) {
        return std::make_unique<WorkerRequest::ForwardMerged>(*merged, target);
    }
    return std::make_unique<WorkerRequest::ShareContactCard>(
        std::get<SharedContactCard>(source).person, target);
}

}  // namespace

void open_forward_dialog(WindowServices& services, WorkspaceFeature& workspace,
                         DirectoryFeature& directory, ForwardSource source) {
    workspace.overlays.forward_dialog = ForwardDialogSlot{std::nullopt, std::move(source)};
    directory.reload_directory();
    services.request_render();
}

void ForwardFeature::open_forward(ForwardSource source) {
    open_forward_dialog(services_, workspace_, directory_, std::move(source));
}

const ForwardDialogSlot* ForwardFeature::dialog() const {
    const auto& slot = workspace_.overlays.forward_dialog;
    return slot ? &*slot : nullptr;
}

std::vector<ForwardRecipient> ForwardFeature::recipient_rows() const {
    const session::SessionModel& session = services_.session_model();
    return collect_forward_recipient_rows(session.conversation_rows, session.directory_entries);
}

GroupSpeakBlock ForwardFeature::destination_block(const ConversationKey& key) const {
    return group_speak_block(services_.session_model(), key);
}

bool ForwardFeature::directory_loading() const {
    return directory_.directory_load_state == directory_load::kRequested;
}

bool ForwardFeature::choose_destination(const ConversationKey& key) {
    auto& slot = workspace_.overlays.forward_dialog;
    if (!slot || destination_block(key)) {
        return false;
    }
    slot->destination = key;
    services_.request_render();
    return true;
}

bool ForwardFeature::confirm_forward() {
    auto& slot = workspace_.overlays.forward_dialog;
    if (!slot || !slot->destination) {
        return false;
    }
    const ConversationKey target = *slot->destination;
    if (destination_block(target)) {
        return false;
    }
    const bool merged = std::holds_alternative<std::vector<core::ForwardSelection>>(slot->source);
    const bool accepted = services_.post_command(forward_request(slot->source, target));
    if (accepted) {
        workspace_.overlays.forward_dialog.reset();
        if (merged) {
            timeline_.selected_message_ids.clear();
        }
    }
    services_.request_render();
    return accepted;
}

void ForwardFeature::close_forward() {
    workspace_.overlays.forward_dialog.reset();
    services_.request_render();
}

void ForwardFeature::leave_conversation() {
    workspace_.overlays.forward_dialog.reset();
    timeline_.selected_message_ids.clear();
}

}  // namespace mirvok::window
