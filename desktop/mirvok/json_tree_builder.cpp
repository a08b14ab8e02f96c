#include "mirvok/json_tree_builder.hpp"

namespace mirvok {

JsonValue* JsonTreeBuilder::place(JsonValue&& v) {
    if (open_.empty()) {
        started_ = true;
        root_ = std::move(v);
        return &root_;
    }
    JsonValue& top = *open_.back();
    if (top.is_array()) {
        top.push_back(std::move(v));
        return &top.back();
    }
    *slot_ = std::move(v);
    return slot_;
}

}  // namespace mirvok
