/*
 * Joins streamed messages with their text events in one map and reports the growing text through a
 * C callback. Messages and events both get their entry from entry_for, update it and report
 * through emit, which stays silent until the message is known. While a report runs,
 * callback_depth_ is above zero and clear only sets a flag; each operation that may have reported
 * ends with apply_pending_clear, which then empties the map.
 */
#include "text_stream_table.hpp"

#include <algorithm>

#include "client_records.hpp"

namespace qv {

namespace {

constexpr std::string_view kContentEvent = "___TextMessageContent";
constexpr std::string_view kEndEvent = "___TextMessageEnd";

bool usable_key(std::string_view key) {
    return !key.empty() && key.size() <= TextStreamTable::kMaxKey;
}

}  // namespace

void TextStreamTable::set_callback(qv_text_stream_cb callback, void* user_data) {
    callback_ = callback;
    user_data_ = user_data;
    if (callback == nullptr) {
        clear();
    }
}

void TextStreamTable::clear() {
    if (callback_depth_ == 0) {
        streams_.clear();
    } else {
        // The running report still uses an entry of the map, and its caller may hold a reference
        // or iterator, so emptying the map now would leave them dangling.
        clear_pending_ = true;
    }
}

void TextStreamTable::apply_pending_clear() {
    if (clear_pending_ && callback_depth_ == 0) {
        streams_.clear();
        clear_pending_ = false;
    }
}

void TextStreamTable::emit(const TextStream& stream, std::uint32_t state) {
    if (!stream.has_message || callback_ == nullptr) {
        return;
    }
    const qv_message record = to_c_record(stream.message);
    ++callback_depth_;
    callback_(&record, stream.text.c_str(), static_cast<std::uint32_t>(stream.text.size()), state,
              user_data_);
    --callback_depth_;
}

TextStreamTable::TextStream& TextStreamTable::entry_for(const std::string& key) {
    auto it = streams_.find(key);
    if (it == streams_.end()) {
        if (streams_.size() >= kMaxStreams) {
            // Evicting before the insertion keeps the newcomer out of the comparison and the map
            // at 64 entries or fewer. The linear scan runs only for a new key in a full table.
            const auto oldest = std::min_element(
                streams_.begin(), streams_.end(),
                [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
            emit(oldest->second, QV_TEXT_STREAM_DROPPED);
            streams_.erase(oldest);
        }
        it = streams_.emplace(key, TextStream{}).first;
    }
    it->second.last_use = ++use_counter_;
    return it->second;
}

void TextStreamTable::track_message(const net::IncomingMessage& message) {
    // The signed cast refuses id 0 as well as ids with the top bit set, which turn negative.
    const bool starts_stream = callback_ != nullptr && message.stream && !message.not_persisted &&
                               !message.setting_bit5 &&
                               static_cast<std::int64_t>(message.message_id) > 0 &&
                               message.message_seq != 0 && usable_key(message.client_msg_no) &&
                               (message.channel_type == 1 || message.channel_type == 2);
    if (!starts_stream) {
        return;
    }
    TextStream& stream = entry_for(message.client_msg_no);
    if (!stream.has_message) {
        stream.message = message;
        stream.has_message = true;
        // The end event came first, so this single report delivers the whole text. The erase
        // invalidates stream, which must not be used afterwards.
        if (stream.ended) {
            emit(stream, QV_TEXT_STREAM_END);
            streams_.erase(message.client_msg_no);
        } else if (!stream.text.empty()) {
            emit(stream, QV_TEXT_STREAM_PROGRESS);
        }
    }
    apply_pending_clear();
}

void TextStreamTable::on_text_stream_event(const proto::EventPacket& event) {
    const bool end = event.type == kEndEvent;
    const bool content = event.type == kContentEvent && !event.data.empty();
    if ((!end && !content) || callback_ == nullptr || !usable_key(event.id)) {
        return;
    }
    TextStream& stream = entry_for(event.id);
    if (!stream.ended) {
        if (end) {
            stream.ended = true;
            if (stream.has_message) {
                emit(stream, QV_TEXT_STREAM_END);
                streams_.erase(event.id);
            }
        } else if (!stream.overflowed) {
            // Written as a subtraction, which cannot wrap because the text stays within kMaxText.
            // With 262000 bytes held, 144 more fit; a piece of 200 sets overflowed, and later
            // pieces are skipped even if small, so the text has no gap.
            if (event.data.size() > kMaxText - stream.text.size()) {
                stream.overflowed = true;
            } else {
                stream.text += event.data;
                emit(stream, QV_TEXT_STREAM_PROGRESS);
            }
        }
    }
    apply_pending_clear();
}

void TextStreamTable::on_session_state(net::SessionState state) {
    if (state != net::SessionState::Reconnecting && state != net::SessionState::Closed) {
        return;
    }
    for (auto it = streams_.begin(); it != streams_.end();) {
        emit(it->second, QV_TEXT_STREAM_DROPPED);
        // The callback asked for a clear, so the walk stops and the remaining entries go without a
        // report.
        if (clear_pending_) {
            break;
        }
        if (it->second.has_message) {
            // Kept, so that a late end event still reports the stream as ended (with no text).
            it->second.text.clear();
            // Also blocks later pieces, which would otherwise be reported as the whole text
            // although its beginning is gone.
            it->second.overflowed = true;
            ++it;
        } else {
            it = streams_.erase(it);
        }
    }
    apply_pending_clear();
}

}  // namespace qv
