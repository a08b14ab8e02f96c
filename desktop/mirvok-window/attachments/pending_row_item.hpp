// The timeline's row after the last message for the selected conversation's uploading or
// failed attachment, painted from `render_pending_attachment`: the picture's box (or a card with
// the attachment's name) at the right edge, with its one button to the left of it. A press on
// the cancel button cancels the upload, on the retry button retries or re-picks; a right press
// on a failed row's content opens its menu (the action, then "移除未发送附件"). UI thread only.
#pragma once

#include <QPixmap>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <vector>

#include "mirvok-window/attachments/pending_row.hpp"
#include "mirvok-window/chat_timeline/timeline_trailer.hpp"

class QMenu;

namespace mirvok::window {

inline constexpr std::string_view kFailedAttachmentContentId = "failed-attachment-content";

class PendingRowItem final : public TimelineTrailer {
  public:
    PendingRowItem(AttachmentsFeature& attachments, WindowServices& services);
    ~PendingRowItem() override;
    PendingRowItem(const PendingRowItem&) = delete;
    PendingRowItem& operator=(const PendingRowItem&) = delete;

    bool present() const override;
    int lay_out(int width) override;
    void paint(QPainter& painter, const QPoint& origin) const override;
    const std::vector<RowElement>& elements() const override { return elements_; }
    QString accessible_name(const QString& id) const override;
    void press(const QString& id, Qt::MouseButton button, const QPoint& global) override;

    // The look of the last layout (none when there was no row).
    const std::optional<PendingRowLook>& look() const { return look_; }

  private:
    void open_menu(const QPoint& global);

    AttachmentsFeature& attachments_;
    WindowServices& services_;
    std::optional<PendingRowLook> look_;
    std::vector<RowElement> elements_;
    QRect content_;
    QRect button_;
    // The preview drawn, decoded once per picture.
    std::optional<std::uint64_t> picture_id_;
    QPixmap picture_;
    // The failed row's menu while it is open; it goes with the item.
    QPointer<QMenu> menu_;
};

}  // namespace mirvok::window
