/*
 * Parses a JSON text through SAX events and splits them between two tree builders: one for the
 * surrounding document, one for the element of the streamed array being read. Two depth counters
 * and two flags decide where an event goes. A finished element is handed to the sink at once and
 * its builder replaced, so no more than one element is held here at a time.
 */
#include "mirvok-core/messages/json_member_stream.hpp"

#include <exception>
#include <string>
#include <utility>

#include "mirvok/json_tree_builder.hpp"

namespace mirvok::core {
namespace {

class MemberStream final : public JsonParseEvents<MemberStream> {
  public:
    MemberStream(std::string_view member, JsonElementSink& sink) : member_(member), sink_(sink) {}

    bool key(string_t& k) {
        if (element_depth_ > 0) {
            element_.key(k);
            return true;
        }
        // Keys at depth 1 are the top-level object's.
        member_next_ = depth_ == 1 && k == member_;
        if (member_next_) {
            sink_.begin();
        }
        root_.key(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

    JsonValue take() { return root_.take(); }

  private:
    friend class JsonParseEvents<MemberStream>;

    // Scalars can be elements themselves: in [1,{"a":2}] the 1 goes straight to the sink, while
    // the 2 goes to the open element. A scalar as the member's own value stays in the tree.
    bool put(JsonValue&& v) {
        if (element_depth_ > 0) {
            element_.value(std::move(v));
        } else if (in_array_) {
            sink_.element(std::move(v));
        } else {
            member_next_ = false;
            root_.value(std::move(v));
        }
        return true;
    }

    bool open(bool array) {
        // The budget of `parse_json_bytes`, over the whole text.
        if (depth_ + 1 >= static_cast<std::size_t>(kJsonNestingBudget)) {
            return false;
        }
        ++depth_;
        // The first container directly inside the streamed array starts an element, and deeper
        // ones extend it. `in_array_` stays set meanwhile, so the next element is recognised once
        // this one closes.
        if (element_depth_ > 0 || in_array_) {
            array ? element_.begin_array() : element_.begin_object();
            ++element_depth_;
            return true;
        }
        // An object under the member's key is not streamed and goes into the tree whole.
        in_array_ = member_next_ && array;
        member_next_ = false;
        array ? root_.begin_array() : root_.begin_object();
        return true;
    }

    bool close() {
        --depth_;
        if (element_depth_ > 0) {
            element_.end();
            if (--element_depth_ == 0) {
                sink_.element(element_.take());
                element_ = JsonTreeBuilder{};
            }
            return true;
        }
        // With no element open, this bracket ends either the streamed array or an ordinary
        // container, for which the flag is already false.
        in_array_ = false;
        root_.end();
        return true;
    }

    std::string_view member_;
    JsonElementSink& sink_;
    JsonTreeBuilder root_;
    JsonTreeBuilder element_;
    std::size_t depth_ = 0;          // containers open in the whole text
    std::size_t element_depth_ = 0;  // containers open in the element being read
    bool member_next_ = false;       // the next value is the streamed member's
    bool in_array_ = false;          // directly inside the streamed array
};

}  // namespace

std::optional<JsonValue> parse_json_streaming_member(std::span<const std::uint8_t> bytes,
                                                     std::string_view member,
                                                     JsonElementSink& sink) {
    MemberStream stream(member, sink);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    try {
        if (!JsonValue::sax_parse(text.begin(), text.end(), &stream)) {
            return std::nullopt;
        }
    } catch (const std::exception&) {  // only allocation failures can get here
        return std::nullopt;
    }
    return stream.take();
}

}  // namespace mirvok::core
