// `SearchPane`: the left pane's content while the message search is open. A header with the
// back button and "搜索消息"; the search input with its clear button; the scope switches
// ("当前会话", disabled with no conversation open, and "全部会话") and the local-cache switch; the
// busy hint while the shown source searches; the message line with "重试" when a retry makes
// sense; and, for the page of the current term and scope, its notice and page buttons and the
// virtual hit list "message-search-results" of 52 px rows ("search-hit-<i>": the selectable title
// "search-hit-name-<i>" and the first line of the text). Rows are disabled while an edit is being
// saved. Synced once per window sync, after which its rows stand where they show; it keeps no
// state besides the answer it last scrolled to the top for.
#pragma once

#include <QString>

#include <cstdint>

#include "mirvok-components/style.hpp"

namespace mirvok::components {
class Button;
class ElidedLabel;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class UniformList;
class WindowServices;
struct WindowFeatures;

inline constexpr int kSearchHitRowPx = 52;

// "未找到匹配消息" for a first page with no next one, else "本页无匹配消息".
QString empty_search_page_text(std::uint32_t page, bool has_more);

class SearchPane final : public components::Box {
  public:
    SearchPane(WindowServices& services, WindowFeatures& features, QWidget* parent = nullptr);
    void sync(int viewport_width);

    UniformList& hit_list() const { return *list_; }

  private:
    void bind_hit(QWidget& row, std::size_t index);
    void settle_layout();

    WindowServices& services_;
    WindowFeatures& features_;
    int viewport_width_ = 0;
    std::uint64_t scrolled_for_ = 0;
    components::Box* body_;
    components::Box* switches_;
    components::Button* scope_current_;
    components::Button* scope_all_;
    components::Button* local_;
    components::Button* clear_;
    components::TextBlock* loading_;
    components::Box* error_row_;
    components::TextBlock* error_;
    components::Button* retry_;
    components::Box* page_row_;
    components::TextBlock* notice_;
    components::Button* previous_;
    components::Button* next_;
    UniformList* list_;
};

}  // namespace mirvok::window
