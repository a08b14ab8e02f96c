// The scripted REST service of the HTTP benchmarks over HTTPS with the test CA, run in a child
// process so that its memory and threads are not the benchmark's. Fork it before the program
// starts any thread.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>

#include "testing/fake_rest_service.hpp"
#include "testing/test_ca.hpp"

namespace mirvok::bench {

// The test CA of the run, whose bundle becomes the process's only trust anchors (SSL_CERT_FILE);
// without one the program ends.
inline std::unique_ptr<testing::TestCa> trusted_test_ca() {
    auto ca = testing::TestCa::create();
    if (!ca) {
        std::fprintf(stderr, "%s\n", ca.error().c_str());
        std::exit(1);
    }
    ::setenv("SSL_CERT_FILE", (*ca)->bundle().c_str(), 1);
    return std::move(*ca);
}

// The localhost identity of the test CA, for the service's HTTPS origins.
inline testing::TlsIdentity localhost_tls(const testing::TestCa& ca) {
    const auto& leaf = ca.leaf(testing::TestLeaf::Localhost);
    return testing::TlsIdentity{leaf.certificate_pem, leaf.key_pem};
}

// The ports of a service with an API and an object-storage origin.
struct ApiStoragePorts {
    std::uint16_t api = 0;
    std::uint16_t storage = 0;
};

// In the child, `serve` builds and scripts the service and calls the `ready` it is given with the
// service's ports; `ready` sends them to the parent and keeps the child, and so the service,
// until the parent's end of the pipe closes, that is, until this process ends. The parent gets
// the ports back in `ports`.
template <class Ports, class Serve>
pid_t start_service_child(Ports& ports, Serve&& serve) {
    static_assert(std::is_trivially_copyable_v<Ports>);
    int out[2];
    int hold[2];
    if (::pipe(out) != 0 || ::pipe(hold) != 0) {
        std::abort();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        ::close(hold[1]);
        const std::function<void(const Ports&)> ready = [&](const Ports& p) {
            if (::write(out[1], &p, sizeof p) != sizeof p) {
                ::_exit(1);
            }
            char byte;
            while (::read(hold[0], &byte, 1) > 0) {
            }
        };
        serve(ready);
        ::_exit(0);
    }
    ::close(out[1]);
    ::close(hold[0]);
    if (::read(out[0], &ports, sizeof ports) != sizeof ports) {
        std::abort();
    }
    ::close(out[0]);
    return child;  // hold[1] stays open until this process ends
}

inline void stop_service_child(pid_t child) {
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
}

}  // namespace mirvok::bench
