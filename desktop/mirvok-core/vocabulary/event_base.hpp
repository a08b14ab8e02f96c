// `WorkerEvent`'s base: the event enumeration, the base class with every kind declared in it,
// the kind names and the printers. Each family's structs are in event_<family>.hpp (the family
// is the event list's fourth column); event.hpp includes them all.
//
// One owned value of 136 kinds, numbered as the event list says (0 to 135). Each kind is a
// `final` struct nested in the base, `WorkerEvent::LoginCaptcha` and so on, with its fields in
// the list's order; the base carries the kind. An event travels as `std::unique_ptr` of the base
// and is taken apart with `as<T>` or `take_as<T>` (kind_cast.hpp) after a `switch` on `kind()`,
// which the build checks for missing kinds. A result field holds the value or the failure text.
//
// Dropping an event releases everything it owns. The printers name the kind and never a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <type_traits>

#include <fmt/core.h>

#include "mirvok-core/vocabulary/event_kinds.hpp"
#include "mirvok-core/vocabulary/kind_cast.hpp"
#include "mirvok-core/vocabulary/kind_struct.hpp"

namespace mirvok::core {

enum class WorkerEventKind : std::uint8_t {
#define MIRVOK_EVENT_ENUMERATOR(number, name) name = number,
    MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_ENUMERATOR)
#undef MIRVOK_EVENT_ENUMERATOR
};

inline constexpr std::size_t kWorkerEventKindCount = 0
#define MIRVOK_EVENT_COUNT(number, name) +1
    MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_COUNT)
#undef MIRVOK_EVENT_COUNT
    ;

// "LoginCaptcha" and so on.
std::string_view kind_name(WorkerEventKind kind);

class WorkerEvent {
  public:
    WorkerEvent(const WorkerEvent&) = delete;
    WorkerEvent& operator=(const WorkerEvent&) = delete;
    virtual ~WorkerEvent() = default;

    WorkerEventKind kind() const { return kind_; }

#define MIRVOK_EVENT_DECLARATION(number, name) struct name;
    MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_DECLARATION)
#undef MIRVOK_EVENT_DECLARATION

  protected:
    explicit WorkerEvent(WorkerEventKind kind) : kind_(kind) {}

  private:
    WorkerEventKind kind_;
};

// The structs of one family: a family header defines MIRVOK_EVENT_FAMILY_<family> as
// `MIRVOK_KIND_PICKED` and expands MIRVOK_WORKER_EVENT_LIST(MIRVOK_EVENT_FAMILY_STRUCT, ~).
#define MIRVOK_EVENT_FAMILY_STRUCT(unused, number, name, family, route) \
    MIRVOK_KIND_PICK(MIRVOK_EVENT_FAMILY_##family)                      \
    (MIRVOK_KIND_STRUCT(WorkerEvent, name, MIRVOK_EVENT_FIELDS_##name))

// GoogleTest printers: "WorkerEvent::OperationFailed", never a field.
void PrintTo(const WorkerEvent& event, std::ostream* os);
#define MIRVOK_EVENT_PRINTER(number, name) \
    void PrintTo(const WorkerEvent::name& event, std::ostream* os);
MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_PRINTER)
#undef MIRVOK_EVENT_PRINTER

}  // namespace mirvok::core

// fmt prints an event of any kind, and a kind, as "WorkerEvent::OperationFailed".
template <>
struct fmt::formatter<mirvok::core::WorkerEventKind> : fmt::formatter<fmt::string_view> {
    template <class Context>
    auto format(mirvok::core::WorkerEventKind kind, Context& ctx) const {
        return fmt::format_to(ctx.out(), "WorkerEvent::{}", mirvok::core::kind_name(kind));
    }
};

template <class T>
struct fmt::formatter<T, char, std::enable_if_t<std::is_base_of_v<mirvok::core::WorkerEvent, T>>>
    : fmt::formatter<mirvok::core::WorkerEventKind> {
    template <class Context>
    auto format(const T& event, Context& ctx) const {
        return fmt::formatter<mirvok::core::WorkerEventKind>::format(event.kind(), ctx);
    }
};
