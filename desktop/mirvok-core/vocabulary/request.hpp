// `WorkerRequest`: what the window asks of the worker, and what worker threads ask of each other.
//
// One owned value of the request list's kinds, numbered as the list says. Each kind is a
// `final` struct nested in the base, `WorkerRequest::LoadWallets` and so on, generated with its
// fields in the list's order (kind_struct.hpp); the base carries the kind. A request travels as
// `std::unique_ptr` of the base and is taken apart with `as<T>` or `take_as<T>` (kind_cast.hpp)
// after a `switch` on `kind()`, which the build checks for missing kinds.
//
// Dropping a request releases everything it owns: texts, lists, a reply slot (whose waiter then
// reads no answer) and a key reference. Requests 1, 30 and 32 carry passwords: the printers name
// the kind and never a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/core.h>

#include "mirvok-core/channel.hpp"
#include "mirvok-core/records/account.hpp"
#include "mirvok-core/records/directory.hpp"
#include "mirvok-core/records/messages.hpp"
#include "mirvok-core/records/wallet.hpp"
#include "mirvok-core/vocabulary/kind_cast.hpp"
#include "mirvok-core/vocabulary/kind_struct.hpp"
#include "mirvok-core/vocabulary/request_kinds.hpp"
#include "mirvok/chat_message.hpp"
#include "mirvok/message_detail.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core {

enum class WorkerRequestKind : std::uint8_t {
#define MIRVOK_REQUEST_ENUMERATOR(number, name) name = number,
    MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_ENUMERATOR)
#undef MIRVOK_REQUEST_ENUMERATOR
};

inline constexpr std::size_t kWorkerRequestKindCount = 0
#define MIRVOK_REQUEST_COUNT(number, name) +1
    MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_COUNT)
#undef MIRVOK_REQUEST_COUNT
    ;

// "LoadWallets" and so on.
std::string_view kind_name(WorkerRequestKind kind);

// The answer of request 89: the page's rows, or the failure text.
using BotTablePage = std::vector<TableRow>;
using BotTablePageReply = Sender<expected<BotTablePage, std::string>>;
// The answer of request 106: the file's bytes, or the failure text.
using DownloadReply = Sender<expected<Bytes, std::string>>;

class WorkerRequest {
  public:
    WorkerRequest(const WorkerRequest&) = delete;
    WorkerRequest& operator=(const WorkerRequest&) = delete;
    virtual ~WorkerRequest() = default;

    WorkerRequestKind kind() const { return kind_; }

#define MIRVOK_REQUEST_DECLARATION(number, name) struct name;
    MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_DECLARATION)
#undef MIRVOK_REQUEST_DECLARATION

  protected:
    explicit WorkerRequest(WorkerRequestKind kind) : kind_(kind) {}

  private:
    WorkerRequestKind kind_;
};

#define MIRVOK_REQUEST_STRUCT(number, name) \
    MIRVOK_KIND_STRUCT(WorkerRequest, name, MIRVOK_REQUEST_FIELDS_##name)
MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_STRUCT)
#undef MIRVOK_REQUEST_STRUCT

// GoogleTest printers: "WorkerRequest::LoginWithPassword", never a field.
void PrintTo(const WorkerRequest& request, std::ostream* os);
#define MIRVOK_REQUEST_PRINTER(number, name) \
    void PrintTo(const WorkerRequest::name& request, std::ostream* os);
MIRVOK_WORKER_REQUEST_KINDS(MIRVOK_REQUEST_PRINTER)
#undef MIRVOK_REQUEST_PRINTER

}  // namespace mirvok::core

// fmt prints a request of any kind, and a kind, as "WorkerRequest::LoginWithPassword".
template <>
struct fmt::formatter<mirvok::core::WorkerRequestKind> : fmt::formatter<fmt::string_view> {
    template <class Context>
    auto format(mirvok::core::WorkerRequestKind kind, Context& ctx) const {
        return fmt::format_to(ctx.out(), "WorkerRequest::{}", mirvok::core::kind_name(kind));
    }
};

template <class T>
struct fmt::formatter<T, char, std::enable_if_t<std::is_base_of_v<mirvok::core::WorkerRequest, T>>>
    : fmt::formatter<mirvok::core::WorkerRequestKind> {
    template <class Context>
    auto format(const T& request, Context& ctx) const {
        return fmt::formatter<mirvok::core::WorkerRequestKind>::format(request.kind(), ctx);
    }
};
