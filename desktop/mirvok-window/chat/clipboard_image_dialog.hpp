// `ClipboardImageDialog`'s view over the signed-in window: on the dimming backdrop, a floating
// panel "clipboard-image-dialog" 440 px wide (at most 92 % of the window), 78 % of the window high
// and at most 440 px, titled "发送图片到 " and the conversation's list name (else its channel id),
// with the close button "close-clipboard-image", the preview "clipboard-image-preview", the last
// refusal and the footer "cancel-clipboard-image" ("取消") and "send-clipboard-image" ("发送").
// While it is shown, Escape anywhere in the window closes it and goes no further, and the
// workspace's slot tells the panels below that it is open. Synced with the window. UI thread.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace mirvok::components {
class PopupBackdrop;
}

namespace mirvok::window {

class AttachmentsFeature;
class WindowServices;
class WorkspaceFeature;

inline constexpr int kClipboardDialogWidth = 440;
inline constexpr double kClipboardDialogHeightShare = 0.78;

class ClipboardImageDialogView final : public QObject {
  public:
    // `anchor` is any widget of the window it covers.
    ClipboardImageDialogView(WindowServices& services, AttachmentsFeature& attachments,
                             WorkspaceFeature& workspace, QWidget& anchor);
    ~ClipboardImageDialogView() override;

    void sync();
    // Escape while the dialog is shown: it closes, and the composer takes the focus.
    void escape_attachment_dialog();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Shown {
        std::string title;
        std::uint64_t image = 0;
        std::optional<std::string> error;
        bool operator==(const Shown&) const = default;
    };
    void build(QWidget& host, const Shown& shown);
    void close_view();

    WindowServices& services_;
    AttachmentsFeature& attachments_;
    WorkspaceFeature& workspace_;
    QWidget& anchor_;
    QPointer<components::PopupBackdrop> backdrop_;
    std::optional<Shown> shown_;
    std::uint64_t focused_serial_ = 0;
};

}  // namespace mirvok::window
