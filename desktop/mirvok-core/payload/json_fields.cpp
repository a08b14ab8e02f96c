#include "mirvok-core/payload/json_fields.hpp"

#include <limits>

#include "mirvok-core/payload/list_items.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core::payload {

const JsonValue* json_member(const JsonValue& value, std::string_view key) {
    if (!value.is_object()) {
        return nullptr;
    }
    for (const auto& [k, v] : value.get_ref<const JsonValue::object_t&>()) {
        if (k == key) {
            return &v;
        }
    }
    return nullptr;
}

const JsonValue& json_member_or_null(const JsonValue& value, std::string_view key) {
    static const JsonValue null;
    const JsonValue* m = json_member(value, key);
    return m ? *m : null;
}

std::optional<std::uint64_t> json_as_u64(const JsonValue& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<std::int64_t> json_as_i64(const JsonValue& value) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<std::string_view> json_as_string(const JsonValue& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return std::string_view(value.get_ref<const std::string&>());
}

std::string json_string_field(const JsonValue& value, std::string_view key) {
    return std::string(json_as_string(json_member_or_null(value, key)).value_or(""));
}

std::string json_string_truncated(const JsonValue& value, std::string_view key,
                                  std::size_t max_chars) {
    const auto s = json_as_string(json_member_or_null(value, key)).value_or("");
    return std::string(utf8::cut(s, max_chars));
}

std::uint64_t json_u64_field(const JsonValue& value, std::string_view key) {
    return json_as_u64(json_member_or_null(value, key)).value_or(0);
}

std::span<const JsonValue> json_array_field(const JsonValue& value, std::string_view key) {
    const JsonValue& m = json_member_or_null(value, key);
    if (!m.is_array()) {
        return {};
    }
    return m.get_ref<const JsonValue::array_t&>();
}

std::optional<TableRows> json_array_bounded(const JsonValue& value, std::string_view key,
                                            std::size_t max_rows) {
    const JsonValue& m = json_member_or_null(value, key);
    if (!m.is_array() || m.empty() || m.size() > max_rows) {
        return std::nullopt;
    }
    TableRows rows;
    rows.reserve(m.size());
    for (const auto& row : m) {
        auto cells = read_table_row(row);
        if (!cells) {
            return std::nullopt;
        }
        rows.push_back(std::move(*cells));
    }
    return rows;
}

}  // namespace mirvok::core::payload
