// QR sign-in: the ticket, its polls, the auth code's sign-in, and the development control that
// plays the phone.
#include "testing/dev_service/dev_replies.hpp"
#include "testing/dev_service/dev_service.hpp"

namespace mirvok::dev {

using testing::RecordedRequest;
using testing::RestReply;

// Tried by answer before it asks for a token, since a program that is still signing in has none.
// It also runs before the "/v1/" test, so the control paths need not lie under that prefix. A path
// that is not its own gives nothing and goes on through answer.
std::optional<RestReply> DevService::answer_qr(const RecordedRequest& request,
                                               const std::string& path) {
    const std::string& method = request.method;
    const auto mark = request.target.find('?');
    const std::string query = mark == std::string::npos ? "" : request.target.substr(mark + 1);
    if (path.starts_with(kQrControlPrefix)) {
        const std::string action = path.substr(std::string_view(kQrControlPrefix).size());
        std::optional<std::string> qrcode;
        if (method != "POST") {
            return error_reply(405, "请求方法不支持");
        } else if (action == "scan") {
            // Scan and expire name no ticket: qr_tickets_ picks the one to act on, and an empty
            // result becomes the 409 below.
            qrcode = qr_tickets_.scan();
        } else if (action == "expire") {
            qrcode = qr_tickets_.expire();
        } else if (action.starts_with("confirm/")) {
            // "confirm/" has eight characters, so "confirm/anna" looks up "anna", with the same
            // search that the user search route uses.
            const auto account = world_.search(action.substr(8));
            if (!account) {
                return error_reply(404, "用户不存在");
            }
            qrcode = qr_tickets_.confirm(account->uid);
        } else {
            return error_reply(404, "接口不存在");
        }
        if (!qrcode) {
            return error_reply(409, "没有可操作的二维码");
        }
        return json_reply(200, Json{{"qrcode", *qrcode}});
    }
    if (path == "/v1/user/loginuuid" && method == "GET") {
        // The device is kept with the ticket because the later sign-in request names only the auth
        // code; redeem hands it back for issue_token.
        const DevDevice device{query_text(query, "device_id").value_or(""),
                               query_text(query, "device_name").value_or(""),
                               query_text(query, "device_model").value_or("")};
        const DevQrTickets::Ticket ticket = qr_tickets_.issue(device);
        return json_reply(200, Json{{"uuid", ticket.uuid}, {"qrcode", ticket.qrcode}});
    }
    if (path == "/v1/user/loginstatus") {
        const std::optional<std::string> uuid = query_text(query, "uuid");
        // The line probe asks without a ticket, and keeps its answer. The core's poll is a GET
        // (it sends no body), so the method does not matter.
        if (!uuid) {
            return json_reply(200, Json{{"status", "waitScan"}});
        }
        const DevQrTickets::Status status = qr_tickets_.poll(*uuid);
        Json body{{"status", status.status}};
        // The key is left out while there is no code, so a poll before that carries the status
        // alone.
        if (!status.auth_code.empty()) {
            body["auth_code"] = status.auth_code;
        }
        return json_reply(200, body);
    }
    constexpr std::string_view kAuthCode = "/v1/user/login_authcode/";
    if (path.starts_with(kAuthCode) && method == "POST") {
        const auto redeemed = qr_tickets_.redeem(path.substr(kAuthCode.size()));
        // A code that redeems to a uid without an account gets the same 400 as a bad code. An
        // account found here also means that redeemed holds a value, which the reply below relies
        // on.
        const auto account = redeemed ? world_.account(redeemed->uid) : std::nullopt;
        if (!account) {
            return error_reply(400, "授权码无效或已过期");
        }
        return json_reply(200, Json{{"uid", account->uid},
                                    {"token", world_.issue_token(account->uid, redeemed->device)},
                                    {"name", account->name}});
    }
    return std::nullopt;
}

}  // namespace mirvok::dev
