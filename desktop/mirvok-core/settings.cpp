#include "mirvok-core/settings.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "mirvok/base64.hpp"
#include "mirvok/data_directory.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok::core {
namespace {

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxSettingsFileBytes = 1 << 20;

const JsonValue* member(const JsonValue& root, std::string_view name) {
    const auto it = root.find(name);
    return it == root.end() ? nullptr : &*it;
}

std::optional<Sha256Pin> read_pin(const JsonValue* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto bytes = base64_decode(value->get_ref<const std::string&>());
    if (!bytes || bytes->size() != Sha256Pin{}.size()) {
        return std::nullopt;
    }
    Sha256Pin pin;
    std::ranges::copy(*bytes, pin.begin());
    return pin;
}

std::optional<std::string> read_token_prefix(const JsonValue* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto& text = value->get_ref<const std::string&>();
    const bool visible = std::ranges::all_of(text, [](char c) { return c > 0x20 && c < 0x7F; });
    if (text.size() != 4 || !visible || text.back() != '_') {
        return std::nullopt;
    }
    return text;
}

}  // namespace

Settings parse_settings(std::string_view text) {
    Settings settings;
    const auto root = parse_json_str(text);
    if (!root || !root->is_object()) {
        return settings;
    }
    settings.backup_key_pin = read_pin(member(*root, "backup_key_pin"));
    settings.desktop_session_token_prefix =
        read_token_prefix(member(*root, "desktop_session_token_prefix"));
    return settings;
}

Settings load_settings_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    std::string text;
    text.resize(kMaxSettingsFileBytes + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad() || static_cast<std::size_t>(file.gcount()) > kMaxSettingsFileBytes) {
        return {};
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    return parse_settings(text);
}

const Settings& program_settings() {
    static const Settings settings = [] {
        const auto folder = program_directory();
        return folder ? load_settings_file(*folder / kSettingsFileName) : Settings{};
    }();
    return settings;
}

}  // namespace mirvok::core
