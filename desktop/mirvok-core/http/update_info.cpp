/*
 * Asks the service for a newer Windows build and turns its JSON reply into an UpdateInfo, into
 * nothing or into an error text. check_app_update makes the request and leaves all judging to
 * parse_update_info, which touches no network. The version, the platform and the download URL are
 * checked in that order, and the first failure ends the parse. The digest, the description and the
 * force flag are optional: an unusable value leaves the field empty or false and does not refuse
 * the update.
 */
#include "mirvok-core/http/update_info.hpp"

#include <algorithm>
#include <cctype>

#include "mirvok-core/http/sign_in.hpp"
#include "mirvok-core/payload/json_fields.hpp"
#include "mirvok/semver.hpp"
#include "mirvok/url.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::core {
namespace {

using payload::json_as_string;
using payload::json_member_or_null;

std::string joined(const std::vector<std::string>& identifiers) {
    std::string text;
    for (const std::string& id : identifiers) {
        if (!text.empty()) {
            text += '.';
        }
        text += id;
    }
    return text;
}

// Rebuilds the text from the parsed parts, so the result does not depend on how the offer was
// written: "v2.1.0-rc.1+b.5" is stored as "2.1.0-rc.1+b.5".
std::string standard_form(const SemVer& version) {
    std::string text = std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' +
                       std::to_string(version.patch);
    if (!version.pre_release.empty()) {
        text += '-' + joined(version.pre_release);
    }
    if (!version.build.empty()) {
        text += '+' + joined(version.build);
    }
    return text;
}

// A SHA-512 digest is 64 bytes, hence exactly 128 hex digits. Lowering the case gives equal
// digests equal text; anything else gives none.
std::optional<std::string> lower_hex_digest(const JsonValue& value) {
    const auto text = json_as_string(value);
    if (!text || text->size() != 128 ||
        !std::ranges::all_of(*text, [](unsigned char c) { return std::isxdigit(c) != 0; })) {
        return std::nullopt;
    }
    std::string digest(*text);
    std::ranges::transform(digest, digest.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return digest;
}

}  // namespace

expected<std::optional<UpdateInfo>, std::string> parse_update_info(const JsonValue& reply,
                                                                   std::string_view own_version) {
    // Checked first, so an empty object means no update even when own_version cannot be parsed.
    if (reply.is_object() && reply.empty()) {
        return std::optional<UpdateInfo>{};
    }
    const auto own = SemVer::parse(own_version);
    if (!own) {
        return unexpected(std::string(kOwnVersionInvalidText));
    }
    const auto offered_text = json_as_string(json_member_or_null(reply, "app_version"));
    if (!offered_text) {
        return unexpected(std::string(kUpdateVersionMissingText));
    }
    std::string_view bare = *offered_text;
    // Only one "v" is removed; "vv2.1.0" still begins with a letter and fails to parse.
    if (bare.starts_with('v')) {
        bare.remove_prefix(1);
    }
    const auto offered = SemVer::parse(bare);
    if (!offered) {
        return unexpected(std::string(kUpdateVersionInvalidText));
    }
    if (!(*offered > *own)) {
        return std::optional<UpdateInfo>{};
    }
    const auto os = json_as_string(json_member_or_null(reply, "os"));
    // A missing or non-string value compares unequal as well, so os is known to hold a value when
    // it is read below.
    if (os != "windows") {
        return unexpected(std::string(kUpdatePlatformText));
    }
    const auto url_text = json_as_string(json_member_or_null(reply, "download_url"));
    const auto url = url_text ? parse_url(*url_text) : std::nullopt;
    if (!url || url->scheme != "https" || !url->host || url->host->text.empty() ||
        !url->username.empty() || !url->password.empty()) {
        return unexpected(std::string(kUpdateUrlText));
    }
    UpdateInfo info;
    info.app_version = standard_form(*offered);
    info.os = std::string(*os);
    info.download_url = url->href();
    info.sha512 = lower_hex_digest(json_member_or_null(reply, "sha512"));
    const auto desc = json_as_string(json_member_or_null(reply, "update_desc"));
    info.update_desc = desc ? std::string(utf8::cut(*desc, kUpdateDescLimit)) : std::string();
    const JsonValue& force = json_member_or_null(reply, "is_force");
    // Only the integer 1 forces the update; true, "1" and 1.0 leave it optional.
    info.is_force = force.is_number_integer() && payload::json_as_u64(force) == 1;
    return std::optional(std::move(info));
}

expected<std::optional<UpdateInfo>, std::string> check_app_update(ApiClient& client,
                                                                  std::string_view own_version) {
    auto reply = request_json_value(client, "common/appversion/windows/" + std::string(own_version),
                                    std::nullopt, kDefaultRequestTimeoutMs);
    if (!reply) {
        return unexpected(std::move(reply.error()));
    }
    return parse_update_info(*reply, own_version);
}

}  // namespace mirvok::core
