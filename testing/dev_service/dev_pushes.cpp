// The development service's change pushes: a recall, a pin or a reaction tells the other members
// over their open real-time connections, as the real service's commands do.
#include <cstdio>

#include "testing/dev_service/dev_service.hpp"

namespace mirvok::dev {

void DevService::push_change(const std::string& uid, const std::string& channel_id,
                             std::uint8_t channel_type, std::uint64_t message_id, const char* cmd) {
    const auto open = realtime_->open_connections();
    for (const std::string& member : world_.others_in(uid, channel_id, channel_type)) {
        for (const auto& [index, to_uid] : open) {
            if (to_uid != member) {
                continue;
            }
            qv::testing::OutgoingMessage command;
            command.from_uid = uid;
            // A person conversation is named by its other member, as the receiver names it.
            command.channel_id = channel_type == kGroupChannel ? channel_id : uid;
            command.channel_type = channel_type;
            command.message_id = ++next_push_id_;
            command.message_seq = 0;
            command.not_persisted = true;
            command.payload = Json{
                {"cmd", cmd},
                {"param", Json{{"channel_id", command.channel_id},
                               {"channel_type", channel_type},
                               {"message_id", std::to_string(message_id)}}},
                {"type", 99}}.dump();
            realtime_->push_message(index, command);
            if (log_) {
                std::fprintf(stderr, "PUSH %s %u:%s to %s\n", cmd,
                             static_cast<unsigned>(channel_type), command.channel_id.c_str(),
                             member.c_str());
            }
        }
    }
}

}  // namespace mirvok::dev
