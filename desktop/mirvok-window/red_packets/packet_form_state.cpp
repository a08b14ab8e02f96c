#include "mirvok-window/red_packets/packet_form_state.hpp"

#include <atomic>
#include <utility>

namespace mirvok::window {

namespace {

std::atomic<std::uint64_t> wallet_generations{1};

std::unique_ptr<QLineEdit> packet_input(const char* id, const char* placeholder) {
    auto input = std::make_unique<QLineEdit>();
    input->setObjectName(QString::fromLatin1(id));
    input->setPlaceholderText(QString::fromUtf8(placeholder));
    return input;
}

}  // namespace

std::uint64_t next_wallet_generation() {
    return wallet_generations.fetch_add(1, std::memory_order_relaxed);
}

RedPacketForm::RedPacketForm(ConversationKey key)
    : target(std::move(key)),
      amount_input(packet_input("packet-amount", "总金额")),
      count_input(packet_input("packet-count", "份数")),
      greeting_input(packet_input("packet-greeting", "恭喜发财，大吉大利")),
      password_input(packet_input("packet-password", "6 位支付密码")) {
    password_input->setEchoMode(QLineEdit::Password);
    // Nothing of the password leaves by a menu either.
    password_input->setContextMenuPolicy(Qt::NoContextMenu);
}

}  // namespace mirvok::window
