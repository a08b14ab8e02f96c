// The scripted REST service over HTTPS with the test CA as the only trust anchor, and a client
// signed in on it as "me" under the base path /api/chat; for the tests of the REST requests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "rest_fake_support.hpp"

namespace mirvok::core::rest_test {

inline constexpr const char* kOwnUid = "me";

// Headers sent, then the connection closes before the body.
inline RestReply dropped_reply() {
    RestReply r = reply(200, std::string(64, ' '));
    r.drop_after = 0;
    return r;
}

class RestSessionTest : public ::testing::Test {
  protected:
    RestSessionTest() : service_({.tls = localhost_identity()}) {
        EXPECT_TRUE(
            client_.set_base_url(service_.url(RestOrigin::Api, "localhost") + "/api/chat/"));
        client_.set_session(kOwnUid, "tok");
    }

    // Every later request to `path` (under /api/chat) gets this reply.
    void answer(const std::string& method, const std::string& path, unsigned status,
                std::string body) {
        service_.script(RestOrigin::Api, method, "/api/chat/" + path,
                        reply(status, std::move(body)));
    }
    void answer_next(RestReply next) { service_.enqueue(RestOrigin::Api, std::move(next)); }

    std::vector<RecordedRequest> requests() const { return service_.requests(RestOrigin::Api); }
    RecordedRequest last_request() const {
        const auto all = requests();
        EXPECT_FALSE(all.empty());
        return all.empty() ? RecordedRequest{} : all.back();
    }

    FakeRestService service_;
    ApiClient client_;
};

}  // namespace mirvok::core::rest_test
