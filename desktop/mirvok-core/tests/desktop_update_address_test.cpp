/*
 * Checks, without any network, the rules for which installer addresses may be asked and where a
 * redirect may lead. One function tests an offer against the catalog lines and the service, one
 * tests the bare file name, and one compares a redirect's target with the download it came from.
 * Most refused addresses differ from a good one in a single part, so a wrong verdict points to the
 * rule behind it.
 */
#include <gtest/gtest.h>

#include "mirvok-core/desktop_update/update_address.hpp"

namespace mirvok::core {
namespace {

// One line uses the default HTTPS port and the other a port of its own, so the cases can pair a
// known host with the wrong port.
const CatalogLine kTestLines[] = {{"测试线路", "https://updates.example.com/v1"},
                                  {"本机测试线路", "https://localhost:8443/v1"}};
const UpdateService kService{"files.example.com", 443, "stable"};

// 128 hex digits make up the 512 bits of a SHA-512 value; a case passes nullopt to take the digest
// away.
UpdateInfo offer(std::string url, std::optional<std::string> sha512 = std::string(128, 'a')) {
    return UpdateInfo{"2.0.1", "windows", std::move(url), std::move(sha512), "", false};
}

TEST(DesktopUpdateAddress, OnlyTheDownloadRouteOfATestLineIsInstallable) {
    const std::string route = "/v1/file/preview/download/windows/stable/";
    struct Case {
        UpdateInfo offer;
        bool allowed;
    };
    // Host and port must come from the same line: 8443 is refused on updates.example.com, and
    // localhost without a port means 443, not its line's 8443. The file name follows the route
    // directly, so a further folder or an empty name is refused.
    const Case cases[] = {
        {offer("https://updates.example.com" + route + "MIRVOK-2.0.1_x64.exe"), true},
        {offer("https://localhost:8443" + route + "setup.exe"), true},
        // The line's origin has its default port written or not.
        {offer("https://updates.example.com:443" + route + "setup.exe"), true},
        {offer("https://updates.example.com" + route + "setup.exe?sig=1"), false},
        {offer("https://updates.example.com" + route + "set%20up.exe"), false},
        {offer("https://updates.example.com" + route + "setup.EXE"), false},
        {offer("https://user:pw@updates.example.com" + route + "setup.exe"), false},
        {offer("https://updates.example.com" + route + "setup.exe#x"), false},
        {offer("https://updates.example.com:8443" + route + "setup.exe"), false},
        {offer("https://localhost" + route + "setup.exe"), false},
        {offer("http://updates.example.com" + route + "setup.exe"), false},
        {offer("https://updates.example.com" + route + "setup.exe", std::nullopt), false},
        {offer("https://updates.example.com/v1/file/preview/download/windows/beta/setup.exe"),
         false},
        {offer("https://updates.example.com" + route + "x/setup.exe"), false},
        {offer("https://updates.example.com" + route), false},
        {offer("https://other.example.com" + route + "setup.exe"), false},
        {offer("updates.example.com" + route + "setup.exe"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop_update_url_allowed(c.offer, kService, kTestLines), c.allowed)
            << c.offer.download_url;
    }
    const auto good = offer("https://updates.example.com" + route + "setup.exe");
    EXPECT_FALSE(desktop_update_url_allowed(good, kService, {}));              // no test line
    EXPECT_FALSE(desktop_update_url_allowed(good, std::nullopt, kTestLines));  // no service
}

TEST(DesktopUpdateAddress, InstallerFileNames) {
    // ".exe" passes, so nothing need stand before the ending, but the ending counts with its case.
    // "%" is refused, which keeps an encoded slash such as %2F out of a name.
    const std::pair<std::string_view, bool> names[] = {
        {"a.exe", true},      {"MIRVOK-2.0.1_x64.exe", true},
        {".exe", true},       {"exe", false},
        {"a.EXE", false},     {"a b.exe", false},
        {"a%2F.exe", false},  {"安装.exe", false},
        {"a.exe.zip", false},
    };
    for (const auto& [name, allowed] : names) {
        EXPECT_EQ(is_installer_file_name(name), allowed) << name;
    }
}

TEST(DesktopUpdateAddress, ARedirectGoesOnlyToTheStorageCopyOfTheSamePath) {
    const auto download =
        parse_url("https://updates.example.com/v1/file/preview/download/windows/stable/a.exe");
    ASSERT_TRUE(download);
    // The storage path is the download path without "/v1/file/preview", here
    // /download/windows/stable/a.exe. A query is allowed on the target, unlike in an offer, since
    // a signed address carries one; a user name, a fragment and plain http are still refused.
    const std::pair<std::string, bool> targets[] = {
        {"https://files.example.com/download/windows/stable/a.exe", true},
        {"https://files.example.com:443/download/windows/stable/a.exe?X-Sig=abc&e=1", true},
        {"http://files.example.com/download/windows/stable/a.exe", false},
        {"https://other.example.com/download/windows/stable/a.exe", false},
        {"https://files.example.com:8443/download/windows/stable/a.exe", false},
        {"https://files.example.com/download/windows/stable/b.exe", false},
        {"https://files.example.com/v1/file/preview/download/windows/stable/a.exe", false},
        {"https://u@files.example.com/download/windows/stable/a.exe", false},
        {"https://files.example.com/download/windows/stable/a.exe#f", false},
    };
    for (const auto& [text, allowed] : targets) {
        const auto target = parse_url(text);
        ASSERT_TRUE(target) << text;
        EXPECT_EQ(update_redirect_allowed(*download, *target, kService), allowed) << text;
    }
    // The storage's port is the service's own.
    const auto on_8443 = parse_url("https://files.example.com:8443/download/windows/stable/a.exe");
    EXPECT_TRUE(
        update_redirect_allowed(*download, *on_8443, {"files.example.com", 8443, "stable"}));
}

}  // namespace
}  // namespace mirvok::core
