// The scripted REST service over HTTPS with the test CA as the only trust anchor, and a client
// signed in on it as "me" under the base path /api/chat; for the tests of the REST requests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mirvok-core/http/api_client.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/test_ca.hpp"

namespace mirvok::core::rest_test {

using mirvok::testing::FakeRestService;
using mirvok::testing::RecordedRequest;
using mirvok::testing::RestOrigin;
using mirvok::testing::RestReply;

inline constexpr const char* kOwnUid = "me";

// Made once, before the first HTTP client is built, which reads the trust anchors.
inline const mirvok::testing::TestCa& test_ca() {
    static const mirvok::testing::TestCa* ca = [] {
        auto made = mirvok::testing::TestCa::create();
        if (!made) {
            ADD_FAILURE() << made.error();
            std::abort();
        }
        ::setenv("SSL_CERT_FILE", (*made)->bundle().c_str(), 1);
        ::setenv("SSL_CERT_DIR", (*made)->folder().c_str(), 1);
        return made->release();
    }();
    return *ca;
}

inline RestReply json_reply(unsigned status, std::string body) {
    RestReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// Headers sent, then the connection closes before the body.
inline RestReply dropped_reply() {
    RestReply r = json_reply(200, std::string(64, ' '));
    r.drop_after = 0;
    return r;
}

class RestSessionTest : public ::testing::Test {
  protected:
    RestSessionTest() : service_(https_origin()) {
        EXPECT_TRUE(client_.set_base_url(service_.url(RestOrigin::Api, "localhost") + "/api/chat/"));
        client_.set_session(kOwnUid, "tok");
    }

    // Every later request to `path` (under /api/chat) gets this reply.
    void answer(const std::string& method, const std::string& path, unsigned status,
                std::string body) {
        service_.script(RestOrigin::Api, method, "/api/chat/" + path,
                        json_reply(status, std::move(body)));
    }
    void answer_next(RestReply reply) { service_.enqueue(RestOrigin::Api, std::move(reply)); }

    std::vector<RecordedRequest> requests() const { return service_.requests(RestOrigin::Api); }
    RecordedRequest last_request() const {
        const auto all = requests();
        EXPECT_FALSE(all.empty());
        return all.empty() ? RecordedRequest{} : all.back();
    }

    FakeRestService service_;
    ApiClient client_;

  private:
    static mirvok::testing::RestOriginOptions https_origin() {
        const auto& leaf = test_ca().leaf(mirvok::testing::TestLeaf::Localhost);
        return {.tls = mirvok::testing::TlsIdentity{leaf.certificate_pem, leaf.key_pem}};
    }
};

}  // namespace mirvok::core::rest_test
