#include "mirvok-window/view_helpers.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-window/media/file_preview.hpp"

namespace mirvok::window {

namespace {
constexpr int kPaperclipIcon = 0;
}  // namespace

bool is_previewable_document_extension(std::string_view extension) {
    static constexpr std::array<std::string_view, 5> kReadable = {"csv", "tsv", "docx", "pptx",
                                                                  "xlsx"};
    std::string lowered(extension);
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) {
        return static_cast<char>(c < 0x80 ? std::tolower(c) : c);
    });
    return std::ranges::find(kReadable, lowered) != kReadable.end();
}

QString file_preview_unavailable_text(std::string_view file_name) {
    const std::optional<std::string_view> legacy = legacy_office_notice(file_name);
    const std::string_view text = legacy ? *legacy : kPreviewUnavailableText;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

components::Box* render_file_preview_unavailable(std::string_view file_name, QWidget* parent) {
    auto* column = new components::Box(
        components::BoxStyle{.centre_cross = true,
                             .gap = components::rem(0.5),
                             .padding = QMargins(components::rem(1), components::rem(1),
                                                 components::rem(1), components::rem(1))},
        parent);
    column->add(components::app_icon_sized(kPaperclipIcon, 1.5, column));
    components::TextBlock* notice =
        components::muted_text(file_preview_unavailable_text(file_name), column);
    notice->setObjectName(QStringLiteral("attachment-unavailable"));
    column->add(notice);
    return column;
}

}  // namespace mirvok::window
