// `RedPacketForm`: the red-packet sender's state while it is open (the workspace holds it in its
// red-packet slot; closed is no form). Its four inputs live as long as the form: the panel shows
// them and the form's operations read and clear them; the password input is masked, so nothing
// copies or drags its text out. The two bounds cells are written by the panel on every paint
// (window coordinates) and read by the drag. Wallet requests carry a generation from one
// process-wide counter that starts at 1 and never repeats within a run. UI thread, except the
// counter.
#pragma once

#include <QLineEdit>
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-core/records/wallet.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

// One wallet offered: currency id, currency label, balance text, all opaque to the form.
using PacketWallet = core::WalletBalance;

// Shared with the panel's painting; empty until it first painted.
using BoundsCell = std::shared_ptr<std::optional<QRectF>>;

// The next wallet request's generation: one atomic fetch-and-add, from any thread.
std::uint64_t next_wallet_generation();

struct RedPacketForm {
    // Four fresh inputs with their placeholders, none with a text; the password one masked.
    explicit RedPacketForm(ConversationKey target);

    bool wallets_loading = false;
    std::uint64_t wallet_generation = 0;
    ConversationKey target;
    std::vector<PacketWallet> wallets;
    std::optional<std::string> error;
    std::unique_ptr<QLineEdit> amount_input;
    std::unique_ptr<QLineEdit> count_input;
    std::unique_ptr<QLineEdit> greeting_input;
    std::unique_ptr<QLineEdit> password_input;
    BoundsCell panel_bounds = std::make_shared<std::optional<QRectF>>();
    BoundsCell area_bounds = std::make_shared<std::optional<QRectF>>();
    std::size_t selected_wallet = 0;
    // The panel's left/top in the area after a drag.
    std::optional<QPointF> position;
    bool dragging = false;
    QPointF grab_offset;
    bool sending = false;
    bool issue_pending = false;
    bool random = false;

    // A wallet request or a send in flight.
    bool busy() const { return wallets_loading || sending; }
};

}  // namespace mirvok::window
