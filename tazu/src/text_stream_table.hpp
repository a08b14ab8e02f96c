// Streamed messages: a MESSAGE flagged as a stream announces a text whose pieces arrive as
// "___TextMessageContent" EVENTs and end with "___TextMessageEnd"; message and events meet by
// key (the message's client_msg_no, the events' id) in either order.
//
// Each report hands the whole text so far (at most 256 KiB, cut at the last whole piece that
// fitted) and only once the message is known. At most 64 streams are kept; a new key beyond
// that evicts the one looked up longest ago, reported as dropped. A connection drop reports
// every known stream as dropped. A callback may replace the callback; setting none from inside
// a report is honoured after the running operation, so the table never changes under a walk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "net/session_records.hpp"
#include "proto/packets.hpp"
#include "tazu.h"

namespace qv {

class TextStreamTable {
  public:
    inline static constexpr std::size_t kMaxStreams = 64;
    inline static constexpr std::size_t kMaxText = 262144;
    inline static constexpr std::size_t kMaxKey = 256;

    // A null callback also drops every stream, without reports.
    void set_callback(qv_text_stream_cb callback, void* user_data);

    void track_message(const net::IncomingMessage& message);
    void on_text_stream_event(const proto::EventPacket& event);
    void on_session_state(net::SessionState state);
    // Drops every stream without reports; deferred while a report is running.
    void clear();

    std::size_t size() const { return streams_.size(); }

  private:
    struct TextStream {
        net::IncomingMessage message;
        bool has_message = false;
        std::string text;
        std::uint64_t last_use = 0;
        bool ended = false;
        bool overflowed = false;
    };

    TextStream& entry_for(const std::string& key);
    void emit(const TextStream& stream, std::uint32_t state);
    void apply_pending_clear();

    qv_text_stream_cb callback_ = nullptr;
    void* user_data_ = nullptr;
    std::unordered_map<std::string, TextStream> streams_;
    std::uint64_t use_counter_ = 0;
    std::int32_t callback_depth_ = 0;
    bool clear_pending_ = false;
};

}  // namespace qv
