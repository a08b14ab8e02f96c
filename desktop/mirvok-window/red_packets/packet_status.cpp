#include "mirvok-window/red_packets/packet_status.hpp"

namespace mirvok::window {

PacketStatusFeature::PacketStatusFeature(WindowServices& /*services*/, TimelineFeature& timeline)
    : timeline_(timeline) {
    timeline_.red_packet_card_status = [this](const ChatMessage& message,
                                              const MessageDetail::RedPacket& packet) {
        return card_status(message, packet);
    };
}

PacketStatusFeature::~PacketStatusFeature() {
    timeline_.red_packet_card_status = nullptr;
}

RedPacketCardStatus PacketStatusFeature::card_status(const ChatMessage& message,
                                                     const MessageDetail::RedPacket& packet) const {
    const PacketMessage at{message.conversation, message.seq};
    RedPacketCardStatus status;
    status.query_in_flight = red_packet_status_inflight == at;
    status.query_failed = red_packet_status_failed.contains(at);
    if (const auto found = red_packet_status_labels.find(packet.id);
        !packet.id.empty() && found != red_packet_status_labels.end()) {
        status.stored = found->second;
    }
    return status;
}

}  // namespace mirvok::window
