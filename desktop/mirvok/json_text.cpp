#include "mirvok/json_text.hpp"

#include "mirvok/json_tree_builder.hpp"

namespace mirvok {

namespace {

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
