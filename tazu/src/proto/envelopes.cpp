#include "proto/envelopes.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace qv::proto {

namespace {

using nlohmann::json;

// Writing a value back recurses once per nesting level, so a payload from the wire may not nest
// deeper than this; a deeper text reads as not JSON.
constexpr int kMaxNesting = 512;

bool nests_too_deep(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

json parse_quietly(std::string_view text) {
    if (nests_too_deep(text)) {
        return json(json::value_t::discarded);
    }
    return json::parse(text, nullptr, false);
}

// Invalid UTF-8 makes dump throw; that is the builders' one failure.
std::optional<std::string> dump_compact(const json& value) {
    try {
        return value.dump();
    } catch (const json::type_error&) {
        return std::nullopt;
    }
}

json embedded_value(std::string_view text) {
    json parsed = parse_quietly(text);
    if (parsed.is_discarded()) {
        return json(std::string(text));
    }
    return parsed;
}

// Written back from a parsed value, so its strings are valid UTF-8 already.
std::string compact_text(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::int64_t> integer_member(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) {
        return std::nullopt;
    }
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(value > kMax ? kMax : value);
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    return std::nullopt;
}

std::string optional_json_text(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    return compact_text(*it);
}

}  // namespace

std::optional<std::string> build_text_payload(std::string_view text) {
    return dump_compact(json{{"content", std::string(text)}, {"type", kTextPayloadType}});
}

std::optional<std::string> build_command_payload(const CommandPayload& command) {
    json envelope{{"cmd", command.cmd}, {"type", kCommandPayloadType}};
    if (!command.param.empty()) {
        envelope["param"] = embedded_value(command.param);
    }
    if (!command.sign.empty()) {
        envelope["sign"] = command.sign;
    }
    return dump_compact(envelope);
}

std::optional<std::string> build_game_payload(const GamePayload& game) {
    json envelope{{"action", game.action}, {"type", kGamePayloadType}};
    if (!game.data.empty()) {
        envelope["data"] = embedded_value(game.data);
    }
    if (game.schema_version > 1) {
        envelope["schema_version"] = game.schema_version;
    }
    return dump_compact(envelope);
}

PayloadType read_payload_type(std::string_view payload) {
    const json parsed = parse_quietly(payload);
    if (!parsed.is_object()) {
        return {};
    }
    const std::optional<std::int64_t> type = integer_member(parsed, "type");
    if (!type) {
        return {};
    }
    return {*type, true};
}

ParsedPayload<CommandPayload> parse_command_payload(std::string_view payload) {
    ParsedPayload<CommandPayload> result;
    const json parsed = parse_quietly(payload);
    if (!parsed.is_object() || integer_member(parsed, "type") != kCommandPayloadType) {
        return result;
    }
    const auto cmd = parsed.find("cmd");
    if (cmd == parsed.end() || !cmd->is_string()) {
        return result;
    }
    result.payload.cmd = cmd->get<std::string>();
    result.payload.param = optional_json_text(parsed, "param");
    const auto sign = parsed.find("sign");
    if (sign != parsed.end() && sign->is_string()) {
        result.payload.sign = sign->get<std::string>();
    }
    result.ok = true;
    return result;
}

ParsedPayload<GamePayload> parse_game_payload(std::string_view payload) {
    ParsedPayload<GamePayload> result;
    const json parsed = parse_quietly(payload);
    if (!parsed.is_object() || integer_member(parsed, "type") != kGamePayloadType) {
        return result;
    }
    const auto action = parsed.find("action");
    if (action == parsed.end() || !action->is_string()) {
        return result;
    }
    result.payload.action = action->get<std::string>();
    result.payload.data = optional_json_text(parsed, "data");
    result.payload.schema_version =
        std::max<std::int64_t>(integer_member(parsed, "schema_version").value_or(1), 1);
    result.ok = true;
    return result;
}

}  // namespace qv::proto
