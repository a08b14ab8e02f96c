#include "mirvok-window/red_packets/packet_form.hpp"

#include <algorithm>
#include <utility>

#include "mirvok-window/groups/speak_rule.hpp"
#include "mirvok-window/red_packets/packet_validation.hpp"
#include "mirvok/input_checks.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

std::string trimmed_text(const QLineEdit& input) {
    const std::string text = input.text().toStdString();
    return std::string(utf8::trim(text));
}

// Left or top inside the area: 0 when the panel is larger than it.
float clamp_axis(float wanted, float area, float panel) {
    return std::clamp(wanted, 0.0F, std::max(area - panel, 0.0F));
}

}  // namespace

RedPacketForm* PacketFormFeature::form() const {
    auto& slot = workspace_.overlays.red_packet_sender;
    return slot ? &*slot : nullptr;
}

void PacketFormFeature::open_red_packet_form() {
    attachments_.attachment_menu.conversation.reset();
    const session::SessionModel& session = services_.session_model();
    if (!session.open_conversation || form() != nullptr) {
        services_.request_render();
        return;
    }
    const ConversationKey target = *session.open_conversation;
    if (group_speak_block(session, target)) {
        services_.request_render();
        return;
    }
    const std::uint64_t generation = next_wallet_generation();
    const bool accepted =
        services_.post_command(std::make_unique<WorkerRequest::LoadWallets>(generation));
    RedPacketForm& opened = workspace_.overlays.red_packet_sender.emplace(target);
    opened.wallets_loading = accepted;
    opened.wallet_generation = generation;
    if (!accepted) {
        opened.error = std::string(kWalletQueueBusyText);
    }
    services_.request_render();
}

void PacketFormFeature::submit_red_packet() {
    RedPacketForm* f = form();
    if (f == nullptr || f->wallets_loading || f->sending || f->issue_pending ||
        f->selected_wallet >= f->wallets.size()) {
        return;
    }
    const PacketWallet wallet = f->wallets[f->selected_wallet];
    const ConversationKey target = f->target;
    const session::SessionModel& session = services_.session_model();
    if (session.open_conversation != target || group_speak_block(session, target)) {
        return;
    }
    const std::optional<std::uint16_t> count =
        target.kind == kPersonConversation ? std::optional<std::uint16_t>(1)
                                           : read_packet_count(trimmed_text(*f->count_input));
    const std::string amount_text = trimmed_text(*f->amount_input);
    std::string greeting = trimmed_text(*f->greeting_input);
    std::string password = trimmed_text(*f->password_input);
    const core::RedPacketKind kind =
        f->random ? core::RedPacketKind::Random : core::RedPacketKind::Normal;
    const std::optional<ValidRedPacket> valid = validate_red_packet_form(
        {count, parse_amount_hundredths(amount_text), kind, greeting, password});
    if (!valid) {
        f->error = std::string(kRedPacketFormInvalidText);
        services_.request_render();
        return;
    }
    // setText, unlike clear, also drops the input's undo history.
    f->password_input->setText(QString());
    core::RedPacketSendRequest send{
        .target = target,
        .currency = wallet,
        .description = std::move(greeting),
        .sender_name = session.own_name,
        .payment_password = std::move(password),
        .amount = valid->amount,
        .count = valid->count,
        .kind = kind,
    };
    const bool accepted =
        services_.post_command(std::make_unique<WorkerRequest::SendRedPacket>(std::move(send)));
    // Posting renders nothing, so the form is the same one.
    f->sending = accepted;
    f->error = accepted ? std::nullopt : std::optional<std::string>(kSendQueueBusyText);
    services_.request_render();
}

void PacketFormFeature::apply_packet_wallets(std::uint64_t generation,
                                             expected<core::WalletList, std::string> wallets) {
    RedPacketForm* f = form();
    if (f == nullptr || !f->wallets_loading || f->wallet_generation != generation) {
        return;
    }
    f->wallets_loading = false;
    if (!wallets) {
        f->error = std::move(wallets.error());
    } else {
        f->wallets = std::move(wallets->wallets);
        f->selected_wallet = 0;
        f->issue_pending = wallets->check_pending;
    }
    services_.request_render();
}

void PacketFormFeature::apply_red_packet_sent(std::optional<std::string> failure) {
    if (!failure) {
        workspace_.overlays.red_packet_sender.reset();
        services_.request_render();
        return;
    }
    const std::uint64_t generation = next_wallet_generation();
    const bool accepted =
        services_.post_command(std::make_unique<WorkerRequest::LoadWallets>(generation));
    if (RedPacketForm* f = form()) {
        f->sending = false;
        f->error = std::move(failure);
        f->wallets_loading = accepted;
        f->wallet_generation = generation;
    }
    services_.request_render();
}

bool PacketFormFeature::escape_in_panel() {
    return workspace_.close_overlay_on_escape();
}

bool PacketFormFeature::close_red_packet_form() {
    const bool closed = workspace_.close_red_packet_form();
    services_.request_render();
    return closed;
}

void PacketFormFeature::toggle_packet_mode() {
    if (RedPacketForm* f = form()) {
        f->random = !f->random;
    }
    services_.request_render();
}

void PacketFormFeature::choose_next_wallet() {
    if (RedPacketForm* f = form(); f != nullptr && !f->wallets.empty()) {
        f->selected_wallet = (f->selected_wallet + 1) % f->wallets.size();
    }
    services_.request_render();
}

void PacketFormFeature::reload_packet_wallets() {
    request_wallets(false);
}

void PacketFormFeature::acknowledge_packet_issue() {
    request_wallets(true);
}

void PacketFormFeature::request_wallets(bool clear_issue) {
    const std::uint64_t generation = next_wallet_generation();
    core::RequestPtr request;
    if (clear_issue) {
        request = std::make_unique<WorkerRequest::LoadWalletsForSend>(generation);
    } else {
        request = std::make_unique<WorkerRequest::LoadWallets>(generation);
    }
    const bool accepted = services_.post_command(std::move(request));
    if (RedPacketForm* f = form()) {
        f->wallets_loading = accepted;
        f->wallet_generation = generation;
        f->error = accepted ? std::nullopt : std::optional<std::string>(kQueueBusyText);
    }
    services_.request_render();
}

void PacketFormFeature::begin_form_drag(QPointF pointer) {
    RedPacketForm* f = form();
    if (f == nullptr || !f->panel_bounds->has_value()) {
        return;
    }
    f->dragging = true;
    f->grab_offset = pointer - (*f->panel_bounds)->topLeft();
    services_.request_render();
}

void PacketFormFeature::drag_form(QPointF pointer, bool left_down) {
    RedPacketForm* f = form();
    if (f == nullptr || !f->dragging) {
        return;
    }
    if (!left_down) {
        f->dragging = false;
        services_.request_render();
        return;
    }
    if (!f->panel_bounds->has_value() || !f->area_bounds->has_value()) {
        return;
    }
    const QRectF& area = **f->area_bounds;
    const QRectF& panel = **f->panel_bounds;
    const QPointF wanted = pointer - f->grab_offset - area.topLeft();
    const QPointF position(
        clamp_axis(static_cast<float>(wanted.x()), static_cast<float>(area.width()),
                   static_cast<float>(panel.width())),
        clamp_axis(static_cast<float>(wanted.y()), static_cast<float>(area.height()),
                   static_cast<float>(panel.height())));
    if (f->position != position) {
        f->position = position;
        services_.request_render();
    }
}

void PacketFormFeature::end_form_drag() {
    if (RedPacketForm* f = form(); f != nullptr && std::exchange(f->dragging, false)) {
        services_.request_render();
    }
}

void PacketFormFeature::on(core::WorkerEvent::WalletsLoaded& event) {
    apply_packet_wallets(event.generation, std::move(event.wallets));
}

void PacketFormFeature::on(core::WorkerEvent::RedPacketSent& event) {
    apply_red_packet_sent(std::move(event.failure));
}

}  // namespace mirvok::window
