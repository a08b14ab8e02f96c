// The two targets the record writers write to: compact JSON text and a value tree. Both offer
// the same operations, so every record writer is written once for both forms.
//
// Text: no white space between tokens; strings escape the quotation mark, the backslash and the
// control characters and keep every other character as UTF-8 (ill-formed bytes become U+FFFD so
// the text always reads back); floats take their shortest form, 32-bit ones as 32-bit values;
// non-finite floats are written as null. Value: members in the order they were put in; a 32-bit
// float is held as the 64-bit float of the same value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mirvok/json_text.hpp"
#include "mirvok/json_tree_builder.hpp"

namespace mirvok {

class JsonTextSink {
  public:
    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view k);
    void string(std::string_view s);
    void boolean(bool v);
    void null();
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    void f32(float v);
    void f64(double v);
    // A value already written as JSON text.
    void written(std::string_view json) {
        separate();
        out_ += json;
    }

    std::string take() { return std::move(out_); }

  private:
    void separate() {
        if (need_comma_) {
            out_ += ',';
        }
        need_comma_ = true;
    }
    void open(char c) {
        separate();
        out_ += c;
        need_comma_ = false;
    }
    void close(char c) {
        out_ += c;
        need_comma_ = true;
    }
    void quoted(std::string_view s);

    std::string out_;
    bool need_comma_ = false;
};

// The tree as compact JSON text, byte for byte what the JSON library's own compact dump writes
// (`dump(-1, ' ', false, error_handler_t::replace)`): members in insertion order, non-ASCII as
// UTF-8, ill-formed bytes as U+FFFD by the library's rule of replacement.
std::string compact_json_text(const JsonValue& value);

class JsonValueSink {
  public:
    void begin_object() { tree_.begin_object(); }
    void end_object() { tree_.end(); }
    void begin_array() { tree_.begin_array(); }
    void end_array() { tree_.end(); }
    void key(std::string_view k) { tree_.key(k); }
    void string(std::string_view s) { tree_.value(std::string(s)); }
    void boolean(bool v) { tree_.value(v); }
    void null() { tree_.value(nullptr); }
    void u64(std::uint64_t v) { tree_.value(v); }
    void i64(std::int64_t v) { tree_.value(v); }
    void f32(float v) { f64(static_cast<double>(v)); }
    void f64(double v);

    JsonValue take() { return tree_.take(); }

  private:
    JsonTreeBuilder tree_;
};

}  // namespace mirvok
