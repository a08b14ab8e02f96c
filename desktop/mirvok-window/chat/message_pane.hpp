// `MessagePane`: the open conversation's pane ("chat-file-drop"): the header row (details with
// the title, per-conversation search, the group sidebar toggle and the chat background button),
// the timeline view, the status line and the composer. Synced from the window state on every
// coalesced refresh. It takes dropped files only while nothing else holds the composer's attachment
// slot, and outlines itself in the accent colour while exactly one file is dragged over it.
#pragma once

#include <QLabel>
#include <QWidget>

#include <optional>

#include "mirvok-components/button.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok/chat_message.hpp"

namespace mirvok::window {

class ChatWindow;
class Composer;
class TimelineView;

inline constexpr std::string_view kNoConversationTitle = "选择会话";

// "chat-title-" + kind + ":" + channel id, or "chat-title-None".
QString chat_title_id(const std::optional<ConversationKey>& conversation);

class MessagePane final : public QWidget {
  public:
    explicit MessagePane(ChatWindow& chat, QWidget* parent = nullptr);
    ~MessagePane() override;

    void sync();
    TimelineView& timeline() const { return *timeline_; }
    // Whether the pane takes dropped files now.
    bool accepts_files() const;
    bool drop_highlighted() const { return highlighted_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void toggle_group_sidebar();

    ChatWindow& chat_;
    components::Box* header_;
    components::Box* details_;
    components::SelectableLabel* title_;
    components::Button* search_;
    components::Button* sidebar_toggle_;
    components::Button* background_;
    TimelineView* timeline_;
    QLabel* status_;
    Composer* composer_;
    bool highlighted_ = false;
};

}  // namespace mirvok::window
