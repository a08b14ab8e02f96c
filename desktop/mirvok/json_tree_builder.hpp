// Builds a value tree from events in document order: values, the opening and closing of arrays
// and objects, and the key before each member's value. Both the parser's events (json_text.cpp)
// and the record writers' (json_sink.hpp) go through it.
//
// A key takes its member's place when it is given, so a repeated key keeps its first place and
// its last value, and members keep the order in which they came. The caller keeps the events well
// formed: a key before each member's value, a close for each open.
#pragma once

#include <cstddef>
#include <string_view>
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

}  // namespace mirvok
