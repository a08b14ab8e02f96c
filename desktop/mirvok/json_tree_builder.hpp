// Builds a value tree from events in document order: values, the opening and closing of arrays
// and objects, and the key before each member's value. Both the parser's events (json_text.cpp)
// and the record writers' (json_sink.hpp) go through it.
//
// A key takes its member's place when it is given, so a repeated key keeps its first place and
// its last value, and members keep the order in which they came. The caller keeps the events well
// formed: a key before each member's value, a close for each open.
//
// `JsonParseEvents` is the common part of every handler of the parser's events: it turns each
// scalar into a value for the handler's `put`, and the opening and closing of arrays and objects
// into its `open(bool array)` and `close()`; the handler adds `key` and `parse_error`.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvok/json_text.hpp"

namespace mirvok {

class JsonTreeBuilder {
  public:
    // A scalar or a whole subtree, as the root, the next element or the keyed member's value.
    void value(JsonValue&& v) { place(std::move(v)); }
    void begin_object() { open_.push_back(place(JsonValue::object())); }
    void begin_array() { open_.push_back(place(JsonValue::array())); }
    // Closes the innermost open array or object.
    void end() { open_.pop_back(); }
    void key(std::string_view k) { slot_ = &(*open_.back())[std::string(k)]; }

    // Arrays and objects open now.
    std::size_t depth() const { return open_.size(); }
    // A whole value has been built and nothing is left open.
    bool complete() const { return started_ && open_.empty(); }
    JsonValue take() { return std::move(root_); }

  private:
    JsonValue* place(JsonValue&& v);

    JsonValue root_;
    // The open containers, outermost first. Only the innermost one grows, so the pointers to it
    // and to those around it stay valid.
    std::vector<JsonValue*> open_;
    JsonValue* slot_ = nullptr;
    bool started_ = false;
};

// The parser's callbacks (nlohmann's SAX interface) over a handler `Events` that derives from it.
// Each callback returns whether reading goes on.
template <class Events>
class JsonParseEvents {
  public:
    using number_integer_t = JsonValue::number_integer_t;
    using number_unsigned_t = JsonValue::number_unsigned_t;
    using number_float_t = JsonValue::number_float_t;
    using string_t = JsonValue::string_t;
    using binary_t = JsonValue::binary_t;

    bool null() { return events().put(nullptr); }
    bool boolean(bool v) { return events().put(v); }
    bool number_integer(number_integer_t v) { return events().put(v); }
    bool number_unsigned(number_unsigned_t v) { return events().put(v); }
    bool number_float(number_float_t v, const string_t&) { return events().put(v); }
    bool string(string_t& v) { return events().put(std::move(v)); }
    bool binary(binary_t&) { return false; }  // JSON text has no binary values

    bool start_object(std::size_t) { return events().open(false); }
    bool start_array(std::size_t) { return events().open(true); }
    bool end_object() { return events().close(); }
    bool end_array() { return events().close(); }

  private:
    Events& events() { return static_cast<Events&>(*this); }
};

}  // namespace mirvok
