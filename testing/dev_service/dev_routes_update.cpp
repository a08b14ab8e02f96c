// The development world's desktop update. With an installer, the check offers 2.0.1 with its
// SHA-512: asked on the test line (Host localhost) the address is that line's download route,
// which the updater may install from; asked on the service's own line it is the same route on
// 127.0.0.1, which no test line names, so the program only opens it. The route answers with a
// redirect carrying a signed query to the storage origin, which serves the bytes.
#include <fstream>
#include <iterator>

#include "mirvok-core/digest.hpp"
#include "testing/dev_service/dev_replies.hpp"
#include "testing/dev_service/dev_service.hpp"

namespace mirvok::dev {

using testing::RecordedRequest;
using testing::RestReply;

namespace {

std::string download_route() {
    return std::string("/download/windows/") + kUpdateChannel + "/" + kUpdateInstallerName;
}

}  // namespace

std::optional<std::string> DevService::load_installer(const std::filesystem::path& installer) {
    std::ifstream in(installer, std::ios::binary);
    installer_bytes_.assign(std::istreambuf_iterator<char>(in), {});
    if (!in.good() && !in.eof()) {
        installer_bytes_.clear();
    }
    if (installer_bytes_.empty()) {
        return "cannot read the installer " + installer.string();
    }
    installer_sha512_ = core::sha512_hex(installer_bytes_);
    return std::nullopt;
}

std::optional<RestReply> DevService::answer_update(const RecordedRequest& request,
                                                   const std::vector<std::string>& parts) const {
    if (request.method != "GET") {
        return std::nullopt;
    }
    const bool check = parts.size() == 4 && parts[0] == "common" && parts[1] == "appversion" &&
                       parts[2] == "windows";
    if (check && installer_bytes_.empty()) {
        // No installer: the version the program runs.
        return json_reply(200, Json{{"app_version", parts[3]}, {"os", "windows"}});
    }
    const std::string port = std::to_string(rest_port());
    if (check) {
        const bool test_line = header(request, "host").starts_with("localhost");
        const std::string origin =
            std::string("https://") + (test_line ? "localhost:" : "127.0.0.1:") + port;
        return json_reply(200,
                          Json{{"app_version", "2.0.1"},
                               {"os", "windows"},
                               {"download_url", origin + "/v1/file/preview" + download_route()},
                               {"sha512", installer_sha512_},
                               {"update_desc", "开发环境的新版本：更快的启动和若干修复"},
                               {"is_force", false}});
    }
    const std::string route = "file/preview" + download_route();
    std::string asked;
    for (const auto& part : parts) {
        asked += (asked.empty() ? "" : "/") + part;
    }
    if (installer_bytes_.empty() || asked != route) {
        return std::nullopt;
    }
    RestReply reply;
    reply.status = 302;
    reply.headers = {{"Location", "https://localhost:" + std::to_string(storage_port()) +
                                      download_route() + "?X-Signature=dev-" +
                                      installer_sha512_.substr(0, 16)}};
    return reply;
}

std::optional<RestReply> DevService::storage_download(const RecordedRequest& request) const {
    const std::string route = download_route();
    if (request.method != "GET" || installer_bytes_.empty() ||
        request.target.substr(0, request.target.find('?')) != route) {
        return std::nullopt;
    }
    RestReply reply;
    reply.headers = {{"Content-Type", "application/octet-stream"}};
    reply.body = installer_bytes_;
    return reply;
}

}  // namespace mirvok::dev
