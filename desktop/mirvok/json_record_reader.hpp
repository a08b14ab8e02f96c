// The generic half of the record readers, for both JSON sources (`JsonTextSource`,
// `JsonValueSource`): field values by kind (texts, flags, integers with their ranges, floats,
// bytes, pairs, lists, optional values), the variant-name errors, and the reading of a record
// from its shape.
//
// A record is an object (members in any order, unknown keys skipped, a field given twice fails,
// required fields checked in field order) or an array of its field values (only trailing
// defaulted fields may be left off). A variant body is read the same way, except that the value
// form takes only objects there. No partly read record is ever returned.
#pragma once

#include <cfloat>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvok/json_source.hpp"
#include "mirvok/message_detail.hpp"

namespace mirvok::codec {

template <class S, class T>
JsonResult<T> failure(const S& s, std::string message) {
    return unexpected(s.fail(message));
}

template <class S>
JsonResult<std::string> read_text(S& s) {
    return s.string("a string");
}

template <class S>
JsonResult<bool> read_flag(S& s) {
    return s.boolean("a boolean");
}

// An integer field: no fraction or exponent, within [0, max].
template <class T, class S>
JsonResult<T> read_unsigned(S& s, std::string_view expected) {
    const auto n = s.number(expected);
    if (!n) {
        return unexpected(n.error());
    }
    const auto say = [&](std::string_view what) {
        return std::string(what) + describe_json_number(*n) + ", expected " + std::string(expected);
    };
    if (n->kind == JsonNumber::Kind::Float) {
        return failure<S, T>(s, say("invalid type: "));
    }
    if (n->kind == JsonNumber::Kind::Signed && n->i < 0) {
        return failure<S, T>(s, say("invalid value: "));
    }
    const std::uint64_t v =
        n->kind == JsonNumber::Kind::Signed ? static_cast<std::uint64_t>(n->i) : n->u;
    if (v > std::numeric_limits<T>::max()) {
        return failure<S, T>(s, say("invalid value: "));
    }
    return static_cast<T>(v);
}

template <class S>
JsonResult<std::int64_t> read_i64(S& s) {
    const auto n = s.number("i64");
    if (!n) {
        return unexpected(n.error());
    }
    const auto say = [&](std::string_view what) {
        return std::string(what) + describe_json_number(*n) + ", expected i64";
    };
    switch (n->kind) {
        case JsonNumber::Kind::Float:
            return failure<S, std::int64_t>(s, say("invalid type: "));
        case JsonNumber::Kind::Signed:
            return n->i;
        case JsonNumber::Kind::Unsigned:
            break;
    }
    if (n->u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return failure<S, std::int64_t>(s, say("invalid value: "));
    }
    return static_cast<std::int64_t>(n->u);
}

template <class S>
JsonResult<double> read_f64(S& s) {
    const auto n = s.number("f64");
    if (!n) {
        return unexpected(n.error());
    }
    return n->as_double();
}

// The nearest 32-bit float, infinite beyond its range (a plain cast would be undefined there).
inline float to_f32(double v) {
    if (v > FLT_MAX) {
        return std::numeric_limits<float>::infinity();
    }
    if (v < -FLT_MAX) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(v);
}

template <class S>
JsonResult<float> read_f32(S& s) {
    const auto n = s.number("f32");
    if (!n) {
        return unexpected(n.error());
    }
    return to_f32(n->as_double());
}

// Null reads as none; anything else by `read`.
template <class S, class F>
auto read_optional(S& s, F&& read)
    -> JsonResult<std::optional<typename decltype(read(s))::value_type>> {
    using T = typename decltype(read(s))::value_type;
    const auto is_null = s.take_null();
    if (!is_null) {
        return unexpected(is_null.error());
    }
    if (*is_null) {
        return std::optional<T>();
    }
    auto v = read(s);
    if (!v) {
        return unexpected(v.error());
    }
    return std::optional<T>(std::move(*v));
}

template <class S>
JsonResult<Bytes> read_bytes(S& s) {
    Bytes out;
    const auto n = s.array("a sequence", [&](std::size_t, auto& e) -> JsonResult<void> {
        const auto b = read_unsigned<std::uint8_t>(e, "u8");
        if (!b) {
            return unexpected(b.error());
        }
        out.push_back(*b);
        return {};
    });
    if (!n) {
        return unexpected(n.error());
    }
    return out;
}

// An optional text or byte string: null reads as none.
template <class S>
auto read_optional_text(S& s) {
    return read_optional(s, [](auto& x) { return read_text(x); });
}

template <class S>
auto read_optional_bytes(S& s) {
    return read_optional(s, [](auto& x) { return read_bytes(x); });
}

template <class S>
JsonResult<std::vector<std::string>> read_texts(S& s) {
    std::vector<std::string> out;
    const auto n = s.array("a sequence", [&](std::size_t, auto& e) -> JsonResult<void> {
        auto t = read_text(e);
        if (!t) {
            return unexpected(t.error());
        }
        out.push_back(std::move(*t));
        return {};
    });
    if (!n) {
        return unexpected(n.error());
    }
    return out;
}

template <class S>
JsonResult<Dimensions> read_dimensions(S& s) {
    Dimensions d;
    const auto n = s.array("a tuple of size 2", [&](std::size_t i, auto& e) -> JsonResult<void> {
        if (i >= 2) {
            return unexpected(e.extra_element());
        }
        const auto v = read_unsigned<std::uint32_t>(e, "u32");
        if (!v) {
            return unexpected(v.error());
        }
        (i == 0 ? d.width : d.height) = *v;
        return {};
    });
    if (!n) {
        return unexpected(n.error());
    }
    if (*n < 2) {
        return failure<S, Dimensions>(
            s, "invalid length " + std::to_string(*n) + ", expected a tuple of size 2");
    }
    return d;
}

template <class S>
JsonError unknown_variant(const S& s, std::string_view name,
                          std::span<const std::string_view> names) {
    std::string m = "unknown variant `";
    m += name;
    m += "`, expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            m += ", ";
        }
        m += '`';
        m += names[i];
        m += '`';
    }
    return s.fail(m);
}

template <std::size_t N>
std::optional<std::size_t> name_index(const std::array<std::string_view, N>& names,
                                      std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

// How a record (or a variant body) looks in JSON.
struct RecordShape {
    std::string_view name_text;    // expectation of the wrong-kind error
    std::string_view length_text;  // expectation of the too-short error of the array form
    std::span<const std::string_view> fields;
    std::uint32_t required;     // bit i: field i must be given in the object form
    std::size_t min_elements;   // the array form may leave off only the fields after these
    bool variant_body = false;  // the value form takes only an object, named "struct variant"
};

// Reads a record by its shape; `read_field(source, index, record)` reads one field's value.
template <class R, class S, class F>
JsonResult<R> read_record(S& s, const RecordShape& shape, F&& read_field) {
    const auto k = s.kind();
    if (!k) {
        return unexpected(k.error());
    }
    const bool value_body = !S::kText && shape.variant_body;
    const std::string_view type_text = value_body ? "struct variant" : shape.name_text;
    R out{};
    if (*k == JsonKind::Array && !value_body) {
        const auto n = s.array(type_text, [&](std::size_t i, auto& e) -> JsonResult<void> {
            if (i >= shape.fields.size()) {
                return unexpected(e.extra_element());
            }
            return read_field(e, i, out);
        });
        if (!n) {
            return unexpected(n.error());
        }
        if (*n < shape.min_elements) {
            return failure<S, R>(s, "invalid length " + std::to_string(*n) + ", expected " +
                                        std::string(shape.length_text));
        }
        return out;
    }
    if (*k != JsonKind::Object) {
        return unexpected(s.invalid_type(type_text));
    }
    std::uint32_t seen = 0;
    const auto r = s.object(type_text, [&](std::string_view key, auto& v) -> JsonResult<bool> {
        const auto i = [&]() -> std::optional<std::size_t> {
            for (std::size_t f = 0; f < shape.fields.size(); ++f) {
                if (shape.fields[f] == key) {
                    return f;
                }
            }
            return std::nullopt;
        }();
        if (!i) {
            return false;
        }
        const std::uint32_t bit = 1u << *i;
        if (seen & bit) {
            return unexpected(v.fail("duplicate field `" + std::string(key) + "`"));
        }
        seen |= bit;
        if (auto f = read_field(v, *i, out); !f) {
            return unexpected(f.error());
        }
        return true;
    });
    if (!r) {
        return unexpected(r.error());
    }
    for (std::size_t f = 0; f < shape.fields.size(); ++f) {
        const std::uint32_t bit = 1u << f;
        if ((shape.required & bit) && !(seen & bit)) {
            return failure<S, R>(s, "missing field `" + std::string(shape.fields[f]) + "`");
        }
    }
    return out;
}

// Stores a read value into a field, or passes the error on.
template <class T, class U>
JsonResult<void> assign(U& field, JsonResult<T>&& v) {
    if (!v) {
        return unexpected(v.error());
    }
    field = std::move(*v);
    return {};
}

// A list of elements read by `read_one`.
template <class S, class F>
auto read_list(S& s, F&& read_one)
    -> JsonResult<std::vector<typename decltype(read_one(s))::value_type>> {
    std::vector<typename decltype(read_one(s))::value_type> out;
    const auto n = s.array("a sequence", [&](std::size_t, auto& e) -> JsonResult<void> {
        auto v = read_one(e);
        if (!v) {
            return unexpected(v.error());
        }
        out.push_back(std::move(*v));
        return {};
    });
    if (!n) {
        return unexpected(n.error());
    }
    return out;
}

}  // namespace mirvok::codec
