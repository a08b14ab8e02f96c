#include "mirvok/json_sink.hpp"

#include <charconv>
#include <cmath>

#include "mirvok/json_number.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok {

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
