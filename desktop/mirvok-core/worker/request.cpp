#include "mirvok-core/worker/request.hpp"

#include <array>
#include <ostream>

namespace mirvok::core {

namespace {

constexpr std::array kNumbers{
#define MIRVOK_REQUEST_NUMBER(number, name) number,
    MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_NUMBER)
#undef MIRVOK_REQUEST_NUMBER
};

constexpr std::array<std::string_view, kWorkerRequestKindCount> kNames{
#define MIRVOK_REQUEST_NAME(number, name) #name,
    MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_NAME)
#undef MIRVOK_REQUEST_NAME
};

constexpr bool numbered_from_zero() {
    for (std::size_t i = 0; i < kNumbers.size(); ++i) {
        if (kNumbers[i] != static_cast<int>(i)) {
            return false;
        }
    }
    return true;
}

constexpr bool names_unique() {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        for (std::size_t j = i + 1; j < kNames.size(); ++j) {
            if (kNames[i] == kNames[j]) {
                return false;
            }
        }
    }
    return true;
}

static_assert(kWorkerRequestKindCount == 112);
static_assert(numbered_from_zero(), "request numbers run from 0 without a gap");
static_assert(names_unique(), "request names are unique");

#define MIRVOK_REQUEST_CHECK(number, name)                                               \
    static_assert(std::is_final_v<WorkerRequest::name> &&                                \
                      std::is_base_of_v<WorkerRequest, WorkerRequest::name> &&           \
                      WorkerRequest::name::kKind == WorkerRequestKind::name &&           \
                      static_cast<int>(WorkerRequest::name::kKind) == number,            \
                  #name " carries its own kind");
MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_CHECK)
#undef MIRVOK_REQUEST_CHECK

}  // namespace

std::string_view kind_name(WorkerRequestKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < kNames.size() ? kNames[index] : std::string_view("Unknown");
}

void PrintTo(const WorkerRequest& request, std::ostream* os) {
    *os << "WorkerRequest::" << kind_name(request.kind());
}

#define MIRVOK_REQUEST_PRINTER(number, name)                          \
    void PrintTo(const WorkerRequest::name& request, std::ostream* os) { \
        PrintTo(static_cast<const WorkerRequest&>(request), os);       \
    }
MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_PRINTER)
#undef MIRVOK_REQUEST_PRINTER

}  // namespace mirvok::core
