// A libtazu-client.so look-alike for odd answers: it reports STUB_VERSION, and its protected
// open returns STUB_OPEN_RESULT with no handle. Every other export fails with 7.
#include "mirvok-core/store_exports.hpp"

extern "C" {

__attribute__((visibility("default"))) const char* tazu_version() {
    return STUB_VERSION;
}

int stub_store_failure() {
    return 7;
}

#define tazu_store_open_protected stub_skipped_open
#define STUB_ALIAS(name) \
    __attribute__((visibility("default"), alias("stub_store_failure"))) int name();
MIRVOK_STORE_EXPORTS(STUB_ALIAS)
#undef STUB_ALIAS
#undef tazu_store_open_protected

__attribute__((visibility("default"))) int tazu_store_open_protected(const char*, void** out) {
    *out = nullptr;
    return STUB_OPEN_RESULT;
}
}
