// g++ 12 misreads the release of the reading end of a download reply slot (a nested `expected`)
// as the release of memory never allocated; the channel's own tests run it under the sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "testing/probe/probe_lines.hpp"

#include <optional>
#include <tuple>
#include <utility>

#include "mirvok-core/vocabulary/event.hpp"
#include "mirvok-core/vocabulary/request.hpp"
#include "testing/probe/field_json.hpp"

namespace mirvok::probe {
namespace {

using core::WorkerEvent;
using core::WorkerEventKind;
using core::WorkerRequest;
using core::WorkerRequestKind;

// Tries the kinds by number from 0 up, so it relies on the enumerators running without gaps below
// kWorkerRequestKindCount. The match is exact, case included.
std::optional<WorkerRequestKind> request_kind_named(std::string_view name) {
    for (std::size_t i = 0; i < core::kWorkerRequestKindCount; ++i) {
        const auto kind = static_cast<WorkerRequestKind>(i);
        if (core::kind_name(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

// Reads every argument into a tuple of the kind's field types and builds the kind from them.
template <class Kind>
ReadLine build_request(const JsonValue& args, ReadArena& arena) {
    constexpr auto& fields = core::KindFields<Kind>::list;
    constexpr std::size_t count = core::kKindFieldCount<Kind>;
    // The count must match exactly, since this check is what keeps every args[Index] below in
    // range. A kind without fields takes only an empty list.
    if (args.size() != count) {
        return unexpected(std::string(core::kind_name(Kind::kKind)) + " takes " +
                          std::to_string(count) + " arguments, not " + std::to_string(args.size()));
    }
    // The lambda is there to turn the count into a pack: three fields give I = 0, 1, 2, used both
    // to index the JSON and to pick the tuple slot.
    return [&]<std::size_t... I>(std::index_sequence<I...>)->ReadLine {
        std::tuple<typename std::tuple_element_t<I, std::remove_cvref_t<decltype(fields)>>::Type...>
            values{blank_value<typename std::tuple_element_t<
                I, std::remove_cvref_t<decltype(fields)>>::Type>()...};
        std::string failure;
        // The index travels as a type so that std::get can use it as a constant. A kind without
        // fields never calls this, hence maybe_unused.
        [[maybe_unused]] const auto read_one = [&]<std::size_t Index>(
                                                   std::integral_constant<std::size_t, Index>) {
            auto read = read_value(args[Index], std::get<Index>(values), arena);
            if (!read) {
                failure = "argument " + std::to_string(Index + 1) + " (" +
                          std::string(std::get<Index>(fields).name) + "): expected " + read.error();
            }
            return read.has_value();
        };
        // The fold runs left to right and stops at the first failure, so the text names the
        // earliest bad argument: Index 1 is reported as "argument 2". An empty pack counts as
        // success.
        if (!(read_one(std::integral_constant<std::size_t, I>{}) && ...)) {
            return unexpected(std::move(failure));
        }
        // Values go to the constructor in list order, so each kind's constructor must take its
        // parameters in the order of its field list.
        return std::unique_ptr<WorkerRequest>(
            std::make_unique<Kind>(std::move(std::get<I>(values))...));
    }
    (std::make_index_sequence<count>{});
}

}  // namespace

// The parsed JSON dies on return, so whatever a request keeps by view must live in the arena,
// which has to outlast the request.
ReadLine read_request_line(std::string_view line, ReadArena& arena) {
    auto parsed = parse_json_str(line);
    if (!parsed) {
        return unexpected("not JSON: " + parsed.error().message);
    }
    const JsonValue& json = *parsed;
    if (!json.is_object() || !json.contains("request") || !json["request"].is_string()) {
        return unexpected(std::string(R"(expected {"request": NAME, "args": [...]})"));
    }
    // Static because args may refer to it. A missing "args" reads as [], while an explicit null is
    // refused below.
    static const JsonValue kNoArgs = JsonValue::array();
    const auto args_at = json.find("args");
    const JsonValue& args = args_at == json.end() ? kNoArgs : *args_at;
    if (!args.is_array()) {
        return unexpected(std::string("args must be an array"));
    }
    const std::string name = json["request"].get<std::string>();
    if (name == kShutdownName) {
        if (!args.empty()) {
            return unexpected(std::string("Shutdown takes no arguments"));
        }
        // Success holding a null pointer: callers must test the result first, then the pointer.
        return std::unique_ptr<WorkerRequest>();
    }
    const auto kind = request_kind_named(name);
    if (!kind) {
        return unexpected("unknown request " + name);
    }
    // Turns the runtime kind into a type; the tag's value is unused.
    return core::visit_request_kind(*kind, [&](auto type) {
        return build_request<typename decltype(type)::type>(args, arena);
    });
}

std::string event_line(const WorkerEvent& event) {
    std::string line = R"({"event":)";
    write_text(line, core::kind_name(event.kind()));
    line += R"(,"kind":)";
    write_value(line, static_cast<unsigned>(event.kind()));
    line += R"(,"fields":[)";
    core::visit_event_kind(event.kind(), [&](auto type) {
        using Kind = typename decltype(type)::type;
        // Three fields get the separators "", "," and ","; no fields leave "[]".
        bool first = true;
        std::apply(
            [&](const auto&... field) {
                (
                    [&] {
                        line += first ? "" : ",";
                        first = false;
                        // The placeholder keeps the secret field's position, so later fields don't
                        // shift.
                        if (field.secret) {
                            write_text(line, kSecretText);
                        } else {
                            // The cast is unchecked and relies on kind() matching the event's real
                            // class.
                            write_value(line, static_cast<const Kind&>(event).*(field.member));
                        }
                    }(),
                    ...);
            },
            core::KindFields<Kind>::list);
    });
    line += "]}";
    return line;
}

std::string error_line(std::string_view text, std::size_t line_number) {
    std::string line;
    // Goes through the JSON writer because the text can quote input, such as an unknown request
    // name, that needs escaping.
    write_json(line, JsonValue{{"error", text}, {"line", line_number}});
    return line;
}

}  // namespace mirvok::probe
