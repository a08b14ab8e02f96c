// Linked beside stub_tazu.cpp, whose exports it overrides: a client whose calls answer as
// chosen. qv_client_connect returns STUB_CONNECT_RESULT, and qv_client_set_transport succeeds on
// a client's first call and returns STUB_SET_TRANSPORT_RESULT on every later one.
#include <cstdint>

namespace {

struct StubClient {
    int set_transport_calls = 0;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* qv_client_create() {
    return new StubClient;
}

__attribute__((visibility("default"))) void qv_client_destroy(void* client) {
    delete static_cast<StubClient*>(client);
}

__attribute__((visibility("default"))) std::int32_t qv_client_connect(void*, const void*) {
    return STUB_CONNECT_RESULT;
}

__attribute__((visibility("default"))) std::int32_t qv_client_set_transport(void* client,
                                                                            const void*) {
    return static_cast<StubClient*>(client)->set_transport_calls++ == 0 ? 0
                                                                        : STUB_SET_TRANSPORT_RESULT;
}
}
