// The located context shown inline, a page of the message pane's body in place of the timeline:
// a header with the back button ("close-inline-message-context") and "原消息与上下文", and below
// it the loading hint, the failure text, or one block per message of the context (the target's
// highlighted, its author line "原消息 · " and the name; an edited message marked "编辑").
// A new list scrolls its target into view once. UI thread only.
#pragma once

#include <vector>

#include "mirvok-components/style.hpp"
#include "mirvok/chat_message.hpp"

class QScrollArea;

namespace mirvok::components {
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class LocatedFeature;
class WindowServices;

inline constexpr const char* kLocatedTitle = "原消息与上下文";
inline constexpr const char* kLocatedLoadingText = "正在读取原消息…";

class LocatedView final : public components::Box {
  public:
    LocatedView(WindowServices& services, LocatedFeature& located, QWidget* parent = nullptr);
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

}  // namespace mirvok::window
