// The control commands that the service pushes over the real-time connection, turned into worker
// events. `im_on_command` is the library's command callback (same rules as the callbacks of
// im_callbacks.hpp: it copies the record, posts without waiting, never throws); `im_command_events`
// is the dispatch itself, without the library's record.
//
// Names match exactly and case-sensitively; any other name gives nothing. The parameter is JSON:
// when it does not parse, a command that needs its fields gives nothing ("channelUpdate" still
// gives `ChannelUpdated`). A number is a non-negative JSON integer, a kind a number of 1 or 2.
// The commands that act on the conversation they came in need its channel id non-empty and its
// type 1 or 2. A command whose fields break a rule gives nothing, or only the part that does not
// depend on them.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "mirvok-core/realtime/im_callbacks.hpp"
#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok/chat_message.hpp"
#include "tazu.h"

namespace mirvok::core {

std::vector<std::unique_ptr<WorkerEvent>> im_command_events(std::string_view name,
                                                            std::string_view parameter,
                                                            const ConversationKey& conversation);

void im_on_command(const qv_cmd_message* command, void* context) noexcept;

}  // namespace mirvok::core
