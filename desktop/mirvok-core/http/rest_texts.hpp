// How a REST reply becomes data or one short text for the user: the reading of a reply
// (`parse_json_response`), the filter that lets a server's own message through only when it reads
// as one (`extract_error_message`), the texts of HTTP statuses and the reader of decimal amounts.
// `body_error_text` (execute.hpp) maps body read failures. All are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-core/http/execute.hpp"
#include "mirvok/json_text.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

// 204 and a blank 2xx body read as null; another 2xx body must be JSON; any other status gives
// the server's usable message or the status's text.
expected<JsonValue, std::string> parse_json_response(HttpResponse response);

// The first usable text under "msg", "message", "detail", "reason", "error_description",
// "error" and then an object under "data", at most four levels down.
std::optional<std::string> extract_error_message(const JsonValue& value, int depth);

std::string http_status_text(std::uint16_t status);

// A money amount as a JSON string or number: ASCII digits, at most one ".", a digit before it,
// at most 40 bytes.
std::optional<std::string> read_decimal_text(const JsonValue& value);

}  // namespace mirvok::core
