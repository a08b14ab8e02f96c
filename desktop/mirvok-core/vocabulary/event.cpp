/*
 * Expands the event list into a number table and a name table, checks both while compiling, and
 * defines the kind names and printers. A faulty list entry thus stops the build here instead of
 * giving a wrong name at run time.
 */
#include "mirvok-core/vocabulary/event.hpp"

#include <array>
#include <ostream>

#include "mirvok-core/vocabulary/kind_list_checks.hpp"

namespace mirvok::core {

namespace {

constexpr std::array<int, kWorkerEventKindCount> kEventNumbers{
#define MIRVOK_EVENT_NUMBER(number, name) number,
    MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_NUMBER)
#undef MIRVOK_EVENT_NUMBER
};

constexpr std::array<std::string_view, kWorkerEventKindCount> kEventNames{
#define MIRVOK_EVENT_NAME(number, name) #name,
    MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_NAME)
#undef MIRVOK_EVENT_NAME
};

// Written out by hand on purpose of comparison: the count and both tables grow with the list by
// themselves, so this number must be changed when a kind is added or removed.
static_assert(kWorkerEventKindCount == 136);
static_assert(kind_list::numbered_from_zero(kEventNumbers),
              "event numbers run from 0 without a gap");
static_assert(kind_list::names_unique(kEventNames), "event names are unique");

// Needs the complete structs, hence the include of all families; a kind whose family header does
// not generate it fails here.
#define MIRVOK_EVENT_CHECK(number, name)                                    \
    static_assert(std::is_final_v<WorkerEvent::name> &&                     \
                      std::is_base_of_v<WorkerEvent, WorkerEvent::name> &&  \
                      WorkerEvent::name::kKind == WorkerEventKind::name &&  \
                      static_cast<int>(WorkerEvent::name::kKind) == number, \
                  #name " carries its own kind");
MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_CHECK)
#undef MIRVOK_EVENT_CHECK

}  // namespace

std::string_view kind_name(WorkerEventKind kind) {
    return kind_list::name_of(kEventNames, kind);
}

void PrintTo(const WorkerEvent& event, std::ostream* os) {
    *os << "WorkerEvent::" << kind_name(event.kind());
}

// One overload per kind, each casting to the base so that the base printer is chosen and the
// overload does not call itself.
#define MIRVOK_EVENT_PRINTER(number, name)                           \
    void PrintTo(const WorkerEvent::name& event, std::ostream* os) { \
        PrintTo(static_cast<const WorkerEvent&>(event), os);         \
    }
MIRVOK_WORKER_EVENT_KINDS(MIRVOK_EVENT_PRINTER)
#undef MIRVOK_EVENT_PRINTER

}  // namespace mirvok::core
