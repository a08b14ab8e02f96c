// What the tests of REST requests over the scripted service share: the test CA as the only
// trust anchor (set before any HTTP client is built), scripted replies and recorded headers.
#pragma once

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/fake_rest_service.hpp"
#include "testing/test_ca.hpp"

namespace mirvok::core::rest_test {

using mirvok::testing::FakeRestService;
using mirvok::testing::RecordedRequest;
using mirvok::testing::RestOrigin;
using mirvok::testing::RestReply;
using mirvok::testing::TestCa;
using mirvok::testing::TestLeaf;
using mirvok::testing::TlsIdentity;
using mirvok::testing::trusted_test_ca;

inline TlsIdentity localhost_identity() {
    const auto& leaf = trusted_test_ca().leaf(TestLeaf::Localhost);
    return TlsIdentity{leaf.certificate_pem, leaf.key_pem};
}

inline RestReply reply(unsigned status, std::string body,
                       std::vector<std::pair<std::string, std::string>> headers = {}) {
    RestReply r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

inline std::optional<std::string> header(const RecordedRequest& request, std::string_view name) {
    std::optional<std::string> found;
    for (const auto& [key, value] : request.headers) {
        if (strcasecmp(key.c_str(), std::string(name).c_str()) == 0) {
            EXPECT_FALSE(found) << "two " << name << " headers";
            found = value;
        }
    }
    return found;
}

// A text's bytes, as bodies and files carry them.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace mirvok::core::rest_test
