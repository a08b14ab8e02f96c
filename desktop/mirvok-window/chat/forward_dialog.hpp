// `ForwardDialogView`: the forward dialog over the signed-in window while the forward slot is
// set. On the dimming backdrop a floating panel "forward-dialog" 460 px wide (at most 92 % of the
// window) titled "转发消息" ("分享名片" for a contact card) with "close-forward" ("关闭"), the
// summary box (the forward icon, or the card user's avatar, and "forward-summary"), "发送到", the
// destination list "forward-destinations" (at most 16 rem high, 3.5 rem rows on a `UniformList`,
// so thousands of destinations build only the rows in view), or "正在加载联系人…" while the
// directory loads, else "没有可转发的会话", and the footer "cancel-forward" ("取消") and
// "confirm-forward" ("转发" / "分享", disabled until a destination is chosen).
//
// A row "forward-to-{kind}-{channel}" holds the avatar and the name "forward-recipient-name"; the
// chosen one shows the check (icon 30, accent) on the list-hover fill; a row whose destination the
// speak rule blocks is disabled. A click that ends a text selection chooses nothing. Synced with
// the window. UI thread.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <optional>
#include <vector>

#include "mirvok-window/chat/forward_dialog_rows.hpp"

class QWidget;

namespace mirvok::components {
class Box;
class Button;
class PopupBackdrop;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class ForwardFeature;
class UniformList;
class WindowServices;

inline constexpr int kForwardDialogWidth = 460;

class ForwardDialogView final : public QObject {
  public:
    // `anchor` is any widget of the window it covers.
    ForwardDialogView(WindowServices& services, ForwardFeature& forward, QWidget& anchor);
    ~ForwardDialogView() override;

    void sync();
    // A row's click, unless it ends a text selection.
    void row_clicked(std::size_t index);

    // The shown destinations, for tests and benchmarks; null while closed.
    UniformList* destination_list() const { return list_; }

  private:
    void build(QWidget& host, const ForwardSource& source);
    void close_view();
    void bind_row(QWidget& row, std::size_t index);

    WindowServices& services_;
    ForwardFeature& forward_;
    QWidget& anchor_;
    QPointer<components::PopupBackdrop> backdrop_;
    std::optional<ForwardSource> shown_;
    std::vector<ForwardRecipient> rows_;
    std::optional<ConversationKey> destination_;
    UniformList* list_ = nullptr;
    components::Box* loading_ = nullptr;
    components::TextBlock* empty_ = nullptr;
    components::Button* confirm_ = nullptr;
};

}  // namespace mirvok::window
