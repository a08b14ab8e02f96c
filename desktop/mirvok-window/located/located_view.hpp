// The located context's two frames. Inline: a page of the message pane's body in place of the
// timeline, a header with the back button ("close-inline-message-context") and "原消息与上下文".
// Popup: a panel over a backdrop, 680 px wide and 80 % of the window high, its title bar with
// the close button ("close-message-context"); Escape closes it too. Both bodies show the loading
// hint, the failure text, or one block per message of the context (the target's highlighted,
// its author line "原消息 · " and the name; an edited message marked "编辑"; an attachment as the
// timeline's row shows it and opens it on a click); a new list scrolls its target into view once.
// Closing is the return to the conversation. UI thread only.
#pragma once

#include <QPointer>

#include <vector>

#include "mirvok-components/style.hpp"
#include "mirvok/chat_message.hpp"

class QScrollArea;

namespace mirvok::components {
class PopupBackdrop;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class LocatedFeature;
class WindowServices;

inline constexpr const char* kLocatedTitle = "原消息与上下文";
inline constexpr const char* kLocatedLoadingText = "正在读取原消息…";

class LocatedBody final : public components::Box {
  public:
    LocatedBody(WindowServices& services, LocatedFeature& located, QWidget* parent = nullptr);
    void sync();

  private:
    void rebuild(const std::vector<ChatMessage>& messages, std::uint64_t target);

    WindowServices& services_;
    LocatedFeature& located_;
    components::Box* loading_;
    components::TextBlock* failure_;
    QScrollArea* scroll_;
    components::Box* list_ = nullptr;
    std::vector<ChatMessage> shown_;
    std::uint64_t shown_target_ = 0;
};

class LocatedView final : public components::Box {
  public:
    LocatedView(WindowServices& services, LocatedFeature& located, QWidget* parent = nullptr);
    void sync() { body_->sync(); }

  private:
    LocatedBody* body_;
};

class LocatedPopup final : public QObject {
  public:
    // Shown over `anchor`'s window.
    LocatedPopup(WindowServices& services, LocatedFeature& located, QWidget& anchor);
    ~LocatedPopup() override;
    void sync();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void close_view();
    void close_context();

    WindowServices& services_;
    LocatedFeature& located_;
    QWidget& anchor_;
    QPointer<components::PopupBackdrop> backdrop_;
    LocatedBody* body_ = nullptr;
};

}  // namespace mirvok::window
