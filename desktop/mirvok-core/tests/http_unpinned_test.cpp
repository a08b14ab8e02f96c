// A process whose pinned client never received a pin.
#include <gtest/gtest.h>

#include "http_test_support.hpp"
#include "testing/dev_settings.hpp"

namespace mirvok::core {
namespace {

using namespace http_test;
using mirvok::testing::FakeRestService;
using mirvok::testing::RestOrigin;

// The order of steps matters: the first pinned call settles the client for the whole process, so
// it must come before any pin is provided.
TEST(PinnedClientWithoutPin, FailsEveryCallAtOnceAndLeavesTheDefaultClientWorking) {
    FakeRestService service({.tls = mirvok::testing::backup_line_identity()}, {});
    const auto url = service.url(RestOrigin::Api, "localhost") + "/x";
    // The second attempt shows that the failure is kept and reported the same way again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto response = run(url, {.pinned = true});
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error(), (HttpError{"无法创建 API 客户端", false}));
    }
    // No connection was opened, so the calls failed before reaching the network.
    EXPECT_EQ(service.connections(RestOrigin::Api), 0u);
    // Too late: the slot was built, and failed, without one.
    const auto pin = load_settings_file(mirvok::testing::dev_settings_file()).backup_key_pin;
    ASSERT_TRUE(pin);
    EXPECT_FALSE(provide_backup_key_pin(*pin));
    EXPECT_FALSE(run(url, {.pinned = true}));

    // Storage has no TLS identity, and a default reply has status 200.
    service.script(RestOrigin::Storage, "GET", "/plain", {});
    const auto plain = run(service.url(RestOrigin::Storage) + "/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200);
}

}  // namespace
}  // namespace mirvok::core
