// The real-time loop's connection: connecting to the endpoint the main dispatch loop hands over,
// switching the server line with a commit step, following the states the library reports and
// asking for a fresh endpoint when the library cannot get the connection back by itself.
//
// - connect: ignored while the loop is online or already connecting to the same endpoint (with
//   an API base: only for the same endpoint). A connect that replaced the library's session and
//   then failed counts as a reported state 0: the loop never stays online without a session.
// - switch_line: replies, then blocks on the commit signal; any failure or a missing commit
//   returns to the previous endpoint and API base, or, without one, stops polling.
// - Each of the two requests for a fresh endpoint goes out at most once per outage.
#pragma once

#include <chrono>

#include "mirvok-core/realtime/loop_state.hpp"

namespace mirvok::core::realtime {

inline constexpr std::chrono::seconds kReconnectGrace{5};

void connect(Loop& loop, const ImEndpoint& endpoint, bool with_api_base);
void switch_line(Loop& loop, RealtimeCommand::SwitchLine command);
// Handles and forwards one reported state.
void handle_connection_state(Loop& loop, EventPtr event, std::int32_t state);
// After each poll: the connect request after a close, and the reconnect deadline.
void post_connect_request(Loop& loop);
void check_reconnect_deadline(Loop& loop);

}  // namespace mirvok::core::realtime
