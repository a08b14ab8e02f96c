/*
 * Sorts a server reply into JSON data or one short text for the user. `parse_json_response`
 * decides by status: success bodies are parsed, while a refused reply goes to
 * `extract_error_message`, which walks the JSON and hands the strings it reaches to `usable_text`.
 * When nothing passes that filter, `http_status_text` supplies a fixed text, so a refusal always
 * has something to show. `read_decimal_text` stands apart and shares only the digit rule.
 */
#include "mirvok-core/http/rest_texts.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

constexpr std::size_t kMaxMessageChars = 300;
// The root counts as depth 0, so {"data":{"error":{"msg":"x"}}} still yields "x" at depth 3; one
// more wrapper yields nothing.
constexpr int kMaxMessageDepth = 4;
constexpr std::size_t kMaxDecimalBytes = 40;

// The order is the priority. An unusable text does not end the search: {"msg":"not
// found","detail":"Room closed"} gives "Room closed".
constexpr std::array<std::string_view, 6> kMessageKeys = {"msg",    "message",           "detail",
                                                          "reason", "error_description", "error"};

// Texts that name no reason the user could act on.
constexpr std::array<std::string_view, 10> kGenericTexts = {"null",
                                                            "expired",
                                                            "forbidden",
                                                            "not found",
                                                            "bad gateway",
                                                            "unauthorized",
                                                            "network error",
                                                            "request failed",
                                                            "service unavailable",
                                                            "internal server error"};

// The array size must match the list, because surplus entries would be filled with status 0 and an
// empty text.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 19> kStatusTexts = {{
    {400, "请求内容未被接受，请检查填写的信息"},
    {401, "登录已失效或身份验证失败，请重新登录"},
    {403, "没有权限执行此操作"},
    {404, "请求的接口或内容不存在"},
    {408, "服务器等待请求超时，请重试"},
    {413, "提交的内容过大，请减少后重试"},
    {422, "请求内容未被接受，请检查填写的信息"},
    {429, "操作过于频繁，请稍后重试"},
    {500, "服务器内部错误，请稍后重试"},
    {502, "网关无法取得正常的源站响应"},
    {503, "服务暂不可用，请稍后重试"},
    {504, "网关等待源站响应超时"},
    {520, "源站返回了异常响应"},
    {521, "网关无法连接源站，源站可能已停止服务"},
    {522, "网关连接源站超时"},
    {523, "网关无法访问源站"},
    {524, "源站未在网关时限内完成响应"},
    {525, "网关与源站的 TLS 握手失败，请检查源站 HTTPS 配置"},
    {526, "源站 HTTPS 证书验证失败"},
}};

// An empty body counts as blank too, since `all_of` is true for an empty range.
bool is_blank_body(const std::vector<std::uint8_t>& body) {
    return std::all_of(body.begin(), body.end(), [](std::uint8_t b) {
        return b == ' ' || b == '\t' || b == '\r' || b == '\n';
    });
}

// Bytes of multi-byte UTF-8 characters lie outside A to Z and pass through unchanged.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Every run of Unicode white space becomes one space.
std::string collapse_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_run = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // A successful decode moves `pos` past the character; on failure the loop moves it itself,
        // or it would never end.
        const auto scalar = utf8::decode(text, pos);
        if (!scalar) {
            ++pos;  // the JSON reader hands out valid UTF-8; keep a stray byte as it is
        }
        if (scalar && utf8::is_white_space(*scalar)) {
            if (!in_run) {
                out += ' ';
            }
            in_run = true;
            continue;
        }
        in_run = false;
        out.append(text.substr(start, pos - start));
    }
    return out;
}

// Refuses texts that look like raw JSON, markup or a bare numeric code, and overlong ones.
std::optional<std::string> usable_text(std::string_view raw) {
    const std::string_view t = utf8::trim(raw);
    if (t.empty() || utf8::count(t) > kMaxMessageChars || t.front() == '[' || t.front() == '{' ||
        t.find_first_of("<>") != std::string_view::npos ||
        std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::string lower = ascii_lower(t);
    // Compares the whole text, so "Not Found" is dropped while "Room not found" stays.
    if (std::find(kGenericTexts.begin(), kGenericTexts.end(), lower) != kGenericTexts.end()) {
        return std::nullopt;
    }
    return collapse_white_space(t);
}

}  // namespace

expected<JsonValue, std::string> parse_json_response(HttpResponse response) {
    const std::uint16_t status = response.status;
    // Decided before the body is looked at, so a 204 never fails on its content.
    if (status == 204) {
        return JsonValue(nullptr);
    }
    if (status >= 200 && status <= 299) {
        if (is_blank_body(response.body)) {
            return JsonValue(nullptr);
        }
        auto value = parse_json_bytes(response.body);
        if (!value) {
            // A success status does not excuse a malformed body; callers get an error, not null.
            return unexpected("HTTP " + std::to_string(status) + "：响应格式错误");
        }
        return std::move(*value);
    }
    // Malformed JSON is no error of its own here: a gateway's HTML page under 502 ends in the text
    // for 502.
    const auto value = parse_json_bytes(response.body);
    if (value) {
        if (auto message = extract_error_message(*value, 0)) {
            return unexpected(std::move(*message));
        }
    }
    return unexpected(http_status_text(status));
}

std::optional<std::string> extract_error_message(const JsonValue& value, int depth) {
    if (depth >= kMaxMessageDepth) {
        return std::nullopt;
    }
    if (value.is_object()) {
        for (const std::string_view key : kMessageKeys) {
            const auto it = value.find(key);
            if (it == value.end()) {
                continue;
            }
            // Recursion lets a key hold either a string or a nested object such as
            // {"error":{"message":"..."}}.
            if (auto text = extract_error_message(*it, depth + 1)) {
                return text;
            }
        }
        // Tried only after the keys above; a plain string under "data" is ignored.
        if (const auto data = value.find("data"); data != value.end() && data->is_object()) {
            return extract_error_message(*data, depth + 1);
        }
        return std::nullopt;
    }
    if (value.is_string()) {
        return usable_text(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

// For example, 404 gives "请求的接口或内容不存在（HTTP 404）", while the unlisted 418 gets the general text
// with its number.
std::string http_status_text(std::uint16_t status) {
    const std::string code = std::to_string(status);
    for (const auto& [known, text] : kStatusTexts) {
        if (known == status) {
            return std::string(text) + "（HTTP " + code + "）";
        }
    }
    return "请求失败（HTTP " + code + "），服务器未提供具体原因";
}

std::optional<std::string> read_decimal_text(const JsonValue& value) {
    std::string text;
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (value.is_number()) {
        // A JSON number is judged by its printed form, so a minus sign or an exponent fails the
        // digit check below.
        text = value.dump();
    } else {
        return std::nullopt;
    }
    if (text.size() > kMaxDecimalBytes) {
        return std::nullopt;
    }
    const auto dot = text.find('.');
    // Refuses ".5" and "1.2.3"; "5." passes.
    if (dot == 0 || (dot != std::string::npos && text.find('.', dot + 1) != std::string::npos)) {
        return std::nullopt;
    }
    const bool digits_only = std::all_of(text.begin(), text.end(),
                                         [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    // The empty text needs its own test because `all_of` accepts it.
    if (!digits_only || text.empty()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace mirvok::core
