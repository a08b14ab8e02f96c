#include "mirvok/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirvok {
namespace {

TEST(SemVerTest, ParsesOnlyTheStrictGrammar) {
    struct Case {
        std::string text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"1.0.0", true},
        {"1.4.2-rc.1", true},
        {"0.0.0", true},
        {"10.20.30", true},
        {"1.0.0-alpha-b.0", true},
        {"1.0.0+build.001", true},
        {"1.0.0-0.3.7+x.7.z", true},
        {"1.0.0--", true},
        {"", false},
        {"1.0", false},
        {"1", false},
        {"v1.0.0", false},
        {"01.0.0", false},
        {"1.00.0", false},
        {"1.0.07", false},
        {"1.0.0-01", false},
        {"1.0.0-", false},
        {"1.0.0+", false},
        {"1.0.0-a..b", false},
        {"1.0.0-a_b", false},
        {" 1.0.0", false},
        {"1.0.0 ", false},
        {"1.0.0.0", false},
        {"1.-1.0", false},
        {"18446744073709551616.0.0", false},
        {"1.0.0+a+b", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SemVer::parse(c.text).has_value(), c.valid) << c.text;
    }
    const auto v = SemVer::parse("18446744073709551615.2.3-rc.1+b.7");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 18446744073709551615ULL);
    EXPECT_EQ(v->minor, 2u);
    EXPECT_EQ(v->patch, 3u);
    EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v->build, (std::vector<std::string>{"b", "7"}));
}

TEST(SemVerTest, OrdersByPrecedence) {
    // Ascending, as the standard's own example lists them, with number cases around it.
    const std::vector<std::string> ascending = {
        "0.9.9",      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
        "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
        "1.0.0",      "1.0.1",        "1.2.0",         "1.10.0",
        "2.0.0",      "10.0.0",
    };
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        const auto a = SemVer::parse(ascending[i]), b = SemVer::parse(ascending[i + 1]);
        ASSERT_TRUE(a && b) << ascending[i];
        EXPECT_TRUE(*a < *b) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(*b > *a) << ascending[i + 1] << " > " << ascending[i];
    }
    EXPECT_TRUE(*SemVer::parse("1.0.0+a") == *SemVer::parse("1.0.0+b"));
    EXPECT_TRUE(*SemVer::parse("1.0.0-9") < *SemVer::parse("1.0.0-10"));
    EXPECT_TRUE(*SemVer::parse("1.0.0-99") < *SemVer::parse("1.0.0-a"));
}

}  // namespace
}  // namespace mirvok
