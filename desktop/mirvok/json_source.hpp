// The two sources the record readers stand on: JSON text read in one pass straight into the
// records, and a value tree parsed beforehand. Both offer the same operations, so every record
// reader is written once for both forms.
//
// Both keep a nesting budget of 128: each array or object a reader enters takes one unit, and
// entering one when a single unit is left fails with "recursion limit exceeded". Nothing recurses
// beyond what the readers enter, so deep input fails early instead of exhausting the stack; the
// text source skips the values of unknown keys without recursion. Text errors end with the line
// and column; value errors carry no position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "std_compat/expected.hpp"

#include "mirvok/json_number.hpp"
#include "mirvok/json_text.hpp"

namespace mirvok {

enum class JsonKind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

template <class T>
using JsonResult = expected<T, JsonError>;

class JsonTextSource {
  public:
    static constexpr bool kText = true;

    explicit JsonTextSource(std::string_view text) : text_(text) {}

    // The kind of the value that follows (white space skipped).
    JsonResult<JsonKind> kind();

    JsonError fail(std::string_view message) const;
    // "invalid type: <the value met>, expected <expected>"; reads the value it describes.
    JsonError invalid_type(std::string_view expected);
    // The error for an array element beyond the last one a record has.
    JsonError extra_element() const { return fail("trailing characters"); }
    // Unknown for text: the members are counted as they are read.
    std::optional<std::size_t> object_size() const { return std::nullopt; }

    JsonResult<std::string> string(std::string_view expected);
    JsonResult<bool> boolean(std::string_view expected);
    JsonResult<JsonNumber> number(std::string_view expected);
    // Reads a null when one follows; true when it did.
    JsonResult<bool> take_null();

    // Reads an array, calling `element(index, source)` once for each element, which must read
    // it. Gives the number of elements.
    template <class F>
    JsonResult<std::size_t> array(std::string_view expected, F&& element);

    // Reads an object, calling `member(key, source)` for each member; the callback reads the
    // value and gives true, or gives false to have the value skipped.
    template <class F>
    JsonResult<void> object(std::string_view expected, F&& member);

    // Only white space may follow the value read.
    JsonResult<void> finish();

  private:
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void skip_white_space();
    JsonResult<void> enter();
    void leave() { ++budget_; }
    JsonResult<void> read_string(std::string* out);
    JsonResult<JsonNumber> read_number();
    JsonResult<void> read_literal(std::string_view word);
    JsonResult<void> read_key(std::string& key);
    JsonResult<void> skip_value();

    std::string_view text_;
    std::size_t pos_ = 0;
    int budget_ = kJsonNestingBudget;
};

class JsonValueSource {
  public:
    static constexpr bool kText = false;

    explicit JsonValueSource(const JsonValue& value, int budget = kJsonNestingBudget,
                             std::size_t siblings = 0)
        : value_(value), budget_(budget), siblings_(siblings) {}

    JsonResult<JsonKind> kind() const;

    JsonError fail(std::string_view message) const { return JsonError{std::string(message)}; }
    JsonError invalid_type(std::string_view expected) const;
    JsonError extra_element() const;
    std::optional<std::size_t> object_size() const {
        return value_.is_object() ? std::optional(value_.size()) : std::nullopt;
    }

    JsonResult<std::string> string(std::string_view expected) const;
    JsonResult<bool> boolean(std::string_view expected) const;
    JsonResult<JsonNumber> number(std::string_view expected) const;
    JsonResult<bool> take_null() const { return value_.is_null(); }

    template <class F>
    JsonResult<std::size_t> array(std::string_view expected, F&& element) const;
    template <class F>
    JsonResult<void> object(std::string_view expected, F&& member) const;

    JsonResult<void> finish() const { return {}; }

  private:
    JsonResult<void> enter() const;

    const JsonValue& value_;
    int budget_;
    std::size_t siblings_;  // length of the array this value stands in
};

// ---- templates ----

template <class F>
JsonResult<std::size_t> JsonTextSource::array(std::string_view expected, F&& element) {
    const auto k = kind();
    if (!k) {
        return unexpected(k.error());
    }
    if (*k != JsonKind::Array) {
        return unexpected(invalid_type(expected));
    }
    ++pos_;
    if (auto e = enter(); !e) {
        return unexpected(e.error());
    }
    std::size_t count = 0;
    for (;;) {
        skip_white_space();
        if (at_end()) {
            return unexpected(fail("EOF while parsing a list"));
        }
        if (peek() == ']') {
            ++pos_;
            break;
        }
        if (count > 0) {
            if (peek() != ',') {
                return unexpected(fail("expected `,` or `]`"));
            }
            ++pos_;
            skip_white_space();
            if (!at_end() && peek() == ']') {
                return unexpected(fail("trailing comma"));
            }
        }
        if (auto r = element(count, *this); !r) {
            return unexpected(r.error());
        }
        ++count;
    }
    leave();
    return count;
}

template <class F>
JsonResult<void> JsonTextSource::object(std::string_view expected, F&& member) {
    const auto k = kind();
    if (!k) {
        return unexpected(k.error());
    }
    if (*k != JsonKind::Object) {
        return unexpected(invalid_type(expected));
    }
    ++pos_;
    if (auto e = enter(); !e) {
        return unexpected(e.error());
    }
    std::string key;
    for (bool first = true;; first = false) {
        skip_white_space();
        if (at_end()) {
            return unexpected(fail("EOF while parsing an object"));
        }
        if (peek() == '}') {
            ++pos_;
            break;
        }
        if (!first) {
            if (peek() != ',') {
                return unexpected(fail("expected `,` or `}`"));
            }
            ++pos_;
            skip_white_space();
            if (!at_end() && peek() == '}') {
                return unexpected(fail("trailing comma"));
            }
        }
        if (auto r = read_key(key); !r) {
            return unexpected(r.error());
        }
        const auto used = member(std::string_view(key), *this);
        if (!used) {
            return unexpected(used.error());
        }
        if (!*used) {
            if (auto r = skip_value(); !r) {
                return unexpected(r.error());
            }
        }
    }
    leave();
    return {};
}

template <class F>
JsonResult<std::size_t> JsonValueSource::array(std::string_view expected, F&& element) const {
    if (!value_.is_array()) {
        return unexpected(invalid_type(expected));
    }
    if (auto e = enter(); !e) {
        return unexpected(e.error());
    }
    const std::size_t n = value_.size();
    for (std::size_t i = 0; i < n; ++i) {
        JsonValueSource child(value_[i], budget_ - 1, n);
        if (auto r = element(i, child); !r) {
            return unexpected(r.error());
        }
    }
    return n;
}

template <class F>
JsonResult<void> JsonValueSource::object(std::string_view expected, F&& member) const {
    if (!value_.is_object()) {
        return unexpected(invalid_type(expected));
    }
    if (auto e = enter(); !e) {
        return unexpected(e.error());
    }
    for (const auto& [key, value] : value_.items()) {
        JsonValueSource child(value, budget_ - 1);
        if (auto r = member(std::string_view(key), child); !r) {
            return unexpected(r.error());
        }
    }
    return {};
}

}  // namespace mirvok
