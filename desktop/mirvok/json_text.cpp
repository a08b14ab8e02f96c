#include "mirvok/json_text.hpp"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "mirvok/json_source.hpp"
#include "mirvok/json_tree_builder.hpp"

namespace mirvok {

namespace {

// The one-pass reader: the text source's scanner straight into the tree. It gives up (false) on
// any text it does not take as it stands, and then the JSON library reads the text, so a refused
// text keeps the library's error and a text the library reads differently (a byte order mark, a
// float that rounds to zero or beyond range) keeps the library's value.
bool read_value(JsonTextSource& source, JsonValue& out);

bool read_array(JsonTextSource& source, JsonValue& out) {
    out = JsonValue::array();
    auto& items = out.get_ref<JsonValue::array_t&>();
    return source
        .array({},
               [&](std::size_t, JsonTextSource& element) -> JsonResult<void> {
                   if (!read_value(element, items.emplace_back())) {
                       return unexpected(JsonError{});
                   }
                   return {};
               })
        .has_value();
}

// Finds an object's member by key: a scan while the object is small, then an index of its keys,
// so an object with many members is still read in time linear in its size.
class MemberFinder {
  public:
    explicit MemberFinder(JsonValue::object_t& members) : members_(members) {}

    JsonValue* find(std::string_view key) {
        if (members_.size() <= kScanLimit) {
            for (auto& [k, v] : members_) {
                if (k.size() == key.size() && k == key) {
                    return &v;
                }
            }
            return nullptr;
        }
        if (index_.empty()) {
            for (std::size_t i = 0; i < members_.size(); ++i) {
                index_.emplace(at(i).first, i);
            }
        }
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &at(it->second).second;
    }

    // The member just added at the end.
    void added() {
        if (!index_.empty()) {
            index_.emplace(members_.back().first, members_.size() - 1);
        }
    }

  private:
    static constexpr std::size_t kScanLimit = 16;

    // By position (the map's own [] takes a key).
    JsonValue::object_t::value_type& at(std::size_t i) {
        return members_.begin()[static_cast<std::ptrdiff_t>(i)];
    }
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };

    JsonValue::object_t& members_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
};

bool read_object(JsonTextSource& source, JsonValue& out) {
    out = JsonValue::object();
    auto& members = out.get_ref<JsonValue::object_t&>();
    MemberFinder finder(members);
    return source
        .object({},
                [&](std::string_view key, JsonTextSource& member) -> JsonResult<bool> {
                    JsonValue value;
                    if (!read_value(member, value)) {
                        return unexpected(JsonError{});
                    }
                    // A repeated key keeps its first place and takes the last value.
                    if (JsonValue* same = finder.find(key)) {
                        *same = std::move(value);
                    } else {
                        members.emplace_back(std::string(key), std::move(value));
                        finder.added();
                    }
                    return true;
                })
        .has_value();
}

bool read_value(JsonTextSource& source, JsonValue& out) {
    const auto kind = source.kind();
    if (!kind) {
        return false;
    }
    switch (*kind) {
        case JsonKind::Null:
            out = nullptr;
            return source.take_null().has_value();
        case JsonKind::Boolean: {
            const auto v = source.boolean({});
            if (!v) {
                return false;
            }
            out = *v;
            return true;
        }
        case JsonKind::Number: {
            const auto n = source.number({});
            if (!n) {
                return false;
            }
            switch (n->kind) {
                case JsonNumber::Kind::Unsigned:
                    out = n->u;
                    return true;
                case JsonNumber::Kind::Signed:
                    out = n->i;
                    return true;
                case JsonNumber::Kind::Float:
                    // The source reads some magnitudes beyond range as zero; the library
                    // decides every zero.
                    out = n->f;
                    return n->f != 0;
            }
            return false;
        }
        case JsonKind::String: {
            auto v = source.string({});
            if (!v) {
                return false;
            }
            out = std::move(*v);
            return true;
        }
        case JsonKind::Array:
            return read_array(source, out);
        case JsonKind::Object:
            return read_object(source, out);
    }
    return false;
}

std::optional<JsonValue> read_directly(std::string_view text) {
    JsonTextSource source(text);
    JsonValue value;
    if (!read_value(source, value) || !source.finish()) {
        return std::nullopt;
    }
    return value;
}

// Feeds the parser's events into the tree, refusing a level beyond the nesting budget before the
// parser goes any deeper, so a flood of brackets fails at the 128th.
class ParseEvents final : public JsonParseEvents<ParseEvents> {
  public:
    bool key(string_t& k) {
        tree_.key(k);
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) {
        error_position_ = position;
        error_ = tree_.complete() ? "trailing characters" : strip_prefix(e.what());
        return false;
    }

    JsonValue take() { return tree_.take(); }
    const std::string& error() const { return error_; }
    std::size_t error_position() const { return error_position_; }
    bool too_deep() const { return too_deep_; }

  private:
    static std::string strip_prefix(std::string_view what) {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
        const auto colon = what.find(": ");
        return std::string(colon == std::string_view::npos ? what : what.substr(colon + 2));
    }

    friend class JsonParseEvents<ParseEvents>;

    bool put(JsonValue&& v) {
        tree_.value(std::move(v));
        return true;
    }
    bool open(bool array) {
        if (tree_.depth() + 1 >= static_cast<std::size_t>(kJsonNestingBudget)) {
            too_deep_ = true;
            error_ = "recursion limit exceeded";
            return false;
        }
        array ? tree_.begin_array() : tree_.begin_object();
        return true;
    }
    bool close() {
        tree_.end();
        return true;
    }

    JsonTreeBuilder tree_;
    bool too_deep_ = false;
    std::string error_;
    std::size_t error_position_ = 0;
};

expected<JsonValue, JsonError> parse_text(std::string_view text) {
    try {
        if (auto value = read_directly(text)) {
            return std::move(*value);
        }
    } catch (const std::exception& e) {  // only allocation failures can get here
        return unexpected(JsonError{e.what()});
    }
    ParseEvents builder;
    bool ok = false;
    try {
        ok = JsonValue::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& e) {  // only allocation failures can get here
        return unexpected(JsonError{e.what()});
    }
    if (ok) {
        return builder.take();
    }
    if (builder.too_deep()) {
        return unexpected(JsonError{builder.error()});
    }
    // The parser reports the position after the character it stopped at.
    const std::size_t at = builder.error_position() == 0 ? 0 : builder.error_position() - 1;
    return unexpected(JsonError{builder.error() + json_position_suffix(text, at)});
}

}  // namespace

expected<JsonValue, JsonError> parse_json_bytes(std::span<const std::uint8_t> bytes) {
    return parse_text({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

expected<JsonValue, JsonError> parse_json_str(std::string_view text) {
    return parse_text(text);
}

std::string json_position_suffix(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " +
           std::to_string(offset - line_start + 1);
}

}  // namespace mirvok
