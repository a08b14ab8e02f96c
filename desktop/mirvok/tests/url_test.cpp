#include "mirvok/url.hpp"

#include <gtest/gtest.h>

namespace mirvok {
namespace {

struct UrlCase {
    const char* input;
    const char* href;  // nullptr: the input is no URL
    const char* username;
    const char* password;
    const char* host;
    const char* path;
};

// Expected values were produced once by Node 20's built-in URL class (the WHATWG parser) and are
// kept here as they came out.
constexpr UrlCase kCases[] = {
    {"https://example.com", "https://example.com/", "", "", "example.com", "/"},
    {"HTTPS://Example.COM:443/a", "https://example.com/a", "", "", "example.com", "/a"},
    {"http://EXAMPLE.com:80/", "http://example.com/", "", "", "example.com", "/"},
    {"https://a.com:8443", "https://a.com:8443/", "", "", "a.com", "/"},
    {"https://a.com:0443/x", "https://a.com/x", "", "", "a.com", "/x"},
    {"https://a.com:", "https://a.com/", "", "", "a.com", "/"},
    {"https://a.com:65535", "https://a.com:65535/", "", "", "a.com", "/"},
    {"https://a.com:65536", nullptr, "", "", "", ""},
    {"https://a.com:12a", nullptr, "", "", "", ""},
    {"http://127.1", "http://127.0.0.1/", "", "", "127.0.0.1", "/"},
    {"http://127.0.1", "http://127.0.0.1/", "", "", "127.0.0.1", "/"},
    {"http://0x7f.1", "http://127.0.0.1/", "", "", "127.0.0.1", "/"},
    {"http://0177.0.0.1", "http://127.0.0.1/", "", "", "127.0.0.1", "/"},
    {"http://2130706433", "http://127.0.0.1/", "", "", "127.0.0.1", "/"},
    {"http://127.0.0.1.", "http://127.0.0.1/", "", "", "127.0.0.1", "/"},
    {"http://1.2.3.256", nullptr, "", "", "", ""},
    {"http://1.2.3.4.5", nullptr, "", "", "", ""},
    {"http://256.1", nullptr, "", "", "", ""},
    {"http://0x", "http://0.0.0.0/", "", "", "0.0.0.0", "/"},
    {"http://09.1", nullptr, "", "", "", ""},
    {"http://a.09", nullptr, "", "", "", ""},
    {"http://1..2", nullptr, "", "", "", ""},
    {"http://example.1a", "http://example.1a/", "", "", "example.1a", "/"},
    {"http://[::1]", "http://[::1]/", "", "", "[::1]", "/"},
    {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/", "", "", "[::1]", "/"},
    {"http://[::FFFF:127.0.0.1]", "http://[::ffff:7f00:1]/", "", "", "[::ffff:7f00:1]", "/"},
    {"http://[1:0:0:2:0:0:0:3]", "http://[1:0:0:2::3]/", "", "", "[1:0:0:2::3]", "/"},
    {"http://[1::2::3]", nullptr, "", "", "", ""},
    {"http://[::1", nullptr, "", "", "", ""},
    {"http://[1:2:3:4:5:6:7:8:9]", nullptr, "", "", "", ""},
    {"http://[::1.2.3]", nullptr, "", "", "", ""},
    {"http://[0:0::0:0:8]", "http://[::8]/", "", "", "[::8]", "/"},
    {"http://[::ffff:1.2.3.4.5]", nullptr, "", "", "", ""},
    {"https://%65xample.com/", "https://example.com/", "", "", "example.com", "/"},
    {"https://ex%2Eample.com", "https://ex.ample.com/", "", "", "ex.ample.com", "/"},
    {"https://a%25b.com", nullptr, "", "", "", ""},
    {"https://a%2fb.com", nullptr, "", "", "", ""},
    {"https://a%zzb.com", nullptr, "", "", "", ""},
    {"https://LOCALHOST/", "https://localhost/", "", "", "localhost", "/"},
    {"http://localhost.:3000", "http://localhost.:3000/", "", "", "localhost.", "/"},
    {"https://例子.测试/v1", "https://xn--fsqu00a.xn--0zwm56d/v1", "", "",
     "xn--fsqu00a.xn--0zwm56d", "/v1"},
    {"https://%E4%BE%8B%E5%AD%90.com", "https://xn--fsqu00a.com/", "", "", "xn--fsqu00a.com", "/"},
    {"https://ａｂ.com", "https://ab.com/", "", "", "ab.com", "/"},
    {"https://xn--fsqu00a.com", "https://xn--fsqu00a.com/", "", "", "xn--fsqu00a.com", "/"},
    {"https://xn--a.com", nullptr, "", "", "", ""},
    {"https://a b.com", nullptr, "", "", "", ""},
    {"https://a<b.com", nullptr, "", "", "", ""},
    {"https://a^b.com", nullptr, "", "", "", ""},
    {"https://a|b", nullptr, "", "", "", ""},
    {"https://user@a.com", "https://user@a.com/", "user", "", "a.com", "/"},
    {"https://user:pw@a.com/", "https://user:pw@a.com/", "user", "pw", "a.com", "/"},
    {"https://:pw@a.com", "https://:pw@a.com/", "", "pw", "a.com", "/"},
    {"https://@a.com", "https://a.com/", "", "", "a.com", "/"},
    {"https://a@b@c.com", "https://a%40b@c.com/", "a%40b", "", "c.com", "/"},
    {"https://u:p:q@a.com", "https://u:p%3Aq@a.com/", "u", "p%3Aq", "a.com", "/"},
    {"https://a.com/?", "https://a.com/?", "", "", "a.com", "/"},
    {"https://a.com/#", "https://a.com/#", "", "", "a.com", "/"},
    {"https://a.com/?q=1#f", "https://a.com/?q=1#f", "", "", "a.com", "/"},
    {"https://a.com/p?q=a b'#f g`", "https://a.com/p?q=a%20b%27#f%20g%60", "", "", "a.com", "/p"},
    {"https://a.com/a/./b/../c", "https://a.com/a/c", "", "", "a.com", "/a/c"},
    {"https://a.com/%2e%2E/x/.%2e", "https://a.com/", "", "", "a.com", "/"},
    {"https://a.com/a b/é/{}`^|", "https://a.com/a%20b/%C3%A9/%7B%7D%60^|", "", "", "a.com",
     "/a%20b/%C3%A9/%7B%7D%60^|"},
    {"https://a.com\\x\\y", "https://a.com/x/y", "", "", "a.com", "/x/y"},
    {"https:a.com/v1", "https://a.com/v1", "", "", "a.com", "/v1"},
    {"https:///a.com", "https://a.com/", "", "", "a.com", "/"},
    {"  https://a.com/  ", "https://a.com/", "", "", "a.com", "/"},
    {"https://a.com/\tv\n1", "https://a.com/v1", "", "", "a.com", "/v1"},
    {"https://", nullptr, "", "", "", ""},
    {"https://:443", nullptr, "", "", "", ""},
    {"https://a.com:443@b.com", "https://a.com:443@b.com/", "a.com", "443", "b.com", "/"},
    {"http:", nullptr, "", "", "", ""},
    {"https", nullptr, "", "", "", ""},
    {"example.com", nullptr, "", "", "", ""},
    {"//a.com", nullptr, "", "", "", ""},
    {"1http://a", nullptr, "", "", "", ""},
    {"ht tp://a", nullptr, "", "", "", ""},
    {"mailto:x@y.z", "mailto:x@y.z", "", "", "", "x@y.z"},
    {"ftp://A.com:21/", "ftp://a.com/", "", "", "a.com", "/"},
    {"ws://a:80", "ws://a/", "", "", "a", "/"},
    {"wss://a:443/x", "wss://a/x", "", "", "a", "/x"},
    {"foo://Host:12/p?q#f", "foo://Host:12/p?q#f", "", "", "Host", "/p"},
    {"foo://", "foo://", "", "", "", ""},
    {"foo:/p/./q", "foo:/p/q", "", "", "", "/p/q"},
    {"foo://a b", nullptr, "", "", "", ""},
    {"foo://a%20b", "foo://a%20b", "", "", "a%20b", ""},
    {"foo://[::1]", "foo://[::1]", "", "", "[::1]", ""},
    {"foo://a:999999", nullptr, "", "", "", ""},
    {"foo:opaque path?x#y", "foo:opaque path?x#y", "", "", "", "opaque path"},
    {"javascript:alert(1)", "javascript:alert(1)", "", "", "", "alert(1)"},
    {"file:///C:/x", "file:///C:/x", "", "", "", "/C:/x"},
    {"file://C:/x", "file:///C:/x", "", "", "", "/C:/x"},
    {"file://localhost/etc", "file:///etc", "", "", "", "/etc"},
    {"file://host/a", "file://host/a", "", "", "host", "/a"},
    {"file:c|/x", "file:///c:/x", "", "", "", "/c:/x"},
    {"data:text/plain,hi", "data:text/plain,hi", "", "", "", "text/plain,hi"},
    {"https://chat.example.com/chat-config/chat-lines.json",
     "https://chat.example.com/chat-config/chat-lines.json", "", "", "chat.example.com",
     "/chat-config/chat-lines.json"},
    {"https://a.com/v1/", "https://a.com/v1/", "", "", "a.com", "/v1/"},
    {"https://1.2.3.4/v1//", "https://1.2.3.4/v1//", "", "", "1.2.3.4", "/v1//"},
    {"https://[2001:db8::1]:443/v1", "https://[2001:db8::1]/v1", "", "", "[2001:db8::1]", "/v1"},
};

TEST(Url, ParsesAndWritesAsTheUrlStandard) {
    for (const auto& c : kCases) {
        const auto url = parse_url(c.input);
        if (c.href == nullptr) {
            EXPECT_FALSE(url) << c.input << " -> " << url->href();
            continue;
        }
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->href(), c.href) << c.input;
        EXPECT_EQ(url->username, c.username) << c.input;
        EXPECT_EQ(url->password, c.password) << c.input;
        EXPECT_EQ(url->host ? url->host->text : "", c.host) << c.input;
        EXPECT_EQ(url->path_text(), c.path) << c.input;
    }
}

TEST(Url, TellsHostKindsPortsAndPresentParts) {
    const struct {
        const char* input;
        UrlHostKind kind;
        std::optional<std::uint16_t> port_or_default;
    } cases[] = {
        {"https://a.com", UrlHostKind::Domain, 443},
        {"http://127.1:8080", UrlHostKind::Ipv4, 8080},
        {"https://[::1]:443", UrlHostKind::Ipv6, 443},
        {"foo://a:7", UrlHostKind::Opaque, 7},
        {"foo://", UrlHostKind::Empty, std::nullopt},
        {"ftp://a", UrlHostKind::Domain, 21},
    };
    for (const auto& c : cases) {
        const auto url = parse_url(c.input);
        ASSERT_TRUE(url && url->host) << c.input;
        EXPECT_EQ(url->host->kind, c.kind) << c.input;
        EXPECT_EQ(url->port_or_default(), c.port_or_default) << c.input;
    }
    // An empty query or fragment is present; "mailto:" has no host at all.
    EXPECT_EQ(parse_url("https://a.com/?")->query, "");
    EXPECT_EQ(parse_url("https://a.com/#")->fragment, "");
    EXPECT_FALSE(parse_url("https://a.com/")->query);
    EXPECT_FALSE(parse_url("mailto:x@y.z")->host);
    EXPECT_TRUE(parse_url("HTTP://a")->is_special());
    EXPECT_FALSE(parse_url("foo://a")->is_special());
}

TEST(Url, RefusesTextThatIsNotUtf8) {
    EXPECT_FALSE(parse_url("https://a.com/\xFF"));
    EXPECT_FALSE(parse_url(""));
}

// Query values and path segments: every byte outside the kept set is escaped, so no value can
// add a separator ("&", "=", "/", "?", "#") or a dot segment to the URL it goes into.
TEST(Url, FormEncodesValuesAndRefusesDotSegments) {
    struct Case {
        std::string_view input;
        const char* encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"AZaz09*-._", "AZaz09*-._"},
        {"a b", "a+b"},
        {"a+b&c=d/e?f#g%", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%25"},
        {"~!'()", "%7E%21%27%28%29"},
        {"\xE4\xBD\xA0", "%E4%BD%A0"},
        {std::string_view("\x00\x7F\xFF", 3), "%00%7F%FF"},
        {"...", "..."},
        {".a", ".a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(form_urlencode(c.input), c.encoded) << c.input;
    }
    for (const std::string_view refused : {"", ".", ".."}) {
        EXPECT_EQ(encode_path_segment(refused), std::nullopt) << refused;
    }
    EXPECT_EQ(encode_path_segment("..."), "...");
    EXPECT_EQ(encode_path_segment("u/../x"), "u%2F..%2Fx");
    EXPECT_EQ(encode_path_segment("%2e%2E"), "%252e%252E");
}

// Query pairs as a form parser reads them: the first "=" splits, "+" is a space, escapes decode
// to bytes that must then be UTF-8, and a broken escape stays as written.
TEST(Url, FormDecodesQueryPairsInOrder) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string_view query;
        Pairs pairs;
    };
    const Case cases[] = {
        {"", {}},
        {"&&", {}},
        {"a=1&b=2&a=3", {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
        {"auth_code=&auth_code=x", {{"auth_code", ""}, {"auth_code", "x"}}},
        {"flag&=v&k=a=b", {{"flag", ""}, {"", "v"}, {"k", "a=b"}}},
        {"a+b=c+d%20e%2B", {{"a b", "c d e+"}}},
        {"n=%E4%BD%A0%", {{"n", "\xE4\xBD\xA0%"}}},
        {"n=%zz%4", {{"n", "%zz%4"}}},
        {"n=%FF", {{"n", "\xEF\xBF\xBD"}}},
        {"%61%75th_code=%26", {{"auth_code", "&"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(form_urldecode(c.query), c.pairs) << c.query;
    }
    // What the encoder writes, the parser reads back.
    const std::string value = "a b+c&d=e/\xE4\xBD\xA0~";
    EXPECT_EQ(form_urldecode("k=" + form_urlencode(value)), (Pairs{{"k", value}}));
}

}  // namespace
}  // namespace mirvok
