#include "mirvok-window/login/login_state.hpp"

#include <algorithm>
#include <cstdlib>

#include "mirvok-window/settings/settings_file.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok/catalog_lists.hpp"
#include "mirvok/data_directory.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

namespace {

std::vector<std::string> urls(CatalogEnvironment environment) {
    std::vector<std::string> out;
    for (CatalogLine& line : catalog_lines(environment)) {
        out.push_back(std::move(line.url));
    }
    return out;
}

// The first line of the trimmed text and whether its second line is exactly "test".
std::pair<std::string_view, bool> saved_line(std::string_view text) {
    text = utf8::trim(text);
    const std::size_t end = text.find('\n');
    std::string_view first = text.substr(0, end);
    if (first.ends_with('\r')) {
        first.remove_suffix(1);
    }
    bool test = false;
    if (end != std::string_view::npos) {
        std::string_view second = text.substr(end + 1);
        second = second.substr(0, second.find('\n'));
        if (second.ends_with('\r')) {
            second.remove_suffix(1);
        }
        test = second == "test";
    }
    return {first, test};
}

}  // namespace

LoginSources LoginSources::from_process() {
    LoginSources sources;
    const char* smoke = std::getenv(kSmokeVariable.data());
    sources.smoke_test = smoke != nullptr && std::string_view(smoke) == "1";
    if (!sources.smoke_test) {
        sources.production_urls = urls(CatalogEnvironment::Production);
        sources.test_urls = urls(CatalogEnvironment::Test);
        sources.data_directory = mirvok::data_directory();
    }
    return sources;
}

LoginState LoginState::create(const LoginSources& sources) {
    LoginState state;
    if (sources.smoke_test) {
        state.lines = {std::string(kSmokeTestLine)};
    } else {
        state.lines = sources.production_urls;
        state.lines.insert(state.lines.end(), sources.test_urls.begin(), sources.test_urls.end());
        if (sources.data_directory) {
            state.preferred_line_path = *sources.data_directory / kPreferredLineFile;
            if (auto text = read_settings_text(*state.preferred_line_path)) {
                const auto [line, test] = saved_line(*text);
                const auto equal = std::ranges::find(state.lines, line);
                if (equal != state.lines.end()) {
                    state.selected = static_cast<std::size_t>(equal - state.lines.begin());
                } else if (test) {
                    const auto first_test = std::ranges::find_if(
                        state.lines,
                        [](const std::string& url) { return is_test_catalog_url(url); });
                    if (first_test != state.lines.end()) {
                        state.selected = static_cast<std::size_t>(first_test - state.lines.begin());
                    }
                }
            }
        }
    }
    state.probes.assign(state.lines.size(), LineProbeState{});
    return state;
}

void LoginState::set_line_probe_result(std::string_view url, LineProbeState probe) {
    const auto found = std::ranges::find(lines, url);
    if (found != lines.end()) {
        probes[static_cast<std::size_t>(found - lines.begin())] = probe;
    }
}

bool LoginState::restart_probing(core::WorkerHandle& worker) {
    return probes_restarted(
        worker.submit(std::make_unique<core::WorkerRequest::ProbeLines>(lines)));
}

bool LoginState::restart_probing(WindowServices& services) {
    return probes_restarted(
        services.submit(std::make_unique<core::WorkerRequest::ProbeLines>(lines)));
}

bool LoginState::probes_restarted(bool accepted) {
    for (LineProbeState& probe : probes) {
        if (accepted) {
            probe = LineProbeState{};
        } else if (probe.state == LineProbeState::kProbing) {
            probe.state = LineProbeState::kFailed;
        }
    }
    return accepted;
}

void LoginState::reset_qr() {
    ++qr_generation;
    qr_token.clear();
    qr_scanned = false;
    qr_retries = 0;
    qr_image.reset();
}

std::optional<std::string> LoginState::selected_url() const {
    if (selected >= lines.size()) {
        return std::nullopt;
    }
    return lines[selected];
}

bool LoginState::any_probing() const {
    return std::ranges::any_of(probes, [](const LineProbeState& probe) {
        return probe.state == LineProbeState::kProbing;
    });
}

std::string_view without_trailing_slashes(std::string_view url) {
    while (url.ends_with('/')) {
        url.remove_suffix(1);
    }
    return url;
}

bool same_line_url(std::string_view first, std::string_view second) {
    return without_trailing_slashes(first) == without_trailing_slashes(second);
}

std::string catalog_line_label(std::size_t index, std::string_view url) {
    for (CatalogEnvironment environment :
         {CatalogEnvironment::Production, CatalogEnvironment::Test}) {
        for (const CatalogLine& line : catalog_lines(environment)) {
            if (same_line_url(line.url, url)) {
                return line.label;
            }
        }
    }
    return "自定义线路 " + std::to_string(index + 1);
}

std::string format_login_line_label(std::string_view label, LineProbeState probe) {
    std::string text(label);
    text += " · ";
    switch (probe.state) {
        case LineProbeState::kFailed:
            text += "检测失败";
            break;
        case LineProbeState::kProbing:
            text += "检测中…";
            break;
        default:
            text += std::to_string(probe.latency_ms) + " ms";
            break;
    }
    return text;
}

std::vector<std::string> collect_line_labels(const LoginState& login) {
    std::vector<std::string> labels;
    labels.reserve(login.lines.size());
    for (std::size_t i = 0; i < login.lines.size(); ++i) {
        labels.push_back(catalog_line_label(i, login.lines[i]));
    }
    return labels;
}

void LoginState::save_selected_line() {
    if (selected >= lines.size() || !preferred_line_path) {
        return;
    }
    const std::string& url = lines[selected];
    std::string content = url;
    if (is_test_catalog_url(url)) {
        content += "\ntest";
    } else if (const std::vector<std::string> production = urls(CatalogEnvironment::Production);
               std::ranges::find(production, url) == production.end()) {
        content += "\nmanual";
    }
    if (!write_settings_file(*preferred_line_path, content)) {
        line_error = std::string(kLineNotSavedText);
    }
}

}  // namespace mirvok::window
