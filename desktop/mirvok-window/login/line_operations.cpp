// What the sign-in screen's line and mode controls do to the window: picking, switching, adding
// a confirmed line, a failed switch, probing again and the sign-in mode.
#include <algorithm>
#include <memory>
#include <utility>

#include "mirvok-window/login/login_feature.hpp"
#include "mirvok-window/login/login_texts.hpp"

namespace mirvok::window {

using core::WorkerRequest;

bool LoginFeature::sign_in_controls_locked() const {
    return services_.session_model().login_pending || login.service_stopped ||
           login.pending_catalog_url || login.lines.empty();
}

// Signed out, the choice takes effect at once; signed in, it only asks the worker to switch. A
// second choice is ignored while a switch is under way, as is the current line or an index past
// the list.
void LoginFeature::select_login_line(std::size_t index) {
    const session::SessionModel& session = services_.session_model();
    if (session.login_pending || login.service_stopped || login.line_switch ||
        index == login.selected || index >= login.lines.size()) {
        return;
    }
    login.line_error.reset();
    const std::string url = login.lines[index];
    if (!session.own_user_id.empty()) {
        if (services_.submit(std::make_unique<WorkerRequest::SwitchLine>(url))) {
            // Only the wished index is remembered; `selected` stays on the line in use until
            // `add_manual_login_line` confirms the new one.
            login.line_switch = index;
        } else {
            login.line_error = std::string(kLineSwitchRefusedText);
        }
        services_.request_render();
        return;
    }
    login.selected = index;
    login.save_selected_line();
    services_.bookkeeping().set_status_text({});
    // A shown code was requested for the previous line, so it is dropped and one is requested from
    // the new URL. The generation is read after the reset, so that the request carries the current
    // value.
    if (login.qr_mode && !login.service_stopped) {
        login.reset_qr();
        services_.bookkeeping().set_status_text({});
        login.qr_status = std::string(kQrGeneratingText);
        if (!services_.post_command(
                std::make_unique<WorkerRequest::RequestLoginQrCode>(login.qr_generation, url))) {
            login.qr_status = std::string(kQrRefreshText);
        }
    }
    services_.request_render();
}

// Makes a confirmed line the selected one, adding it when no known line has the same URL, and ends
// a pending switch.
void LoginFeature::add_manual_login_line(std::string_view url) {
    url = without_trailing_slashes(url);
    const auto found = std::ranges::find_if(
        login.lines, [url](const std::string& line) { return same_line_url(line, url); });
    std::size_t index = static_cast<std::size_t>(found - login.lines.begin());
    if (found == login.lines.end()) {
        login.lines.emplace_back(url);
        const bool probing = services_.submit(std::make_unique<WorkerRequest::ProbeLines>(
            std::vector<std::string>{std::string(url)}));
        // Keeps `probes` parallel to `lines`. A refused request is marked failed at once, because
        // a line left as probing would block `line_refresh_allowed`.
        login.probes.push_back(
            LineProbeState{probing ? LineProbeState::kProbing : LineProbeState::kFailed, 0});
        index = login.lines.size() - 1;
    }
    login.selected = index;
    const std::optional<std::size_t> target = std::exchange(login.line_switch, std::nullopt);
    login.line_error.reset();
    if (target && *target == index) {
        login.save_selected_line();
        account_.connection.sync_needed = true;
        account_.sync_conversations_if_needed();
    }
}

// The selection needs no undoing, since it does not move while a switch is pending.
void LoginFeature::set_login_line_error(std::string_view text) {
    login.line_switch.reset();
    login.line_error = std::string(text);
}

bool LoginFeature::line_refresh_allowed() const {
    return !services_.session_model().login_pending && !login.service_stopped &&
           !login.line_switch && !login.any_probing();
}

void LoginFeature::refresh_login_lines() {
    // The button's state may be a turn old: the rule is checked again here.
    if (!line_refresh_allowed()) {
        return;
    }
    login.restart_probing(services_);
    services_.request_render();
}

void LoginFeature::set_login_mode(bool qr) {
    if (services_.session_model().login_pending || qr == login.qr_mode) {
        return;
    }
    login.qr_mode = qr;
    services_.bookkeeping().set_status_text({});
    if (qr) {
        refresh_login_qr();
        return;
    }
    // Leaving QR mode drops the code and its state; entering it goes through `refresh_login_qr`
    // instead.
    login.reset_qr();
    services_.request_render();
}

}  // namespace mirvok::window
