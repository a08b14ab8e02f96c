/*
 * Names and prints requests through a table indexed by kind number. The numbers and names expand
 * from the same list, and the build checks that they line up before any lookup relies on it.
 * Printing a concrete struct goes through the base printer, which reads the stored kind.
 */
#include "mirvok-core/vocabulary/request.hpp"

#include <array>
#include <ostream>

#include "mirvok-core/vocabulary/kind_list_checks.hpp"

namespace mirvok::core {

namespace {

constexpr std::array<int, kWorkerRequestKindCount> kRequestNumbers{
#define MIRVOK_REQUEST_NUMBER(number, name) number,
    MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_NUMBER)
#undef MIRVOK_REQUEST_NUMBER
};

constexpr std::array<std::string_view, kWorkerRequestKindCount> kRequestNames{
#define MIRVOK_REQUEST_NAME(number, name) #name,
    MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_NAME)
#undef MIRVOK_REQUEST_NAME
};

static_assert(kWorkerRequestKindCount == 112);
// The name table is laid out in list order but looked up by number, so a gap or swap would return
// the wrong name.
static_assert(kind_list::numbered_from_zero(kRequestNumbers),
              "request numbers run from 0 without a gap");
static_assert(kind_list::names_unique(kRequestNames), "request names are unique");

#define MIRVOK_REQUEST_CHECK(number, name)                                     \
    static_assert(std::is_final_v<WorkerRequest::name> &&                      \
                      std::is_base_of_v<WorkerRequest, WorkerRequest::name> && \
                      WorkerRequest::name::kKind == WorkerRequestKind::name && \
                      static_cast<int>(WorkerRequest::name::kKind) == number,  \
                  #name " carries its own kind");
MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_CHECK)
#undef MIRVOK_REQUEST_CHECK

}  // namespace

std::string_view kind_name(WorkerRequestKind kind) {
    // Values 112 to 255 fit the enum's byte but lie past the table, and give "Unknown".
    return kind_list::name_of(kRequestNames, kind);
}

void PrintTo(const WorkerRequest& request, std::ostream* os) {
    *os << "WorkerRequest::" << kind_name(request.kind());
}

// The cast selects the base overload; without it the call would match this same function and
// recurse without end.
#define MIRVOK_REQUEST_PRINTER(number, name)                             \
    void PrintTo(const WorkerRequest::name& request, std::ostream* os) { \
        PrintTo(static_cast<const WorkerRequest&>(request), os);         \
    }
MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_PRINTER)
#undef MIRVOK_REQUEST_PRINTER

}  // namespace mirvok::core
