// JSON envelopes of decrypted payloads: text ("type" 1), command (99) and game (101).
//
// Builders write compact JSON with members sorted by name and UTF-8 left unescaped; they give
// nothing when a text is not valid UTF-8. An embedded parameter or data text is embedded as the
// JSON value it parses to, else as a string, and left out when empty. Readers never throw: text
// that is not a JSON object, or members of the wrong kind, give ok false.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::proto {

inline constexpr std::int64_t kTextPayloadType = 1;
inline constexpr std::int64_t kCommandPayloadType = 99;
inline constexpr std::int64_t kGamePayloadType = 101;

struct CommandPayload {
    std::string cmd;
    std::string param;  // JSON text of the parameter, or empty
    std::string sign;   // or empty
};

struct GamePayload {
    std::string action;
    std::string data;  // JSON text of the data, or empty
    std::int64_t schema_version = 1;
};

struct PayloadType {
    std::int64_t value = 0;
    bool ok = false;
};

template <class Payload>
struct ParsedPayload {
    Payload payload;
    bool ok = false;
};

std::optional<std::string> build_text_payload(std::string_view text);
std::optional<std::string> build_command_payload(const CommandPayload& command);
std::optional<std::string> build_game_payload(const GamePayload& game);

PayloadType read_payload_type(std::string_view payload);
ParsedPayload<CommandPayload> parse_command_payload(std::string_view payload);
ParsedPayload<GamePayload> parse_game_payload(std::string_view payload);

}  // namespace qv::proto
