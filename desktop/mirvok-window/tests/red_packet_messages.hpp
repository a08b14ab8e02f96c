// A group's red-packet message as the timeline's packet tests show it: from the other member,
// "[红包] 周末快乐", with the packet's detail when it has an id.
#pragma once

#include <string>

#include "mirvok-window/red_packets/packet_card.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {

inline ChatMessage group_packet_message(std::uint64_t seq, std::string id) {
    ChatMessage m = message(kGroup, kOther, seq);
    m.content_type = kRedPacketContentType;
    m.text = "[红包] 周末快乐";
    if (!id.empty()) {
        m.detail = MessageDetail{MessageDetail::RedPacket{std::move(id), "周末快乐", "¥", {}, {}}};
    }
    return m;
}

}  // namespace mirvok::window::test
