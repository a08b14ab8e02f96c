// `AnnouncementEditorView`: the announcement editor over the signed-in window while the
// workspace's editor slot holds one. On the dimming backdrop a floating panel
// "group-announcement-editor" 400 px wide (at most 92 % of the window): the title "编辑群公告"
// with "close-group-announcement" ("关闭"), the editor's text box (128 px high), its message
// line, and "save-group-announcement" ("保存", "正在保存…" while saving). While saving, the
// close and save buttons and the text box are disabled. Escape in the panel runs the workspace's
// Escape chain. The text box belongs to the slot; the view only lays it out. UI thread.
#pragma once

#include <QObject>
#include <QPointer>

class QPlainTextEdit;
class QWidget;

namespace mirvok::components {
class Button;
class PopupBackdrop;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class GroupSidebarFeature;
struct OverlaySlots;

inline constexpr int kAnnouncementEditorWidth = 400;
inline constexpr int kAnnouncementInputHeight = 128;

class AnnouncementEditorView final : public QObject {
  public:
    // `anchor` is any widget of the window it covers.
    AnnouncementEditorView(GroupSidebarFeature& sidebar, OverlaySlots& overlays, QWidget& anchor);
    ~AnnouncementEditorView() override;

    void sync();

  private:
    void build(QWidget& host, QPlainTextEdit& input);
    void close_view();

    GroupSidebarFeature& sidebar_;
    OverlaySlots& overlays_;
    QWidget& anchor_;
    QPointer<components::PopupBackdrop> backdrop_;
    QPointer<QPlainTextEdit> input_;
    components::TextBlock* error_ = nullptr;
    components::Button* save_ = nullptr;
    components::Button* close_ = nullptr;
};

}  // namespace mirvok::window
