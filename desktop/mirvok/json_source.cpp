#include "mirvok/json_source.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "mirvok/ascii.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok {

namespace {

std::string invalid_type_text(std::string_view found, std::string_view expected) {
    std::string s = "invalid type: ";
    s += found;
    s += ", expected ";
    s += expected;
    return s;
}

std::string describe_string(std::string_view s) {
    std::string out = "string \"";
    out += s;
    out += '"';
    return out;
}

int json_hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- text ----

void JsonTextSource::skip_white_space() {
    while (!at_end()) {
        const char c = peek();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return;
        }
        ++pos_;
    }
}

JsonError JsonTextSource::fail(std::string_view message) const {
    std::string s(message);
    s += json_position_suffix(text_, pos_ == 0 ? 0 : pos_ - 1);
    return JsonError{std::move(s)};
}

JsonResult<void> JsonTextSource::enter() {
    if (budget_ <= 1) {
        return unexpected(fail("recursion limit exceeded"));
    }
    --budget_;
    return {};
}

JsonResult<JsonKind> JsonTextSource::kind() {
    skip_white_space();
    if (at_end()) {
        return unexpected(fail("EOF while parsing a value"));
    }
    switch (peek()) {
        case 'n':
            return JsonKind::Null;
        case 't':
        case 'f':
            return JsonKind::Boolean;
        case '"':
            return JsonKind::String;
        case '[':
            return JsonKind::Array;
        case '{':
            return JsonKind::Object;
        default:
            if (peek() == '-' || is_ascii_digit(peek())) {
                return JsonKind::Number;
            }
            ++pos_;
            return unexpected(fail("expected value"));
    }
}

JsonError JsonTextSource::invalid_type(std::string_view expected) {
    const auto k = kind();
    if (!k) {
        return k.error();
    }
    std::string found;
    switch (*k) {
        case JsonKind::Null:
            if (auto r = read_literal("null"); !r) {
                return r.error();
            }
            found = "null";
            break;
        case JsonKind::Boolean: {
            const bool v = peek() == 't';
            if (auto r = read_literal(v ? "true" : "false"); !r) {
                return r.error();
            }
            found = v ? "boolean `true`" : "boolean `false`";
            break;
        }
        case JsonKind::Number: {
            const auto n = read_number();
            if (!n) {
                return n.error();
            }
            found = describe_json_number(*n);
            break;
        }
        case JsonKind::String: {
            std::string s;
            if (auto r = read_string(&s); !r) {
                return r.error();
            }
            found = describe_string(s);
            break;
        }
        case JsonKind::Array:
            ++pos_;
            found = "sequence";
            break;
        case JsonKind::Object:
            ++pos_;
            found = "map";
            break;
    }
    return fail(invalid_type_text(found, expected));
}

JsonResult<std::string> JsonTextSource::string(std::string_view expected) {
    const auto k = kind();
    if (!k) {
        return unexpected(k.error());
    }
    if (*k != JsonKind::String) {
        return unexpected(invalid_type(expected));
    }
    std::string s;
    if (auto r = read_string(&s); !r) {
        return unexpected(r.error());
    }
    return s;
}

JsonResult<bool> JsonTextSource::boolean(std::string_view expected) {
    const auto k = kind();
    if (!k) {
        return unexpected(k.error());
    }
    if (*k != JsonKind::Boolean) {
        return unexpected(invalid_type(expected));
    }
    const bool v = peek() == 't';
    if (auto r = read_literal(v ? "true" : "false"); !r) {
        return unexpected(r.error());
    }
    return v;
}

JsonResult<JsonNumber> JsonTextSource::number(std::string_view expected) {
    const auto k = kind();
    if (!k) {
        return unexpected(k.error());
    }
    if (*k != JsonKind::Number) {
        return unexpected(invalid_type(expected));
    }
    return read_number();
}

JsonResult<bool> JsonTextSource::take_null() {
    const auto k = kind();
    if (!k) {
        return unexpected(k.error());
    }
    if (*k != JsonKind::Null) {
        return false;
    }
    if (auto r = read_literal("null"); !r) {
        return unexpected(r.error());
    }
    return true;
}

JsonResult<void> JsonTextSource::finish() {
    skip_white_space();
    if (!at_end()) {
        ++pos_;
        return unexpected(fail("trailing characters"));
    }
    return {};
}

JsonResult<void> JsonTextSource::read_literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) {
        // Step to the first byte that differs, so the position names it.
        while (!at_end() && pos_ < text_.size() && text_.substr(pos_, 1) == word.substr(0, 1)) {
            ++pos_;
            word.remove_prefix(1);
        }
        if (at_end()) {
            return unexpected(fail("EOF while parsing a value"));
        }
        ++pos_;
        return unexpected(fail("expected ident"));
    }
    pos_ += word.size();
    return {};
}

JsonResult<void> JsonTextSource::read_string(std::string* out) {
    ++pos_;  // opening quotation mark
    for (;;) {
        // Copy the run of plain characters in one piece.
        const std::size_t start = pos_;
        while (!at_end()) {
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) {
                break;
            }
            ++pos_;
        }
        if (out) {
            out->append(text_.substr(start, pos_ - start));
        }
        if (at_end()) {
            return unexpected(fail("EOF while parsing a string"));
        }
        const auto c = static_cast<unsigned char>(peek());
        if (c == '"') {
            ++pos_;
            return {};
        }
        if (c < 0x20) {
            ++pos_;
            return unexpected(
                fail("control character (\\u0000-\\u001F) found while parsing a string"));
        }
        if (c >= 0x80) {
            const std::size_t begin = pos_;
            if (!utf8::decode(text_, pos_)) {
                ++pos_;
                return unexpected(fail("invalid unicode code point"));
            }
            if (out) {
                out->append(text_.substr(begin, pos_ - begin));
            }
            continue;
        }
        // An escape.
        ++pos_;
        if (at_end()) {
            return unexpected(fail("EOF while parsing a string"));
        }
        const char e = peek();
        ++pos_;
        char plain = 0;
        switch (e) {
            case '"':
                plain = '"';
                break;
            case '\\':
                plain = '\\';
                break;
            case '/':
                plain = '/';
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u':
                break;
            default:
                return unexpected(fail("invalid escape"));
        }
        if (plain != 0) {
            if (out) {
                *out += plain;
            }
            continue;
        }
        const auto read_hex = [&]() -> std::optional<char32_t> {
            if (text_.size() - pos_ < 4) {
                pos_ = text_.size();
                return std::nullopt;
            }
            char32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = json_hex_value(text_[pos_]);
                ++pos_;
                if (h < 0) {
                    return std::nullopt;
                }
                v = (v << 4) | static_cast<char32_t>(h);
            }
            return v;
        };
        auto unit = read_hex();
        if (!unit) {
            return unexpected(fail("invalid escape"));
        }
        char32_t scalar = *unit;
        if (scalar >= 0xDC00 && scalar <= 0xDFFF) {
            return unexpected(fail("lone leading surrogate in hex escape"));
        }
        if (scalar >= 0xD800 && scalar <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") {
                return unexpected(fail("unexpected end of hex escape"));
            }
            pos_ += 2;
            const auto low = read_hex();
            if (!low) {
                return unexpected(fail("invalid escape"));
            }
            if (*low < 0xDC00 || *low > 0xDFFF) {
                return unexpected(fail("lone leading surrogate in hex escape"));
            }
            scalar = 0x10000 + ((scalar - 0xD800) << 10) + (*low - 0xDC00);
        }
        if (out) {
            utf8::append(*out, scalar);
        }
    }
}

JsonResult<JsonNumber> JsonTextSource::read_number() {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) {
        ++pos_;
    }
    const auto digits = [&] {
        const std::size_t from = pos_;
        while (!at_end() && is_ascii_digit(peek())) {
            ++pos_;
        }
        return pos_ - from;
    };
    if (at_end()) {
        return unexpected(fail("EOF while parsing a value"));
    }
    if (peek() == '0') {
        ++pos_;
    } else if (digits() == 0) {
        ++pos_;
        return unexpected(fail("invalid number"));
    }
    bool is_float = false;
    if (!at_end() && peek() == '.') {
        ++pos_;
        is_float = true;
        if (digits() == 0) {
            return unexpected(fail("invalid number"));
        }
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
        ++pos_;
        is_float = true;
        if (!at_end() && (peek() == '+' || peek() == '-')) {
            ++pos_;
        }
        if (digits() == 0) {
            return unexpected(fail("invalid number"));
        }
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    JsonNumber n;
    if (!is_float) {
        if (!negative) {
            if (std::from_chars(first, last, n.u).ec == std::errc{}) {
                n.kind = JsonNumber::Kind::Unsigned;
                return n;
            }
        } else if (std::from_chars(first, last, n.i).ec == std::errc{}) {
            n.kind = JsonNumber::Kind::Signed;
            return n;
        }
    }
    // Fractions, exponents and integers beyond 64 bits.
    n.kind = JsonNumber::Kind::Float;
    const auto r = std::from_chars(first, last, n.f);
    if (r.ec == std::errc::result_out_of_range) {
        // Only magnitudes too large fail; those too small read as zero.
        const std::string_view t(first, static_cast<std::size_t>(last - first));
        const auto e = t.find_first_of("eE");
        const bool tiny = (e != std::string_view::npos && t.substr(e + 1, 1) == "-") ||
                          t.starts_with("0") || t.starts_with("-0");
        if (!tiny) {
            return unexpected(fail("number out of range"));
        }
        n.f = negative ? -0.0 : 0.0;
    }
    return n;
}

JsonResult<void> JsonTextSource::read_key(std::string& key) {
    key.clear();
    if (at_end() || peek() != '"') {
        if (!at_end()) {
            ++pos_;
        }
        return unexpected(fail("key must be a string"));
    }
    if (auto r = read_string(&key); !r) {
        return r;
    }
    skip_white_space();
    if (at_end()) {
        return unexpected(fail("EOF while parsing an object"));
    }
    if (peek() != ':') {
        ++pos_;
        return unexpected(fail("expected `:`"));
    }
    ++pos_;
    return {};
}

JsonResult<void> JsonTextSource::skip_value() {
    // One flag a level: whether it is an object. Kept on the heap, so depth costs no stack.
    std::vector<bool> levels;
    std::string key;
    bool need_value = true;
    for (;;) {
        if (need_value) {
            const auto k = kind();
            if (!k) {
                return unexpected(k.error());
            }
            need_value = false;
            switch (*k) {
                case JsonKind::Null:
                    if (auto r = read_literal("null"); !r)
                        return r;
                    break;
                case JsonKind::Boolean:
                    if (auto r = read_literal(peek() == 't' ? "true" : "false"); !r)
                        return r;
                    break;
                case JsonKind::Number:
                    if (auto r = read_number(); !r)
                        return unexpected(r.error());
                    break;
                case JsonKind::String:
                    if (auto r = read_string(nullptr); !r)
                        return r;
                    break;
                case JsonKind::Array:
                case JsonKind::Object: {
                    const bool is_object = *k == JsonKind::Object;
                    ++pos_;
                    skip_white_space();
                    if (!at_end() && peek() == (is_object ? '}' : ']')) {
                        ++pos_;
                        break;
                    }
                    levels.push_back(is_object);
                    if (is_object) {
                        skip_white_space();
                        if (auto r = read_key(key); !r)
                            return r;
                    }
                    need_value = true;
                    continue;
                }
            }
        }
        if (levels.empty()) {
            return {};
        }
        const bool is_object = levels.back();
        skip_white_space();
        if (at_end()) {
            return unexpected(
                fail(is_object ? "EOF while parsing an object" : "EOF while parsing a list"));
        }
        if (peek() == (is_object ? '}' : ']')) {
            ++pos_;
            levels.pop_back();
            continue;
        }
        if (peek() != ',') {
            ++pos_;
            return unexpected(fail(is_object ? "expected `,` or `}`" : "expected `,` or `]`"));
        }
        ++pos_;
        skip_white_space();
        if (!at_end() && peek() == (is_object ? '}' : ']')) {
            return unexpected(fail("trailing comma"));
        }
        if (is_object) {
            if (auto r = read_key(key); !r)
                return r;
        }
        need_value = true;
    }
}

// ---- value ----

JsonResult<JsonKind> JsonValueSource::kind() const {
    switch (value_.type()) {
        case JsonValue::value_t::boolean:
            return JsonKind::Boolean;
        case JsonValue::value_t::number_integer:
        case JsonValue::value_t::number_unsigned:
        case JsonValue::value_t::number_float:
            return JsonKind::Number;
        case JsonValue::value_t::string:
            return JsonKind::String;
        case JsonValue::value_t::array:
            return JsonKind::Array;
        case JsonValue::value_t::object:
            return JsonKind::Object;
        case JsonValue::value_t::null:
        case JsonValue::value_t::binary:
        case JsonValue::value_t::discarded:
            break;
    }
    return JsonKind::Null;
}

JsonError JsonValueSource::invalid_type(std::string_view expected) const {
    std::string found;
    switch (value_.type()) {
        case JsonValue::value_t::boolean:
            found = value_.get<bool>() ? "boolean `true`" : "boolean `false`";
            break;
        case JsonValue::value_t::number_integer:
        case JsonValue::value_t::number_unsigned:
        case JsonValue::value_t::number_float:
            found = describe_json_number(*number(expected));
            break;
        case JsonValue::value_t::string:
            found = describe_string(value_.get_ref<const std::string&>());
            break;
        case JsonValue::value_t::array:
            found = "sequence";
            break;
        case JsonValue::value_t::object:
            found = "map";
            break;
        case JsonValue::value_t::binary:
            found = "byte array";
            break;
        case JsonValue::value_t::null:
        case JsonValue::value_t::discarded:
            found = "null";
            break;
    }
    return fail(invalid_type_text(found, expected));
}

JsonError JsonValueSource::extra_element() const {
    return fail("invalid length " + std::to_string(siblings_) +
                ", expected fewer elements in array");
}

JsonResult<std::string> JsonValueSource::string(std::string_view expected) const {
    if (!value_.is_string()) {
        return unexpected(invalid_type(expected));
    }
    return value_.get_ref<const std::string&>();
}

JsonResult<bool> JsonValueSource::boolean(std::string_view expected) const {
    if (!value_.is_boolean()) {
        return unexpected(invalid_type(expected));
    }
    return value_.get<bool>();
}

JsonResult<JsonNumber> JsonValueSource::number(std::string_view expected) const {
    JsonNumber n;
    if (value_.is_number_unsigned()) {
        n.kind = JsonNumber::Kind::Unsigned;
        n.u = value_.get<std::uint64_t>();
    } else if (value_.is_number_integer()) {
        const auto v = value_.get<std::int64_t>();
        if (v >= 0) {
            n.kind = JsonNumber::Kind::Unsigned;
            n.u = static_cast<std::uint64_t>(v);
        } else {
            n.kind = JsonNumber::Kind::Signed;
            n.i = v;
        }
    } else if (value_.is_number_float()) {
        n.kind = JsonNumber::Kind::Float;
        n.f = value_.get<double>();
    } else {
        return unexpected(invalid_type(expected));
    }
    return n;
}

JsonResult<void> JsonValueSource::enter() const {
    if (budget_ <= 1) {
        return unexpected(fail("recursion limit exceeded"));
    }
    return {};
}

}  // namespace mirvok
