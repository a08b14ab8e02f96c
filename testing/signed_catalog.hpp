// A line catalogue as the service serves it, each section signed with its development key
// (testing/dev-settings): {"version":1,"production":{payload,signature},"test":{...}}, the
// payload being {"version":1,"environment":...,"lines":[{"label","url"}...]} in Base64.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testing/catalog_signer.hpp"
#include "testing/dev_settings.hpp"

namespace mirvok::testing {

// (label, url) pairs.
using CatalogEntries = std::vector<std::pair<std::string, std::string>>;

inline std::string signed_catalog_section(bool test, const CatalogEntries& lines) {
    std::string body = R"({"version":1,"environment":")" +
                       std::string(test ? "test" : "production") + R"(","lines":[)";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        body += (i == 0 ? "" : ",") + std::string(R"({"label":")") + lines[i].first +
                R"(","url":")" + lines[i].second + R"("})";
    }
    body += "]}";
    const std::string signature = sign_p256(catalog_signing_key(test), body);
    return R"({"payload":")" + base64(body) + R"(","signature":")" + base64(signature) + R"("})";
}

inline std::string signed_catalog(const CatalogEntries& production, const CatalogEntries& test) {
    return R"({"version":1,"production":)" + signed_catalog_section(false, production) +
           R"(,"test":)" + signed_catalog_section(true, test) + "}";
}

// As `signed_catalog` with the production section's signature made over another payload (the
// same lines, labelled "x"), so that section fails its check and the test section is empty.
inline std::string broken_signed_catalog(const CatalogEntries& production) {
    CatalogEntries other = production;
    for (auto& line : other) {
        line.first = "x";
    }
    const std::string good = signed_catalog_section(false, production);
    const std::string forged = signed_catalog_section(false, other);
    const std::string marker = R"(","signature":")";
    const std::string section =
        good.substr(0, good.find(marker)) + forged.substr(forged.find(marker));
    return R"({"version":1,"production":)" + section + R"(,"test":)" +
           signed_catalog_section(true, {}) + "}";
}

}  // namespace mirvok::testing
