/*
 * Serves signed line catalogs from a local HTTPS service and checks which lines survive the
 * download, the verification and the refresh at startup. Documents are built from the inside out:
 * line JSON goes into a payload, the payload is encoded and signed as a section, and up to two
 * sections form the document. The expected lists are written separately and compared whole,
 * including order and pin flag. The first fixture looks at returned results, while the startup
 * fixture looks at lists shared by the whole process and therefore resets them before each test.
 */
#include "mirvok-core/worker/line_catalog.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "mirvok/catalog_lists.hpp"
#include "mirvok/input_checks.hpp"
#include "testing/catalog_signer.hpp"
#include "testing/dev_settings.hpp"
#include "testing/fake_rest_service.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_ca.hpp"

namespace mirvok::core {
namespace {

using mirvok::testing::FakeRestService;
using mirvok::testing::RestOrigin;
using mirvok::testing::RestReply;
using mirvok::testing::SignatureForm;
using mirvok::testing::TestCa;
using mirvok::testing::TestLeaf;
using Lines = std::vector<CatalogLine>;

// The ending matters: an address whose path ends in .txt is refused further down.
constexpr const char* kPath = "/chat-config/chat-lines.json";

// The test CA is the only trust anchor of the process; every proxy variable names a port where
// nothing listens, so a download that consulted them would fail.
const TestCa& test_ca() {
    // The static is set up once, by the first fixture that is built. The proxy variables are set,
    // replacing any present, before the CA and thus before any download.
    static const TestCa& ca = []() -> const TestCa& {
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
            ::setenv(name, "http://127.0.0.1:9", 1);
        }
        return mirvok::testing::trusted_test_ca();
    }();
    return ca;
}

// The pin is inserted as raw JSON, so "true" gives a boolean and "\"true\"" a string. With null
// the key is left out. Label and URL are not escaped and must not contain quotes.
std::string line(const std::string& label, const std::string& url, const char* pin = nullptr) {
    std::string text = R"({"label":")" + label + R"(","url":")" + url + '"';
    if (pin != nullptr) {
        text += R"(,"pin_backup_key":)" + std::string(pin);
    }
    return text + "}";
}

// The host prefix keeps production and test URLs apart, since a URL found in both lists is treated
// specially. A count of 0 gives an empty text and so an empty "lines" array.
std::string lines_of(std::size_t count, const std::string& host = "p") {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + line("线路" + std::to_string(i),
                                           "https://" + host + std::to_string(i) + ".example/v1");
    }
    return text;
}

// The version is inserted without quotes, so "1.0" becomes a float in the JSON and "1" an integer.
std::string payload(const std::string& environment, const std::string& lines,
                    const std::string& version = "1") {
    return R"({"version":)" + version + R"(,"environment":")" + environment + R"(","lines":[)" +
           lines + "]}";
}

// Raw is the accepted form. Der signs the right bytes but encodes the signature differently, and
// OtherBytes uses the raw form over a text that is not sent.
enum class Signing { Raw, Der, OtherBytes };

std::string section(bool test, const std::string& body, Signing signing = Signing::Raw) {
    const std::string key = mirvok::testing::catalog_signing_key(test);
    // One added space is enough: the signature is sound for its own text but does not fit the
    // payload that is sent.
    const std::string signed_bytes = signing == Signing::OtherBytes ? body + " " : body;
    const std::string signature = mirvok::testing::sign_p256(
        key, signed_bytes, signing == Signing::Der ? SignatureForm::Der : SignatureForm::Raw);
    EXPECT_FALSE(signature.empty());
    // The payload travels as base64, so the verifier gets exactly the bytes that were signed,
    // whatever the spacing or key order of the JSON inside.
    return R"({"payload":")" + mirvok::testing::base64(body) + R"(","signature":")" +
           mirvok::testing::base64(signature) + R"("})";
}

// A section that is not set is missing from the document altogether and does not appear as null.
struct Catalog {
    std::optional<std::string> production;  // section JSON
    std::optional<std::string> test;
    std::string version = "1";
};

std::string document(const Catalog& c) {
    // The version is raw JSON here too, which lets a test send 1.0 or a quoted "1".
    std::string text = R"({"version":)" + c.version;
    if (c.production) {
        text += R"(,"production":)" + *c.production;
    }
    if (c.test) {
        text += R"(,"test":)" + *c.test;
    }
    return text + "}";
}

// Key and environment name agree in these two helpers. Tests that need a mismatch call section
// directly.
std::string prod(const std::string& lines, Signing signing = Signing::Raw) {
    return section(false, payload("production", lines), signing);
}
std::string test_env(const std::string& lines, Signing signing = Signing::Raw) {
    return section(true, payload("test", lines), signing);
}

RestReply ok(std::string body) {
    RestReply r;
    r.body = std::move(body);
    return r;
}

Settings dev_settings() {
    return load_settings_file(mirvok::testing::dev_settings_file());
}

class LineCatalogTest : public ::testing::Test {
  protected:
    // Without both keys sections would fail for lack of a key and not for the reason under test. A
    // failed ASSERT in SetUp also keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(settings_.catalog_production_key);
        ASSERT_TRUE(settings_.catalog_test_key);
    }
    std::string address(const std::string& path = kPath) const {
        return service_.url(RestOrigin::Api) + path;
    }
    // One queued reply is used by one download, so calls in a loop do not disturb each other.
    expected<CatalogDownload, std::string> serve(const std::string& body) {
        service_.enqueue(RestOrigin::Api, ok(body));
        return download_line_catalog(address(), settings_);
    }

    // Must stay above service_: members are initialized in declaration order, and the service
    // takes its certificate and key from here.
    const TestCa& ca_ = test_ca();
    FakeRestService service_{{mirvok::testing::TlsIdentity{
        ca_.leaf(TestLeaf::Localhost).certificate_pem, ca_.leaf(TestLeaf::Localhost).key_pem}}};
    // A copy for each test, so a test can replace keys or the address without affecting others.
    Settings settings_ = dev_settings();
};

// Mirrors lines_of with the same labels, hosts and order, and no pins. A change to one needs the
// same change in the other.
Lines numbered(std::size_t count, const std::string& host = "p") {
    Lines out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back({"线路" + std::to_string(i),
                       "https://" + host + std::to_string(i) + ".example/v1", false});
    }
    return out;
}

TEST_F(LineCatalogTest, VerifiesEachSectionOnItsOwn) {
    // Most cases pair a production variant with this good test section. A fault in production must
    // leave the test lines as they are.
    const std::string one_test = test_env(lines_of(1, "t"));
    const Lines test_lines = numbered(1, "t");
    const std::string long_label(41, 'x');
    struct Case {
        const char* name;
        Catalog catalog;
        Lines production;
        Lines test;
    };
    const Case cases[] = {
        {"both sections", {prod(lines_of(2)), one_test}, numbered(2), test_lines},
        {"a 41-character label drops production only",
         {prod(line(long_label, "https://a.example/v1")), one_test},
         {},
         test_lines},
        {"a 40-character label counts",
         {prod(line(std::string(40, 'x'), "https://a.example/v1")), one_test},
         {{std::string(40, 'x'), "https://a.example/v1", false}},
         test_lines},
        {"8 lines", {prod(lines_of(8)), one_test}, numbered(8), test_lines},
        {"9 lines", {prod(lines_of(9)), one_test}, {}, test_lines},
        {"no lines", {prod(""), one_test}, {}, test_lines},
        {"a pinned test line drops the test section",
         {prod(lines_of(1)), test_env(line("t", "https://1.2.3.4/v1", "true"))},
         numbered(1),
         {}},
        {"a pinned line on a domain",
         {prod(line("p", "https://a.example/v1", "true")), one_test},
         {},
         test_lines},
        {"a pinned line on port 8443",
         {prod(line("p", "https://1.2.3.4:8443/v1", "true")), one_test},
         {},
         test_lines},
        {"a pinned line on an IPv4 host",
         {prod(line("p", "https://1.2.3.4/v1", "true")), one_test},
         {{"p", "https://1.2.3.4/v1", true}},
         test_lines},
        {"a pinned line on an IPv6 host at 443",
         {prod(line("p", "https://[::1]:443/v1", "true")), one_test},
         {{"p", "https://[::1]/v1", true}},
         test_lines},
        {"a pin given as a string",
         {prod(line("p", "https://1.2.3.4/v1", "\"true\"")), one_test},
         {},
         test_lines},
        {"urls equal but for a final slash",
         {prod(line("a", "https://a.example/v1") + "," + line("b", "https://a.example/v1/")),
          one_test},
         {},
         test_lines},
        {"a final slash is dropped",
         {prod(line("a", "https://a.example/v1/")), one_test},
         {{"a", "https://a.example/v1", false}},
         test_lines},
        {"path /v1/chat", {prod(line("a", "https://a.example/v1/chat")), one_test}, {}, test_lines},
        {"path /v2", {prod(line("a", "https://a.example/v2")), one_test}, {}, test_lines},
        {"plain http on localhost",
         {prod(line("a", "http://localhost/v1")), one_test},
         {},
         test_lines},
        {"a label of spaces",
         {prod(line("   ", "https://a.example/v1")), one_test},
         {},
         test_lines},
        {"a label is trimmed",
         {prod(line("  主线路 ", "https://a.example/v1")), one_test},
         {{"主线路", "https://a.example/v1", false}},
         test_lines},
        {"a production url that is also a test url goes to the test list",
         {prod(line("a", "https://a.example/v1") + "," + line("b", "https://t0.example/v1/")),
          one_test},
         {{"a", "https://a.example/v1", false}},
         test_lines},
        {"a float version in one payload",
         {section(false, payload("production", lines_of(1), "1.0")), one_test},
         {},
         test_lines},
        {"a payload of the other environment",
         {section(false, payload("test", lines_of(1))), one_test},
         {},
         test_lines},
        {"a section signed with the other key",
         {section(true, payload("production", lines_of(1))), one_test},
         {},
         test_lines},
        {"a DER signature", {prod(lines_of(1), Signing::Der), one_test}, {}, test_lines},
        {"a signature over other bytes",
         {prod(lines_of(1), Signing::OtherBytes), one_test},
         {},
         test_lines},
        {"a missing production section", {std::nullopt, one_test}, {}, test_lines},
        {"a bad test signature drops the test section only",
         {prod(lines_of(1)), test_env(lines_of(1, "t"), Signing::OtherBytes)},
         numbered(1),
         {}},
    };
    for (const auto& c : cases) {
        const auto got = serve(document(c.catalog));
        // Every case keeps at least one good section, so the download as a whole must succeed.
        ASSERT_TRUE(got) << c.name << ": " << got.error();
        EXPECT_EQ(got->production, c.production) << c.name;
        EXPECT_EQ(got->test, c.test) << c.name;
    }
}

// An empty "lines" fails its section (the download cannot tell that from a section with no
// lines, so the verification is asked directly).
TEST_F(LineCatalogTest, ASectionNeedsOneToEightLines) {
    // The counts sit on both sides of each limit: 0 and 1, 8 and 9.
    for (const std::size_t count : {0u, 1u, 8u, 9u}) {
        const auto doc = parse_json_str(document({prod(lines_of(count)), std::nullopt}));
        ASSERT_TRUE(doc);
        const auto lines = verify_line_catalog(*doc, CatalogEnvironment::Production, settings_);
        EXPECT_EQ(lines.has_value(), count == 1 || count == 8) << count;
        // The document has no test section, so asking for it fails whatever the production count
        // is.
        EXPECT_FALSE(verify_line_catalog(*doc, CatalogEnvironment::Test, settings_)) << count;
    }
}

TEST_F(LineCatalogTest, FailsWithItsTexts) {
    const std::string good = document({prod(lines_of(1)), test_env(lines_of(1, "t"))});
    // Spaces after the closing brace keep the JSON valid, so the body can be brought to the exact
    // limit without touching the signed parts.
    const std::string padded = good + std::string(kMaxCatalogBytes - good.size(), ' ');
    ASSERT_TRUE(serve(padded)) << "a body of exactly 16,384 bytes is read";

    const std::string none(kNoVerifiedCatalogText);
    const std::string download(kCatalogDownloadFailedText);
    // Two texts are told apart. A body one byte over the limit or cut off in the middle counts as
    // a failed download. JSON that parses but has no integer version 1, no section that verifies,
    // or is not an object gives the text for no verified catalog.
    const std::pair<std::string, std::string> bodies[] = {
        {padded + " ", download},
        {"{\"version\":1", download},
        {document({prod(lines_of(1)), test_env(lines_of(1, "t")), "1.0"}), none},
        {document({prod(lines_of(1)), test_env(lines_of(1, "t")), "\"1\""}), none},
        {R"({"production":)" + prod(lines_of(1)) + "}", none},
        {document({prod(""), test_env(lines_of(9, "t"))}), none},
        {"[]", none},
    };
    for (const auto& [body, text] : bodies) {
        const auto got = serve(body);
        // Only the first 80 characters are printed, since one body is longer than 16,000.
        ASSERT_FALSE(got) << body.substr(0, 80);
        EXPECT_EQ(got.error(), text) << body.substr(0, 80);
    }

    // Replies other than 200 fail; a redirect is not followed.
    service_.script(RestOrigin::Api, "GET", "/elsewhere.json", ok(good));
    // Each reply carries a Location to a good catalog. Following it would add a second request and
    // could turn the 301 into a success.
    for (const unsigned status : {301u, 204u, 404u, 500u}) {
        // A 204 has no body by definition, so none is sent with it.
        RestReply reply = ok(status == 204 ? "" : good);
        reply.status = status;
        reply.headers = {{"Location", address("/elsewhere.json")}};
        service_.enqueue(RestOrigin::Api, reply);
        // Requests from the earlier downloads are still recorded, so only the difference counts.
        const auto before = service_.requests(RestOrigin::Api).size();
        const auto got = download_line_catalog(address(), settings_);
        ASSERT_FALSE(got) << status;
        EXPECT_EQ(got.error(), download) << status;
        EXPECT_EQ(service_.requests(RestOrigin::Api).size(), before + 1) << status;
    }

    // The address is checked before any request and its text comes back as it is.
    for (const std::string& bad :
         {std::string("http://127.0.0.1/chat-lines.json"), address("/chat-lines.txt"),
          address(kPath) + "#top", std::string()}) {
        // The four are plain http, a wrong file ending, a fragment and an empty address.
        const auto got = download_line_catalog(bad, settings_);
        ASSERT_FALSE(got) << bad;
        EXPECT_EQ(got.error(), kInvalidCatalogUrlText) << bad;
    }
}

TEST_F(LineCatalogTest, SendsOneGetWithNoCacheAndGivesUpAfterTwoAndAHalfSeconds) {
    // Only production is present, which is enough for a download to succeed.
    ASSERT_TRUE(serve(document({prod(lines_of(1)), std::nullopt})));
    const auto requests = service_.requests(RestOrigin::Api);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, kPath);
    const auto& headers = requests[0].headers;
    EXPECT_NE(std::find(headers.begin(), headers.end(),
                        std::pair<std::string, std::string>("Cache-Control", "no-cache")),
              headers.end());

    RestReply slow = ok(document({prod(lines_of(1)), std::nullopt}));
    // The reply comes a full second after the limit of 2.5 s. The upper bound below is shorter
    // than this delay, so a call that waited for the reply would fail the test.
    slow.delay_before_headers = std::chrono::milliseconds(3500);
    service_.enqueue(RestOrigin::Api, slow);
    const auto start = std::chrono::steady_clock::now();
    const auto got = download_line_catalog(address(), settings_);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), kCatalogDownloadFailedText);
    // The lower bound sits 100 ms under the limit to allow for timer tolerance, and shows that the
    // call did not fail early for another reason.
    EXPECT_GE(took, std::chrono::milliseconds(2400));
    EXPECT_LT(took, std::chrono::milliseconds(3400));
}

TEST_F(LineCatalogTest, ACertificateOutsideTheTrustedRootsFails) {
    // The catalog served here is properly signed, so the certificate is the only reason to fail.
    // It gives the same text as other failed downloads.
    FakeRestService self_signed{{mirvok::testing::TlsIdentity{
        ca_.leaf(TestLeaf::SelfSigned).certificate_pem, ca_.leaf(TestLeaf::SelfSigned).key_pem}}};
    self_signed.enqueue(RestOrigin::Api, ok(document({prod(lines_of(1)), std::nullopt})));
    const auto got = download_line_catalog(self_signed.url(RestOrigin::Api) + kPath, settings_);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), kCatalogDownloadFailedText);
}

// A key that fails its check in the settings file fails only the section it signs.
TEST_F(LineCatalogTest, ABadKeyInTheSettingsFailsOnlyItsSection) {
    auto text = mirvok::testing::file_bytes(mirvok::testing::dev_settings_file());
    const auto root = parse_json_str(text);
    ASSERT_TRUE(root);
    const std::string production_key = (*root)["catalog_production_key"].get<std::string>();
    const std::string test_key = (*root)["catalog_test_key"].get<std::string>();
    // Checked first because the cases below rely on it: 87 characters is the key with its last one
    // missing.
    ASSERT_EQ(production_key.size(), 88u);

    // Another point's X with this one's Y is not on the curve.
    std::string off_curve = production_key;
    // Whatever the character was, it becomes a different one, so the key always changes while its
    // length stays 88.
    off_curve[10] = off_curve[10] == 'A' ? 'B' : 'A';
    const std::string body = document({prod(lines_of(1)), test_env(lines_of(1, "t"))});
    const std::pair<std::string, bool> keys[] = {
        {off_curve, false},
        {production_key.substr(0, 87), false},
        {production_key, true},
    };
    for (const auto& [key, counts] : keys) {
        // The settings are parsed anew from a text with only the two keys. A bad key is left unset
        // and does not make parsing fail.
        settings_ = parse_settings(R"({"catalog_production_key":")" + key +
                                   R"(","catalog_test_key":")" + test_key + R"("})");
        EXPECT_EQ(settings_.catalog_production_key.has_value(), counts) << key;
        ASSERT_TRUE(settings_.catalog_test_key);
        const auto got = serve(body);
        ASSERT_TRUE(got) << key;
        // An unset key gives an empty production list, while the same document still yields its
        // test line.
        EXPECT_EQ(got->production, counts ? numbered(1) : Lines{}) << key;
        EXPECT_EQ(got->test, numbered(1, "t")) << key;
    }
    // The two keys swapped: neither section verifies.
    settings_ = parse_settings(R"({"catalog_production_key":")" + test_key +
                               R"(","catalog_test_key":")" + production_key + R"("})");
    // Both keys are well formed and are accepted by the settings, so here it is the signatures
    // that fail. With no section left, the whole download fails.
    const auto swapped = serve(body);
    ASSERT_FALSE(swapped);
    EXPECT_EQ(swapped.error(), kNoVerifiedCatalogText);
}

class LineCatalogStartupTest : public LineCatalogTest {
  protected:
    // The lists outlive a single test, so known old lines are put in first. The directory must
    // exist before write_custom, because ofstream does not create directories.
    void SetUp() override {
        LineCatalogTest::SetUp();
        settings_.catalog_url = address("/built-in.json");
        std::filesystem::create_directories(data_dir_);
        replace_catalog_lines(kOldProduction, kOldTest);
    }
    // Binary mode keeps line breaks and invalid bytes as given. The temporary stream closes at the
    // end of the statement, so the file is complete before a refresh reads it, and each call
    // replaces the earlier content.
    void write_custom(const std::string& text) {
        std::ofstream(data_dir_ / std::string(kCustomCatalogFileName), std::ios::binary) << text;
    }
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& request : service_.requests(RestOrigin::Api)) {
            out.push_back(request.target);
        }
        return out;
    }
    // Compares both lists, since a refresh that fails must not replace even one of them.
    bool lists_unchanged() const {
        return catalog_lines(CatalogEnvironment::Production) == kOldProduction &&
               catalog_lines(CatalogEnvironment::Test) == kOldTest;
    }

    const Lines kOldProduction{{"旧", "https://old.example/v1", false}};
    const Lines kOldTest{{"旧测试", "https://old-test.example/v1", false}};
    // Declared before data_home_ and data_dir_, which both take their path from it. It is also
    // destroyed after them.
    mirvok::testing::TempDir home_;
    mirvok::testing::ScopedEnv data_home_{"XDG_DATA_HOME", home_.path().string()};
    // The refresh looks for the custom address file in this folder under XDG_DATA_HOME, so the
    // name has to match the one it uses.
    std::filesystem::path data_dir_ = home_.path() / "MIRVOK-DESKTOP";
};

TEST_F(LineCatalogStartupTest, ReplacesBothListsFromTheBuiltInAddress) {
    // Only production lines verify: the test list is replaced by an empty one all the same.
    service_.script(RestOrigin::Api, "GET", "/built-in.json",
                    ok(document({prod(lines_of(2)), std::nullopt})));
    refresh_line_catalog_at_startup(settings_);
    // With no custom file the address from the settings is asked, once.
    EXPECT_EQ(targets(), std::vector<std::string>{"/built-in.json"});
    EXPECT_EQ(catalog_lines(CatalogEnvironment::Production), numbered(2));
    EXPECT_EQ(catalog_lines(CatalogEnvironment::Test), Lines{});
}

TEST_F(LineCatalogStartupTest, TakesTheCustomAddressWithItsLineBreak) {
    service_.script(RestOrigin::Api, "GET", "/custom.json",
                    ok(document({prod(lines_of(1)), test_env(lines_of(1, "t"))})));
    // The recorded target has no trace of the line break, so it is cut off before the address is
    // used.
    write_custom(address("/custom.json") + "\r\n");
    refresh_line_catalog_at_startup(settings_);
    // The custom address replaces the built-in one and is not tried in addition to it.
    EXPECT_EQ(targets(), std::vector<std::string>{"/custom.json"});
    EXPECT_EQ(catalog_lines(CatalogEnvironment::Production), numbered(1));
    EXPECT_EQ(catalog_lines(CatalogEnvironment::Test), numbered(1, "t"));
}

TEST_F(LineCatalogStartupTest, AFailureChangesNothingAndIsNotRetried) {
    service_.script(RestOrigin::Api, "GET", "/built-in.json",
                    ok(document({prod(lines_of(1)), std::nullopt})));
    // A plain-http custom address: no request at all, not even to the built-in one.
    write_custom("http://127.0.0.1:" + std::to_string(service_.port(RestOrigin::Api)) + kPath);
    refresh_line_catalog_at_startup(settings_);
    // The built-in address is scripted with a good catalog, so falling back to it would show up
    // both here and in the lists.
    EXPECT_TRUE(targets().empty());
    EXPECT_TRUE(lists_unchanged());

    // A custom address that answers with nothing verified.
    service_.script(RestOrigin::Api, "GET", "/custom.json", ok(R"({"version":1})"));
    write_custom(address("/custom.json"));
    refresh_line_catalog_at_startup(settings_);
    // A single request so far: neither a second try at the custom address nor a fallback to the
    // built-in one.
    EXPECT_EQ(targets(), std::vector<std::string>{"/custom.json"});
    EXPECT_TRUE(lists_unchanged());

    // A file that is not UTF-8 counts as absent.
    write_custom(address("/custom.json") + "\xff");
    // An unreadable file leads to the built-in address, while a readable but unusable address, as
    // in the first step, stops the refresh.
    refresh_line_catalog_at_startup(settings_);
    // Targets add up over the three refreshes, so the last one belongs to this step.
    EXPECT_EQ(targets().back(), "/built-in.json");
    EXPECT_EQ(catalog_lines(CatalogEnvironment::Production), numbered(1));
}

TEST_F(LineCatalogStartupTest, WithoutAnAddressInTheSettingsNothingHappens) {
    // The service is running and no custom file is written, so the missing address is the only
    // thing that stops the refresh.
    settings_.catalog_url.reset();
    refresh_line_catalog_at_startup(settings_);
    EXPECT_TRUE(targets().empty());
    EXPECT_TRUE(lists_unchanged());
}

TEST(LineCatalogSmokeTest, OnlyExactlyOneSkipsTheRefresh) {
    // The value is compared as it stands: "true" and a "1" with a leading space do not count. The
    // nullopt entry stands for a variable that is not set.
    const std::pair<std::optional<std::string>, bool> values[] = {
        {"1", true},   {"true", false}, {"0", false},
        {" 1", false}, {"", false},     {std::nullopt, false},
    };
    for (const auto& [value, skips] : values) {
        // Created inside the loop so that each value applies only to its own check.
        mirvok::testing::ScopedEnv env("MIRVOK_INSTALL_SMOKE", value);
        EXPECT_EQ(is_install_smoke_test(), skips) << value.value_or("(unset)");
    }
}

}  // namespace
}  // namespace mirvok::core
