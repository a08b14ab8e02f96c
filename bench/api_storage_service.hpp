// The two-origin service of the transfer benchmarks: an API origin and an object-storage origin,
// both HTTPS with the test CA, run in a child process so that its memory is not counted. The
// storage origin's object is /objects/big.bin. Start it before the program starts any thread.
#pragma once

#include <malloc.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "rest_service_child.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/test_ca.hpp"

namespace mirvok::bench {

class ApiStorageService {
  public:
    // `script` scripts the service in the child; the parent keeps the addresses.
    explicit ApiStorageService(const std::function<void(testing::FakeRestService&)>& script)
        : ca_(trusted_test_ca()) {
        ApiStoragePorts ports;
        child_ = start_service_child(ports, [&](const auto& ready) {
            const auto identity = localhost_tls(*ca_);
            testing::FakeRestService service({.tls = identity}, {.tls = identity});
            script(service);
            ready(ApiStoragePorts{service.port(testing::RestOrigin::Api),
                                  service.port(testing::RestOrigin::Storage)});
        });
        // Large allocations go back to the system at once, so a call's peak is not hidden by memory
        // that earlier calls left resident.
        ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
        ::mallopt(M_TRIM_THRESHOLD, 1 << 20);
        api_ = "https://localhost:" + std::to_string(ports.api) + "/api";
        object_ = "https://localhost:" + std::to_string(ports.storage) + "/objects/big.bin";
    }
    ApiStorageService(const ApiStorageService&) = delete;
    ApiStorageService& operator=(const ApiStorageService&) = delete;
    ~ApiStorageService() { stop_service_child(child_); }

    const std::string& api() const { return api_; }        // https://localhost:<api port>/api
    const std::string& object() const { return object_; }  // the storage object's URL
    std::string bundle() const { return ca_->bundle().string(); }  // the only trust anchor

  private:
    std::unique_ptr<testing::TestCa> ca_;
    pid_t child_ = 0;
    std::string api_;
    std::string object_;
};

}  // namespace mirvok::bench
