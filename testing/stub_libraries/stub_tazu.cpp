// A libtazu.so look-alike for odd answers: it reports STUB_VERSION (or null) and, with
// STUB_NULL_CREATE, a client creation that fails. Every other export does nothing; they are weak,
// so that a source linked beside this one can give some of them answers of its own.
#include <cstddef>

#include "mirvok-core/tazu_exports.hpp"

extern "C" {

__attribute__((visibility("default"))) const char* qv_version() {
#ifdef STUB_VERSION
    return STUB_VERSION;
#else
    return nullptr;
#endif
}

int stub_tazu_nothing() {
    return 0;
}

#define STUB_ALIAS(entry, name) \
    __attribute__((visibility("default"), weak, alias("stub_tazu_nothing"))) int name();
MIRVOK_TAZU_EXPORTS(STUB_ALIAS)
#undef STUB_ALIAS
}
