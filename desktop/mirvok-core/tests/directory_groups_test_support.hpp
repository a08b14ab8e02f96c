// What the tests of the directory and group requests share: the requests sent as plain values
// and a failure text that also reads cleanly when a call unexpectedly succeeds.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "rest_session_fixture.hpp"
#include "std_compat/expected.hpp"

namespace mirvok::core::rest_test {

struct Sent {
    std::string method;
    std::string target;
    std::string body;
    bool operator==(const Sent&) const = default;
};
inline void PrintTo(const Sent& s, std::ostream* os) {
    *os << s.method << " " << s.target << " " << s.body;
}

template <class Result>
std::string failure(const Result& result) {
    return result ? std::string("(succeeded)") : std::string(result.error());
}

// The outcome without its value, so that calls of every result type fit one table.
template <class Result>
expected<void, std::string> without_result(Result result) {
    if (!result) {
        return unexpected(std::move(result.error()));
    }
    return {};
}

class RecordingSessionTest : public RestSessionTest {
  protected:
    std::vector<Sent> sent() const {
        std::vector<Sent> out;
        for (const RecordedRequest& r : requests()) {
            out.push_back({r.method, r.target, r.body});
        }
        return out;
    }
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const RecordedRequest& r : requests()) {
            out.push_back(r.target);
        }
        return out;
    }
    // Queued replies answer the next requests in order, whatever their path.
    void next(unsigned status, std::string body) { answer_next(reply(status, std::move(body))); }
};

}  // namespace mirvok::core::rest_test
