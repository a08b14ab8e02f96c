/*
 * Takes a catalogue address from the user and turns the worker's answer into the sign-in screen's
 * lines. The dialog knows nothing of the login state: it hands its text to a callback, which leads
 * to `submit_line_catalog_url`. `login.pending_catalog_url` links that request to
 * `apply_line_catalog_url_result`, which clears it and replaces the lines, their probe states and
 * the selected index together, since these share one indexing.
 */
#include "mirvok-window/login/custom_line_dialog.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "mirvok-components/button.hpp"
#include "mirvok-components/form/field.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-core/worker/line_catalog.hpp"
#include "mirvok-window/login/dialog_footer.hpp"
#include "mirvok-window/login/login_feature.hpp"
#include "mirvok-window/login/login_texts.hpp"
#include "mirvok-window/settings/settings_file.hpp"
#include "mirvok/catalog_lists.hpp"
#include "mirvok/data_directory.hpp"
#include "mirvok/input_checks.hpp"

namespace mirvok::window {

using components::rem;
using core::WorkerRequest;

CustomLineDialog::CustomLineDialog(QWidget& parent, Submit on_submit)
    : QDialog(&parent), on_submit_(std::move(on_submit)) {
    setObjectName(QStringLiteral("custom-line-dialog"));
    // The dialog is allocated with `new` and frees itself on closing, so whoever keeps a pointer
    // to it must expect it to vanish.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(qtext(kCustomLineTitle));
    setFixedWidth(kCustomLineDialogWidth);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(rem(0.5));
    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("manual-line-input"));
    input_->setPlaceholderText(qtext(kCustomLinePlaceholder));
    column->addWidget(components::form_field(qtext(kCustomLineFieldText), input_, this));

    const DialogFooter footer =
        dialog_footer(*this, QStringLiteral("cancel-manual-line"), kCustomLineCancelText,
                      QStringLiteral("submit-manual-line"), kCustomLineSubmitText);
    components::Button* cancel = footer.cancel;
    components::Button* submit = footer.confirm;
    column->addLayout(footer.row);

    QObject::connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    QObject::connect(submit, &QAbstractButton::clicked, this, [this] {
        const std::string text = input_->text().toStdString();
        // Closed first, so that what the submission shows is not behind the dialog.
        Submit submit_once = std::move(on_submit_);
        // The text and the callback are already locals here, so nothing after this line reads a
        // member of the closing dialog.
        accept();
        if (submit_once) {
            submit_once(text);
        }
    });
    input_->setFocus();
}

void LoginFeature::open_custom_line_dialog() {
    QWidget* window = services_.dialog_parent();
    if (window == nullptr) {
        return;
    }
    // An earlier dialog is closed first, so at most one is open for input.
    if (custom_line_dialog) {
        custom_line_dialog->close();
    }
    auto* dialog =
        new CustomLineDialog(*window, [this, alive = lifetime()](const std::string& text) {
            // The callback can be called after the feature is gone; the lifetime token is tested
            // before `this` is used.
            if (!alive.expired()) {
                submit_line_catalog_url(text);
            }
        });
    custom_line_dialog = dialog;
    services_.open_dialog(*dialog);
}

void LoginFeature::submit_line_catalog_url(std::string_view text) {
    const session::SessionModel& session = services_.session_model();
    if (session.login_pending || login.service_stopped || login.pending_catalog_url ||
        !session.own_user_id.empty()) {
        return;
    }
    const auto url = validate_catalog_url(text);
    if (!url) {
        login.line_error = std::string(url.error());
    } else if (std::string address = url->href();
               services_.submit(std::make_unique<WorkerRequest::DownloadLineCatalog>(address))) {
        // Reached only when the worker took the request, so a refused one leaves nothing pending
        // and the user can try again. The address kept is the validated URL's printed form, the
        // same string the request carries, because the answer is matched against it.
        login.pending_catalog_url = std::move(address);
        login.line_error.reset();
    } else {
        login.line_error = std::string(kCatalogCheckRefusedText);
    }
    services_.request_render();
}

namespace {

std::vector<std::string> line_urls(const std::vector<CatalogLine>& lines) {
    std::vector<std::string> urls;
    urls.reserve(lines.size());
    for (const CatalogLine& line : lines) {
        urls.push_back(line.url);
    }
    return urls;
}

// The selection in the new list: the old URL wherever it stands, else for a test line of the
// catalogue still installed the first new test line, else the first line.
std::size_t selection_in(const std::vector<std::string>& lines, std::size_t production_count,
                         const std::optional<std::string>& before) {
    if (!before) {
        return 0;
    }
    // Compares exact strings, so an address written differently counts as gone.
    const auto found = std::ranges::find(lines, *before);
    if (found != lines.end()) {
        return static_cast<std::size_t>(found - lines.begin());
    }
    // With 3 production and 2 test lines, a test URL that has disappeared gives index 3, the first
    // test line. With no test lines the size is also 3, the comparison fails and index 0 is
    // returned.
    if (is_test_catalog_url(*before) && lines.size() > production_count) {
        return production_count;
    }
    return 0;
}

}  // namespace

void LoginFeature::apply_line_catalog_url_result(
    const std::string& url, const expected<CatalogDownload, std::string>& result) {
    if (login.pending_catalog_url != url || !services_.session_model().own_user_id.empty()) {
        return;
    }
    // Cleared ahead of the failure returns below: while it is set, the sign-in controls stay
    // locked and no other address can be submitted.
    login.pending_catalog_url.reset();
    services_.request_render();
    if (!result) {
        login.line_error = result.error();
        return;
    }
    const std::optional<std::filesystem::path> directory = mirvok::data_directory();
    // Written before any list changes, so a failed write returns with the lines and the selection
    // untouched.
    if (!directory || !write_settings_file(*directory / core::kCustomCatalogFileName, url)) {
        login.line_error = std::string(kCatalogNotSavedText);
        return;
    }
    std::vector<std::string> lines = line_urls(result->production);
    const std::vector<std::string> test = line_urls(result->test);
    lines.insert(lines.end(), test.begin(), test.end());
    // Must run before the catalogue and `login.lines` are replaced: `selected_url` reads the old
    // lines, and the test for a test line asks the catalogue still installed.
    const std::size_t selected =
        selection_in(lines, result->production.size(), login.selected_url());
    replace_catalog_lines(result->production, result->test);
    // One fresh state per new line, since the old results belong to other URLs. The size is taken
    // before `lines` is moved away.
    login.probes.assign(lines.size(), LineProbeState{});
    login.lines = std::move(lines);
    login.selected = selected;
    login.line_error.reset();
    // Follows the assignments above, so that the saved selection and the new probes refer to the
    // new lines.
    login.save_selected_line();
    login.restart_probing(services_);
    if (password_input != nullptr) {
        password_input->clear();
    }
    if (login.qr_mode) {
        refresh_login_qr();
    }
}

}  // namespace mirvok::window
