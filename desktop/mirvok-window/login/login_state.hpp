// `LoginState`: what the sign-in screen knows before anyone signs in: the server lines with their
// probe states and the selected one, the QR flow's counters and the flag that the worker's event
// stream has ended (`service_stopped`; the window's "probing stopped" and the pump's "sign-in
// blocked" are this same flag: once set, nothing can be sent from the sign-in screen any more).
//
// The lines are the production catalogue's URLs, then the test catalogue's, or the single
// unreachable smoke-test line; the preferred line comes from "login-line.txt" in the data
// directory. Every line starts probing. UI thread only.
//
// Labels: a line's label is its catalogue label (production list first, trailing '/' of the URL
// ignored) or "自定义线路 N" for the Nth line; the shown text adds " · " and the probe state.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirvok-core/worker/worker.hpp"

namespace mirvok::window {

class WindowServices;

inline constexpr std::string_view kSmokeTestLine = "http://127.0.0.1:1/v1";
inline constexpr std::string_view kPreferredLineFile = "login-line.txt";
inline constexpr std::string_view kLineNotSavedText = "线路已切换，无法保存为下次启动的首选线路";
inline constexpr std::string_view kSmokeVariable = "MIRVOK_INSTALL_SMOKE";

struct LineProbeState {
    static constexpr std::uint64_t kFailed = 0;
    static constexpr std::uint64_t kMeasured = 1;
    static constexpr std::uint64_t kProbing = 2;
    std::uint64_t state = kProbing;
    std::uint64_t latency_ms = 0;
    bool operator==(const LineProbeState&) const = default;
};

// Where the lines and the preferred line come from; `from_process` reads the process's own.
struct LoginSources {
    bool smoke_test = false;
    std::vector<std::string> production_urls;
    std::vector<std::string> test_urls;
    std::optional<std::filesystem::path> data_directory;

    static LoginSources from_process();
};

struct LoginState {
    std::optional<std::size_t> line_switch;
    std::vector<std::string> lines;
    std::vector<LineProbeState> probes;
    std::string qr_token;
    std::optional<std::string> pending_catalog_url;
    std::optional<std::string> line_error;
    std::optional<std::filesystem::path> preferred_line_path;
    std::string qr_status;
    std::size_t selected = 0;
    std::uint64_t qr_generation = 0;
    std::optional<QImage> qr_image;
    bool service_stopped = false;
    bool qr_mode = false;
    bool qr_scanned = false;
    std::uint8_t qr_retries = 0;

    // The state of a new window (every line probing). The preferred-line file counts only when
    // it is valid UTF-8; its first line (after trimming the whole text) must equal a line byte
    // for byte, else a second line "test" picks the first test line, else line 0.
    static LoginState create(const LoginSources& sources);
    static LoginState create() { return create(LoginSources::from_process()); }

    // Stores the probe of the first line equal to `url`; a URL not in the list is ignored.
    void set_line_probe_result(std::string_view url, LineProbeState probe);
    // Asks the worker to probe every line: accepted, all probe again; refused, the probing ones
    // fail. Answers whether the worker accepted. No status text either way. The window's record
    // asks through the worker before its services serve; the sign-in screen through them.
    bool restart_probing(core::WorkerHandle& worker);
    bool restart_probing(WindowServices& services);
    // Writes the selected line to the preferred-line file: the URL alone for a production
    // line, followed by "\ntest" for a test line (the test list wins), by "\nmanual" for any
    // other. A failed write leaves the selection and sets `line_error`.
    void save_selected_line();
    // A new QR generation: the token, the scan flag, the retries and the image are dropped.
    void reset_qr();
    // The selected line's URL, none when nothing valid is selected.
    std::optional<std::string> selected_url() const;
    bool any_probing() const;

  private:
    bool probes_restarted(bool accepted);
};

// The URL without every trailing '/'.
std::string_view without_trailing_slashes(std::string_view url);
// Two line addresses are the same line once every trailing '/' is removed from each.
bool same_line_url(std::string_view first, std::string_view second);
// The catalogue label of the line at `index`, or "自定义线路 " and index + 1.
std::string catalog_line_label(std::size_t index, std::string_view url);
// The label, " · " and "检测失败", "检测中…" or the latency followed by " ms".
std::string format_login_line_label(std::string_view label, LineProbeState probe);
// The catalogue labels of every line of the state, in order.
std::vector<std::string> collect_line_labels(const LoginState& login);

}  // namespace mirvok::window
