#include "mirvok/json_sink.hpp"

#include <charconv>
#include <cmath>

#include "mirvok/json_number.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok {

namespace {

bool well_formed(std::string_view s) {
    return utf8::valid_prefix(s) == s.size();
}

// Writes the tree through the sink; false on a text that is not well-formed UTF-8, whose
// replacement the library does its own way. Floats and the library's other kinds take the
// library's own form.
bool write_tree(JsonTextSink& sink, const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::value_t::object:
            sink.begin_object();
            for (const auto& [key, member] : value.get_ref<const JsonValue::object_t&>()) {
                if (!well_formed(key)) {
                    return false;
                }
                sink.key(key);
                if (!write_tree(sink, member)) {
                    return false;
                }
            }
            sink.end_object();
            return true;
        case JsonValue::value_t::array:
            sink.begin_array();
            for (const JsonValue& element : value.get_ref<const JsonValue::array_t&>()) {
                if (!write_tree(sink, element)) {
                    return false;
                }
            }
            sink.end_array();
            return true;
        case JsonValue::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            if (!well_formed(text)) {
                return false;
            }
            sink.string(text);
            return true;
        }
        case JsonValue::value_t::boolean:
            sink.boolean(value.get<bool>());
            return true;
        case JsonValue::value_t::null:
            sink.null();
            return true;
        case JsonValue::value_t::number_unsigned:
            sink.u64(value.get<std::uint64_t>());
            return true;
        case JsonValue::value_t::number_integer:
            sink.i64(value.get<std::int64_t>());
            return true;
        case JsonValue::value_t::number_float:
        case JsonValue::value_t::binary:
        case JsonValue::value_t::discarded:
            break;
    }
    sink.written(value.dump());
    return true;
}

}  // namespace

std::string compact_json_text(const JsonValue& value) {
    JsonTextSink sink;
    if (write_tree(sink, value)) {
        return sink.take();
    }
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

void JsonTextSink::key(std::string_view k) {
    separate();
    quoted(k);
    out_ += ':';
    need_comma_ = false;
}

void JsonTextSink::string(std::string_view s) {
    separate();
    quoted(s);
}

void JsonTextSink::boolean(bool v) {
    separate();
    out_ += v ? "true" : "false";
}

void JsonTextSink::null() {
    separate();
    out_ += "null";
}

void JsonTextSink::u64(std::uint64_t v) {
    separate();
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void JsonTextSink::i64(std::int64_t v) {
    separate();
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void JsonTextSink::f32(float v) {
    separate();
    out_ += std::isfinite(v) ? format_json_float(v, true) : "null";
}

void JsonTextSink::f64(double v) {
    separate();
    out_ += std::isfinite(v) ? format_json_float(v) : "null";
}

void JsonTextSink::quoted(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_ += '"';
    std::size_t pos = 0;
    while (pos < s.size()) {
        // The run of characters that need no escape goes in one piece.
        const std::size_t run = pos;
        while (pos < s.size()) {
            const auto c = static_cast<unsigned char>(s[pos]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
                break;
            }
            ++pos;
        }
        out_.append(s.substr(run, pos - run));
        if (pos == s.size()) {
            break;
        }
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c >= 0x80) {
            const std::size_t begin = pos;
            if (utf8::decode(s, pos)) {
                out_.append(s.substr(begin, pos - begin));
            } else {
                utf8::append(out_, 0xFFFD);
                pos = begin + 1;
            }
            continue;
        }
        ++pos;
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out_ += "\\u00";
                    out_ += kHex[c >> 4];
                    out_ += kHex[c & 0xF];
                } else {
                    out_ += static_cast<char>(c);
                }
        }
    }
    out_ += '"';
}

void JsonValueSink::f64(double v) {
    if (std::isfinite(v)) {
        tree_.value(v);
    } else {
        tree_.value(nullptr);
    }
}

}  // namespace mirvok
