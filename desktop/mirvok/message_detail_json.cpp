/*
 * Carries message details and bot keyboard rows to and from JSON by running one set of codec
 * templates over either a text or a value tree. A writer makes a sink, lets the codec fill it and
 * takes the result out; a reader makes a source, runs a codec reader on it and returns the record
 * or the error. Text readers also check the end of the input after the value, a step the value
 * readers have no need of. No state is kept between calls.
 */
#include "mirvok/message_detail_json.hpp"

#include "mirvok/message_detail_reader.hpp"
#include "mirvok/message_detail_writer.hpp"

namespace mirvok {

namespace {

// Reads one whole text with `read`: nothing but white space may follow the value.
template <class F>
auto read_whole_text(std::string_view text, F&& read)
    -> decltype(read(std::declval<JsonTextSource&>())) {
    JsonTextSource source(text);
    auto v = read(source);
    // Comes before the check of the end, so a fault inside the value is the one reported.
    if (!v) {
        return v;
    }
    // A good value is still dropped if more text follows it, such as a second record after the
    // first.
    if (auto end = source.finish(); !end) {
        return unexpected(end.error());
    }
    return v;
}

template <class F>
auto read_value(const JsonValue& value, F&& read) {
    JsonValueSource source(value);
    return read(source);
}

template <class S>
expected<BotKeyboardRows, JsonError> read_keyboard(S& s) {
    auto rows = codec::read_button_rows(s);
    if (!rows) {
        return unexpected(rows.error());
    }
    // Trims the outer list only, and has to precede the move that gives `rows` up.
    rows->shrink_to_fit();
    return BotKeyboardRows(std::move(*rows));
}

}  // namespace

std::string serialize_message_detail_json(const MessageDetail& detail) {
    JsonTextSink sink;
    codec::write(sink, detail);
    return sink.take();
}

JsonValue serialize_message_detail_value(const MessageDetail& detail) {
    JsonValueSink sink;
    codec::write(sink, detail);
    return sink.take();
}

expected<MessageDetail, JsonError> decode_message_detail(std::string_view text) {
    return read_whole_text(text, [](auto& s) { return codec::read_message_detail(s); });
}

expected<MessageDetail, JsonError> message_detail_from_value(const JsonValue& value) {
    return read_value(value, [](auto& s) { return codec::read_message_detail(s); });
}

std::string serialize_bot_keyboard_json(const BotKeyboardRows& rows) {
    JsonTextSink sink;
    codec::write_rows(sink, rows);
    return sink.take();
}

JsonValue serialize_bot_keyboard_value(const BotKeyboardRows& rows) {
    JsonValueSink sink;
    codec::write_rows(sink, rows);
    return sink.take();
}

expected<BotKeyboardRows, JsonError> decode_bot_keyboard(std::string_view text) {
    return read_whole_text(text, [](auto& s) { return read_keyboard(s); });
}

expected<BotKeyboardRows, JsonError> bot_keyboard_from_value(const JsonValue& value) {
    return read_value(value, [](auto& s) { return read_keyboard(s); });
}

expected<ImageCardText, JsonError> image_card_text_from_value(const JsonValue& value) {
    return read_value(value, [](auto& s) { return codec::read_image_card_text(s); });
}

}  // namespace mirvok
