#include "store/searched_text.hpp"

#include <algorithm>
#include <optional>

namespace qv::im::store {
namespace {

// Deeper documents are left to SQLite, whose own limit is far above.
constexpr int kMaxDepth = 64;

bool is_space(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

bool is_hex(std::uint8_t c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

struct JsonString {
    std::span<std::uint8_t> raw;  // between the quotes, as written
    bool escaped = false;
    bool unicode_escape = false;
};

// A strict reader: every document it accepts is one SQLite's JSON functions accept and read alike.
class StrictReader {
  public:
    explicit StrictReader(std::span<std::uint8_t> text)
        : at_(text.data()), end_(at_ + text.size()) {}

    void skip_space() {
        while (at_ != end_ && is_space(*at_)) {
            ++at_;
        }
    }
    bool at_end() const { return at_ == end_; }
    bool take(std::uint8_t c) {
        if (at_ != end_ && *at_ == c) {
            ++at_;
            return true;
        }
        return false;
    }
    std::optional<std::uint8_t> peek() const {
        return at_ == end_ ? std::nullopt : std::optional<std::uint8_t>(*at_);
    }

    std::optional<JsonString> string() {
        if (!take('"')) {
            return std::nullopt;
        }
        JsonString out;
        std::uint8_t* start = at_;
        while (at_ != end_) {
            const std::uint8_t c = *at_;
            if (c == '"') {
                out.raw = std::span(start, at_);
                ++at_;
                return out;
            }
            if (c < 0x20) {
                return std::nullopt;
            }
            ++at_;
            if (c != '\\') {
                continue;
            }
            if (at_ == end_) {
                return std::nullopt;
            }
            out.escaped = true;
            const std::uint8_t e = *at_++;
            if (e == 'u') {
                if (end_ - at_ < 4 || !std::all_of(at_, at_ + 4, is_hex)) {
                    return std::nullopt;
                }
                at_ += 4;
                out.unicode_escape = true;
            } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(e)) ==
                       std::string_view::npos) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    bool number() {
        take('-');
        if (take('0')) {
            // no further integer digits after a leading zero
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) {
            return false;
        }
        if (take('e') || take('E')) {
            if (!take('+')) {
                take('-');
            }
            if (!digits()) {
                return false;
            }
        }
        return true;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() ||
            !std::equal(word.begin(), word.end(), at_)) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    // Any value, checked only.
    bool value(int depth) {
        const auto c = peek();
        if (!c || depth > kMaxDepth) {
            return false;
        }
        switch (*c) {
            case '{':
                return container('}', depth, true);
            case '[':
                return container(']', depth, false);
            case '"':
                return string().has_value();
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return (*c == '-' || is_digit(*c)) && number();
        }
    }

  private:
    bool digits() {
        const std::uint8_t* start = at_;
        while (at_ != end_ && is_digit(*at_)) {
            ++at_;
        }
        return at_ != start;
    }

    bool container(std::uint8_t close, int depth, bool members) {
        ++at_;
        skip_space();
        if (take(close)) {
            return true;
        }
        for (;;) {
            if (members) {
                if (!string()) {
                    return false;
                }
                skip_space();
                if (!take(':')) {
                    return false;
                }
                skip_space();
            }
            if (!value(depth + 1)) {
                return false;
            }
            skip_space();
            if (take(close)) {
                return true;
            }
            if (!take(',')) {
                return false;
            }
            skip_space();
        }
    }

    std::uint8_t* at_;
    std::uint8_t* end_;
};

// The text of a string without \u escapes, unescaped in place.
std::span<std::uint8_t> unescape(std::span<std::uint8_t> raw) {
    std::uint8_t* out = raw.data();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        std::uint8_t c = raw[i];
        if (c == '\\') {
            switch (raw[++i]) {
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                default:  // '"', '\\' or '/'
                    c = raw[i];
            }
        }
        *out++ = c;
    }
    return {raw.data(), out};
}

// instr(haystack, needle) > 0 over texts.
bool instr_finds(std::string_view haystack, std::string_view needle) {
    for (std::size_t from = 0;;) {
        const std::size_t at = haystack.find(needle, from);
        if (at == std::string_view::npos) {
            return false;
        }
        if (at == 0 || at == haystack.size() ||
            (static_cast<std::uint8_t>(haystack[at]) & 0xC0) != 0x80) {
            return true;
        }
        from = at + 1;
    }
}

}  // namespace

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

TextMatch body_holds(std::span<std::uint8_t> body, std::string_view lowered_query) {
    StrictReader reader(body);
    reader.skip_space();
    if (!reader.take('{')) {
        return TextMatch::undecided;
    }
    enum class Content { missing, null, text };
    Content content = Content::missing;
    JsonString text;
    reader.skip_space();
    if (!reader.take('}')) {
        for (;;) {
            const auto key = reader.string();
            if (!key || key->escaped) {
                return TextMatch::undecided;
            }
            reader.skip_space();
            if (!reader.take(':')) {
                return TextMatch::undecided;
            }
            reader.skip_space();
            const std::string_view name(reinterpret_cast<const char*>(key->raw.data()),
                                        key->raw.size());
            if (name != "content") {
                if (!reader.value(1)) {
                    return TextMatch::undecided;
                }
            } else if (content != Content::missing) {
                return TextMatch::undecided;
            } else if (reader.peek() == '"') {
                auto value = reader.string();
                if (!value || value->unicode_escape) {
                    return TextMatch::undecided;
                }
                text = *value;
                content = Content::text;
            } else if (reader.literal("null")) {
                content = Content::null;
            } else {
                return TextMatch::undecided;
            }
            reader.skip_space();
            if (reader.take('}')) {
                break;
            }
            if (!reader.take(',')) {
                return TextMatch::undecided;
            }
            reader.skip_space();
        }
    }
    reader.skip_space();
    if (!reader.at_end()) {
        return TextMatch::undecided;
    }
    if (content != Content::text) {
        return TextMatch::no;
    }
    std::span<std::uint8_t> clear = text.escaped ? unescape(text.raw) : text.raw;
    for (std::uint8_t& c : clear) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<std::uint8_t>(c - 'A' + 'a');
        }
    }
    return instr_finds(std::string_view(reinterpret_cast<const char*>(clear.data()), clear.size()),
                       lowered_query)
               ? TextMatch::yes
               : TextMatch::no;
}

}  // namespace qv::im::store
