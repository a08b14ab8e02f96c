// The scripted REST service for a benchmark: API and object storage over HTTPS with the test
// CA's localhost leaf, run in a child process forked before any thread exists, so that neither
// its memory nor its threads are counted. It answers until the benchmark process ends.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "testing/fake_rest_service.hpp"
#include "testing/test_ca.hpp"

namespace mirvok::bench {

struct RestServicePorts {
    std::uint16_t api = 0;
    std::uint16_t storage = 0;
};

// `script` sets the replies inside the child; the ports come back to the caller.
inline pid_t start_rest_service_child(
    const mirvok::testing::TestCa& ca, RestServicePorts& ports,
    const std::function<void(mirvok::testing::FakeRestService&)>& script) {
    using mirvok::testing::RestOrigin;
    int out[2];
    int hold[2];
    if (::pipe(out) != 0 || ::pipe(hold) != 0) {
        std::abort();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        ::close(hold[1]);
        const auto& leaf = ca.leaf(mirvok::testing::TestLeaf::Localhost);
        const mirvok::testing::TlsIdentity identity{leaf.certificate_pem, leaf.key_pem};
        {
            mirvok::testing::FakeRestService service({.tls = identity}, {.tls = identity});
            const RestServicePorts p{service.port(RestOrigin::Api), service.port(RestOrigin::Storage)};
            script(service);
            if (::write(out[1], &p, sizeof p) != sizeof p) {
                ::_exit(1);
            }
            char byte;
            while (::read(hold[0], &byte, 1) > 0) {
            }
        }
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

}  // namespace mirvok::bench
