// The group invitation code: the one code the window keeps (its group, the QR picture as a shared
// PNG and the expiry exactly as the service sent it), the one loading flag for every group and
// the panel's error text; all three go when another conversation opens.
//
// `render_group_qr_image` turns the invitation address into the picture: error correction M, the
// smallest version, black modules on white with the four-module quiet zone, modules of
// ceil(240 / (modules + 8)) pixels, PNG-encoded. Any failure sets "无法生成群二维码" and keeps the
// code held before. `group_qr_panel_look` is what the "群二维码" page shows for a group: the button
// ("正在加载…" busy, "刷新" over a code of this group, else "生成二维码", "重试" after an error),
// the error, and this group's picture with "有效期至 " + the expiry when that is not empty; a
// code of another group is kept but not shown.
//
// `GroupQrPage` is that page, set from the state at each sync of the main window; the expiry
// and the error come from outside and show as plain text. UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-window/image_decoding.hpp"
#include "mirvok-window/settings/utility_frame.hpp"

namespace mirvok::components {
class Box;
class Button;
class TextBlock;
}  // namespace mirvok::components

class QLabel;

namespace mirvok::window {

inline constexpr std::string_view kGroupQrTitleText = "邀请二维码";
inline constexpr std::string_view kGroupQrFailedText = "无法生成群二维码";
inline constexpr std::string_view kGroupQrExpiryPrefix = "有效期至 ";
inline constexpr int kGroupQrSidePx = 240;
inline constexpr int kGroupQrShownPx = 200;

struct HeldGroupQr {
    ConversationKey group;
    EncodedImageRef image;
    std::string expiry;
};

struct GroupQrState {
    std::optional<HeldGroupQr> code;
    bool loading = false;
    std::optional<std::string> error;

    void reset() { *this = GroupQrState{}; }
};

void render_group_qr_image(GroupQrState& state, const ConversationKey& group,
                           std::string_view code_text, std::string expiry);

struct GroupQrPanelLook {
    std::string_view button_label;
    bool loading = false;
    std::optional<std::string> error;
    EncodedImageRef image;              // this group's code only
    std::optional<std::string> expiry;  // the whole line, when the expiry is not empty
};

GroupQrPanelLook group_qr_panel_look(const GroupQrState& state, const ConversationKey& group);

class GroupQrPage final : public UtilityBody {
  public:
    // `state` outlives the page; `request` asks for a code of `group`.
    GroupQrPage(const GroupQrState& state, ConversationKey group, std::function<void()> request,
                QWidget* parent);
    void sync() override;

  private:
    const GroupQrState& state_;
    ConversationKey group_;
    components::Button* button_;
    components::TextBlock* error_;
    QLabel* image_;
    components::TextBlock* expiry_;
    std::uint64_t shown_image_ = 0;
};

}  // namespace mirvok::window
