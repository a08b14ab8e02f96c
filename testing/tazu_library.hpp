// libtazu.so as a program sees it: loaded with dlopen (RTLD_NOW | RTLD_LOCAL) from the folder of
// the running program (/proc/self/exe) and every export bound by name with dlsym. Nothing here
// links against the library; a missing file or symbol is reported as a text. The library stays
// loaded for as long as its TazuLibrary lives.
#pragma once

#include <string>

#include "std_compat/expected.hpp"
#include "tazu.h"

// Every export of libtazu.so, in the order of its header.
#define QV_TAZU_EXPORTS(X)             \
    X(qv_version)                      \
    X(qv_proto_version)                \
    X(qv_client_create)                \
    X(qv_client_destroy)               \
    X(qv_client_connect)               \
    X(qv_client_close)                 \
    X(qv_client_set_transport)         \
    X(qv_client_set_transport_wakeup)  \
    X(qv_poll)                         \
    X(qv_client_state)                 \
    X(qv_client_last_reason)           \
    X(qv_client_on_state)              \
    X(qv_client_on_message)            \
    X(qv_client_on_persistent_message) \
    X(qv_client_on_game)               \
    X(qv_client_on_cmd)                \
    X(qv_client_on_event)              \
    X(qv_client_on_sub)                \
    X(qv_client_on_sendack)            \
    X(qv_client_on_text_stream)        \
    X(qv_client_send_content)          \
    X(qv_client_send_content_with_id)  \
    X(qv_client_send_text)             \
    X(qv_client_send_cmd)              \
    X(qv_client_send_game)             \
    X(qv_client_subscribe)             \
    X(qv_client_unsubscribe)

namespace qv::testing {

// One pointer per export, named after it.
struct TazuApi {
#define QV_TAZU_DECLARE(name) decltype(&::name) name = nullptr;
    QV_TAZU_EXPORTS(QV_TAZU_DECLARE)
#undef QV_TAZU_DECLARE
};

class TazuLibrary {
  public:
    static constexpr int kExportCount = 27;

    // Loads `file_name` from the running program's folder and binds every export.
    static mirvok::expected<TazuLibrary, std::string> load(
        const std::string& file_name = "libtazu.so");

    TazuLibrary(TazuLibrary&& other) noexcept;
    TazuLibrary& operator=(TazuLibrary&& other) noexcept;
    ~TazuLibrary();

    const TazuApi& api() const { return api_; }
    // The number of exports bound by name.
    int bound() const { return bound_; }

  private:
    TazuLibrary(void* handle, TazuApi api, int bound) : handle_(handle), api_(api), bound_(bound) {}

    void* handle_ = nullptr;
    TazuApi api_;
    int bound_ = 0;
};

}  // namespace qv::testing
