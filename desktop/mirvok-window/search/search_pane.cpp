/*
 * Builds the search pane's widgets once and from then on only refreshes them. Clicks go to the
 * message search feature, which holds the term's scope, the source and the page; the pane reads
 * that state back in its sync and never keeps hits of its own. The list makes rows through one
 * callback and fills them through another, which looks the hit up by index each time. A sync
 * therefore sets the switches and lines first, then the row count, the row contents and the scroll
 * position, and settles the layout last.
 */
#include "mirvok-window/search/search_pane.hpp"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <limits>

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/text_selection.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/chat/icon_button.hpp"
#include "mirvok-window/chat/uniform_list.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_features.hpp"

namespace mirvok::window {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::ElidedLabel;
using components::rem;
using components::TextBlock;
using components::TextStyle;

namespace {

using components::kBackIcon;
constexpr int kPreviousIcon = 28;
constexpr const char* kNextIconSvg = "icons/chevron-right.svg";

// The line height also serves as the title's fixed height. With the snippet's 16 px line it takes
// 33 of the row's 52 px, and the column centres the two in the rest.
constexpr components::TextStyle kHitTitleText{.size_px = 13, .line_px = 17, .weight = 600};

// One hit: the selectable title over the first line of its text, in a plain full-width button.
// The title takes the press for its selection; a release inside it is a click on the row, which
// opens nothing when it ended a selection.
class SearchHitRow final : public Button {
  public:
    explicit SearchHitRow(QWidget* parent) : Button(ButtonLook::Default, parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(rem(0.75), 0, rem(0.75), 0);
        column->setSpacing(0);
        column->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        // The name ending in 0 is only a start value: binding the row gives the title the name of
        // its index.
        title = components::selectable_text(QStringLiteral("search-hit-name-0"), {}, this);
        title->setFont(components::text_font(kHitTitleText));
        title->setFixedHeight(kHitTitleText.line_px);
        // The title receives the mouse events itself, so the button underneath would not see a
        // release there. The filter lets the row watch for it.
        title->installEventFilter(this);
        column->addWidget(title);
        snippet = new ElidedLabel(QString(), this);
        snippet->set_text_style(TextStyle{.size_px = 12,
                                          .line_px = 16,
                                          .weight = 400,
                                          .color = components::Role::MutedForeground});
        // Mouse events pass through the snippet to the row, so a click on it is an ordinary click
        // of the button.
        snippet->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(snippet);
    }
    components::SelectableLabel* title;
    ElidedLabel* snippet;
    // The hit this row currently stands for. It is set on every bind and read when the row is
    // clicked.
    std::size_t index = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt runs a filter before the watched widget's own handler, so the click is sent while the
        // title has not yet handled the release. The row's enabled state is checked here because
        // this path does not go through the button's own mouse handling.
        if (watched == title && event->type() == QEvent::MouseButtonRelease && isEnabled()) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Qt delivers the release to the widget that took the press even when the pointer has
            // left it. The position is in the title's coordinates, like its rect, so a drag that
            // ends outside the title does not count as a click.
            if (mouse->button() == Qt::LeftButton &&
                title->rect().contains(mouse->position().toPoint())) {
                click();
            }
        }
        // The release still goes on through the base class; the click is sent in addition to it,
        // not in its place.
        return Button::eventFilter(watched, event);
    }
};

Button* text_button(const char* id, ButtonLook look, QWidget* parent) {
    auto* button = new Button(look, parent);
    button->setObjectName(QString::fromUtf8(id));
    return button;
}

}  // namespace

QString empty_search_page_text(std::uint32_t page, bool has_more) {
    // An empty first page with a next one gets the page wording, because later pages may still
    // hold matches. Page 1 without a next page gives "未找到匹配消息"; page 1 with one, or page 2 in
    // either case, gives "本页无匹配消息".
    return page < 2 && !has_more ? QStringLiteral("未找到匹配消息")
                                 : QStringLiteral("本页无匹配消息");
}

// The constructor leaves the switch labels, the message text and the visibility of the changing
// lines unset; the first sync fills them in. The widgets are children of their rows, so the stored
// pointers own nothing.
SearchPane::SearchPane(WindowServices& services, WindowFeatures& features, QWidget* parent)
    : Box(BoxStyle{.grow = true, .min_width = 0, .min_height = 0}, parent),
      services_(services),
      features_(features) {
    setObjectName(QStringLiteral("message-search-pane"));
    // The click handlers below keep using this reference, so `features` has to outlive the pane.
    MessageSearchFeature& search = features_.message_search;

    auto* header = new Box(BoxStyle{.direction = Qt::Horizontal,
                                    .centre_cross = true,
                                    .gap = rem(0.5),
                                    .padding = QMargins(rem(0.75), 0, rem(0.75), 0),
                                    .border_width = 1,
                                    .border_edges = components::kBottom,
                                    .border = components::Role::Border,
                                    .no_shrink = true,
                                    .fixed_height = rem(3.5)},
                           this);
    Button* dismiss = header_icon_button("dismiss-message-search", kBackIcon, "返回会话", header);
    dismiss->setAccessibleName(QStringLiteral("关闭搜索"));
    header->add(dismiss);
    auto* title = new ElidedLabel(QStringLiteral("搜索消息"), header);
    title->set_text_style(TextStyle{.size_px = 14, .line_px = 20, .weight = 600});
    header->add(title, true);
    add(header);

    body_ = new Box(BoxStyle{.gap = rem(0.5),
                             .padding = QMargins(rem(0.75), rem(0.5), rem(0.75), 0),
                             .grow = true,
                             .min_width = 0,
                             .min_height = 0},
                    this);
    Box* body = body_;
    auto* input_row = new Box(
        BoxStyle{.direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.25)}, body);
    QLineEdit* input = features_.workspace.message_search_input();
    // The input belongs to the workspace feature and is moved in here rather than created, so its
    // text and connections stay. Changing the parent hides a widget in Qt, hence the explicit
    // show.
    input->setParent(input_row);
    input->show();
    input_row->add(input, true);
    clear_ = text_button("clear-message-search", ButtonLook::Ghost, input_row);
    clear_->set_label(QStringLiteral("×"));
    set_button_tip(*clear_, "清除搜索关键词");
    input_row->add(clear_);
    body->add(input_row);

    switches_ = new Box(BoxStyle{.direction = Qt::Horizontal, .wrap = true, .gap = rem(0.5)}, body);
    Box* switches = switches_;
    scope_current_ = text_button("search-scope-0", ButtonLook::Default, switches);
    scope_all_ = text_button("search-scope-1", ButtonLook::Default, switches);
    local_ = text_button("search-local-messages", ButtonLook::Ghost, switches);
    switches->add(scope_current_);
    switches->add(scope_all_);
    switches->add(local_);
    body->add(switches);

    loading_ = new TextBlock(QStringLiteral("正在搜索…"), components::kMutedText, body);
    loading_->setObjectName(QStringLiteral("message-search-loading"));
    body->add(loading_);

    error_row_ =
        new Box(BoxStyle{.direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.5)}, body);
    error_ = new TextBlock(QString(), components::kBodyText, error_row_);
    error_->setObjectName(QStringLiteral("message-search-error"));
    // The retry button sits inside the message row, so it can only appear while there is a
    // message, whatever its own visibility says.
    retry_ = text_button("retry-message-search", ButtonLook::Ghost, error_row_);
    retry_->set_label(QStringLiteral("重试"));
    error_row_->add(error_, true);
    error_row_->add(retry_);
    body->add(error_row_);

    page_row_ = new Box(
        BoxStyle{.direction = Qt::Horizontal, .centre_cross = true, .wrap = true, .gap = rem(0.5)},
        body);
    notice_ = new TextBlock(QString(), components::kMutedText, page_row_);
    notice_->setObjectName(QStringLiteral("message-search-notice"));
    previous_ = icon_button("search-previous", kPreviousIcon, 1.125, 2.25, ButtonLook::Ghost,
                            "上一页", page_row_);
    next_ = text_button("search-next", ButtonLook::Ghost, page_row_);
    next_->set_icon(kNextIconSvg, rem(1.125));
    set_button_tip(*next_, "下一页");
    page_row_->add(notice_, true);
    page_row_->add(previous_);
    page_row_->add(next_);
    body->add(page_row_);

    list_ = new UniformList(
        kSearchHitRowPx,
        [this] {
            auto* row = new SearchHitRow(nullptr);
            // The handler reads the row's index at the time of the click instead of capturing a
            // number, because a row can be bound to another hit later. The width passed is the one
            // given to the last sync.
            QObject::connect(row, &QAbstractButton::clicked, this, [this, row] {
                features_.message_search.open_hit(row->index, viewport_width_,
                                                  !components::text_selection::is_empty(this));
            });
            return row;
        },
        [this](QWidget& row, std::size_t index) { bind_hit(row, index); }, body);
    list_->setObjectName(QStringLiteral("message-search-results"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->add(list_, true);
    add(body, true);

    QObject::connect(dismiss, &QAbstractButton::clicked, this, [this] {
        // Going back also clears the located message. The focus moves to the composer since the
        // search input's pane is closing, and the render request lets the window pick up the
        // changed state.
        features_.workspace.clear_located_message();
        features_.message_search.close_message_search();
        features_.composer.message_input()->setFocus(Qt::OtherFocusReason);
        services_.request_render();
    });
    QObject::connect(clear_, &QAbstractButton::clicked, this, [this] {
        // No search call is needed here: the feature watches the input, and clearing it counts as
        // a change like typing.
        features_.workspace.message_search_input()->clear();
        features_.workspace.message_search_input()->setFocus(Qt::OtherFocusReason);
    });
    QObject::connect(scope_current_, &QAbstractButton::clicked, this,
                     [&search] { search.reset_message_search_scope(false); });
    QObject::connect(scope_all_, &QAbstractButton::clicked, this,
                     [&search] { search.reset_message_search_scope(true); });
    QObject::connect(local_, &QAbstractButton::clicked, this,
                     [&search] { search.message_search_local_only(); });
    QObject::connect(retry_, &QAbstractButton::clicked, this, [this, &search] {
        if (features_.workspace.message_search_open) {
            // A retry asks for page 1 whichever page had failed.
            search.run_message_search(1);
        }
    });
    QObject::connect(previous_, &QAbstractButton::clicked, this, [&search] {
        // The page is looked up at the click, as the term or scope may have changed since the last
        // sync and left none to show. The test for a page above 1 keeps the unsigned number from
        // reaching 0: page 3 asks for 2, page 1 asks for nothing.
        if (const MessageSearchResults* page = search.shown_page(); page && page->page > 1) {
            search.run_message_search(page->page - 1);
        }
    });
    QObject::connect(next_, &QAbstractButton::clicked, this, [&search] {
        if (const MessageSearchResults* page = search.shown_page()) {
            const std::uint32_t last = std::numeric_limits<std::uint32_t>::max();
            // At the largest 32-bit number the same page is asked for again, because adding 1
            // would wrap to 0.
            search.run_message_search(page->page == last ? last : page->page + 1);
        }
    });
}

void SearchPane::sync(int viewport_width) {
    viewport_width_ = viewport_width;
    const MessageSearchFeature& search = features_.message_search;
    const bool conversation_open = services_.session_model().open_conversation.has_value();
    // With no conversation open the search covers all of them, so the switch shows that even while
    // the stored choice is still the current conversation.
    const bool all = search.search_all_conversations || !conversation_open;
    scope_current_->set_label(all ? QStringLiteral("当前会话") : QStringLiteral("✓ 当前会话"));
    scope_current_->set_look(all ? ButtonLook::Default : ButtonLook::Selected);
    scope_current_->setEnabled(conversation_open);
    scope_all_->set_label(all ? QStringLiteral("✓ 全部会话") : QStringLiteral("全部会话"));
    scope_all_->set_look(all ? ButtonLook::Selected : ButtonLook::Default);
    local_->set_label(search.search_local_cache ? QStringLiteral("✓ 本地缓存")
                                                : QStringLiteral("本地缓存"));
    local_->set_look(search.search_local_cache ? ButtonLook::Selected : ButtonLook::Ghost);
    // This goes by the raw text, so an input of spaces alone still offers the clear button
    // although its trimmed term is empty.
    clear_->setVisible(!features_.workspace.message_search_input()->text().isEmpty());

    const bool running = search.search_running();
    loading_->setVisible(running);
    error_row_->setVisible(search.search_panel_message.has_value());
    if (search.search_panel_message) {
        error_->set_text(qtext(*search.search_panel_message));
    }
    retry_->setVisible(search.retry_offered());

    const MessageSearchResults* page = search.shown_page();
    page_row_->setVisible(page != nullptr);
    list_->setVisible(page != nullptr);
    if (page == nullptr) {
        // Without a page the list is emptied before the early return, and the layout is settled on
        // this path as well. The scroll mark stays as it is, so a new answer still starts at the
        // top once its page shows.
        list_->set_row_count(0);
        settle_layout();
        return;
    }
    notice_->setVisible(page->hits.empty());
    notice_->set_text(empty_search_page_text(page->page, page->has_more));
    previous_->setVisible(page->page >= 2);
    // The page buttons are disabled during a search because the feature ignores a page request
    // while this source has one running.
    previous_->setEnabled(!running);
    next_->setVisible(page->has_more);
    next_->setEnabled(!running);
    list_->set_row_count(page->hits.size());
    // An edit can change a hit's text while the number of hits stays the same, so the rows are
    // bound again on each sync.
    list_->rebind();
    // Only a new answer moves the list to its top. When the revision goes from 4 to 5 the list
    // scrolls once; later syncs at 5, such as those after an edit or a removal, leave the reader's
    // position alone.
    if (scrolled_for_ != search.results_revision) {
        scrolled_for_ = search.results_revision;
        list_->set_scroll_y(0);
    }
    settle_layout();
}

// The header is not in the list, as nothing in it changes after construction. The pane comes last
// and is cast so that all entries have the type Box*.
void SearchPane::settle_layout() {
    // Shown and hidden lines and relabelled switches move what follows them: place it now, so
    // that what the window reports after this sync (and where a click lands) is where it shows.
    // Inner rows first: the outer ones ask them for their sizes.
    for (Box* box : {switches_, error_row_, page_row_, body_, static_cast<Box*>(this)}) {
        // A shown or hidden child only posts its request: the layout has not heard of it yet.
        box->box_layout()->invalidate();
        // activate() lays out only when the layout is marked out of date, which is why
        // invalidate() has to come first.
        box->box_layout()->activate();
    }
}

void SearchPane::bind_hit(QWidget& widget, std::size_t index) {
    // The cast relies on the list's row callback making nothing but SearchHitRow.
    auto& row = static_cast<SearchHitRow&>(widget);
    const MessageSearchResults* page = features_.message_search.shown_page();
    // The page is fetched anew and may be gone or shorter than when the row count was set; the row
    // then keeps its earlier contents.
    if (page == nullptr || index >= page->hits.size()) {
        return;
    }
    const SearchHit& hit = page->hits[index];
    row.index = index;
    row.setObjectName(QStringLiteral("search-hit-%1").arg(index));
    const QString title_id = QStringLiteral("search-hit-name-%1").arg(index);
    if (row.title->objectName() != title_id) {
        row.title->setObjectName(title_id);
    }
    row.title->set_text(qtext(hit.title));
    row.snippet->set_text(qtext(std::string(search_hit_snippet(hit.text))));
    // The tip carries the whole text, while the row shows only its first line.
    set_button_tip(row, hit.title + " · " + hit.text);
    // Disabling the row also stops clicks on its title, because the event filter checks the same
    // state.
    row.setEnabled(!features_.composer.edit_target_present());
}

}  // namespace mirvok::window
