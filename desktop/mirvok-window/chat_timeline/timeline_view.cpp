/*
 * Draws the timeline as a scroll area that lays out only the items near the viewport and turns
 * input into scrolling, selection and calls to the feature's hooks. A refresh syncs the list and
 * asks for a paint; the paint measures the items into painted_, draws them, updates the scroll bar
 * and queues a follow-up for the changed visible range. Hit tests, tooltips and presses read
 * painted_, so they answer for the last layout. The scroll position lives in the shared
 * ChatTimeline, and the scroll bar only mirrors it.
 */
#include "mirvok-window/chat_timeline/timeline_view.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

#include "mirvok-components/display/avatar.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-window/avatar/avatar_element.hpp"
#include "mirvok-window/bot_table/table_geometry.hpp"
#include "mirvok-window/chat/history_header.hpp"
#include "mirvok-window/chat/message_pane.hpp"
#include "mirvok-window/chat_history/history_feature.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/qt_text.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {
namespace {

constexpr int kSpinnerFrameMs = 40;
constexpr std::uint64_t kNearTopItems = 3;

// With no open conversation this is an empty view, so layout needs no separate path for it.
session::MessageListView open_view(const session::SessionModel& session,
                                   const std::optional<ConversationKey>& conversation) {
    return conversation ? session.conversation_messages(*conversation)
                        : session::MessageListView(std::span<const ChatMessage>{});
}

}  // namespace

TimelineView::TimelineView(WindowServices& services, TimelineFeature& timeline,
                           const HistoryFeature& history, QWidget* parent)
    : QAbstractScrollArea(parent), services_(services), timeline_(timeline), history_(history) {
    setObjectName(QStringLiteral("messages"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setMouseTracking(true);
    spinner_clock_.start();
    spinner_timer_.setInterval(kSpinnerFrameMs);
    QObject::connect(&spinner_timer_, &QTimer::timeout, this, [this] { tick_spinners(); });
    timeline_.card_animations->set_frame_hook([this] {
        // An animation frame repaints only the card rectangles gathered by the last paint, not the
        // whole viewport.
        for (const QRect& r : animated_cards_) {
            viewport()->update(r);
        }
    });
}

TimelineView::~TimelineView() {
    // The animations belong to the feature, and the hook holds a pointer to this view. It has to
    // be cleared here, or a later frame would call into a destroyed widget.
    timeline_.card_animations->set_frame_hook({});
    timeline_.card_animations->show_only({});
    components::text_selection::release(this);
}

void TimelineView::refresh() {
    const session::SessionModel& session = services_.session_model();
    const std::optional<ConversationKey>& conversation = session.open_conversation;
    const session::MessageListView view = open_view(session, conversation);
    const auto [revision, span] = session.timeline_revision(conversation);
    const bool trailer = timeline_.trailer != nullptr && timeline_.trailer->present();
    // Only the list is synced here. Rows are built and measured in the paint that follows, so
    // several refreshes before one paint cost a single layout.
    timeline_.timeline.sync_with_messages(conversation, view, trailer, timeline_.follow_newest,
                                          revision, span);
    timeline_.timeline.clear_bounds();
    viewport()->update();
}

void TimelineView::lay_out_visible() {
    ChatTimeline& tl = timeline_.timeline;
    tl.set_viewport(viewport()->width(), viewport()->height());
    const session::SessionModel& session = services_.session_model();
    // Taken from the last sync and not from the session, so that the conversation matches the rows
    // counted below even if the open one has changed since.
    const std::optional<ConversationKey> conversation = tl.sync_state().conversation;
    const session::MessageListView view = open_view(session, conversation);
    const std::string title = listed_title(session, conversation).value_or(std::string());
    const std::size_t messages = tl.sync_state().rows.size();
    const bool dark = components::current_theme().dark();
    const qint64 spin = spinner_clock_.elapsed();
    // The senders' avatars follow the open conversation's "显示消息头像".
    const bool sender_avatars = !background_source_ || background_source_().show_group_avatars != 0;
    const int width = viewport()->width();
    const int height = viewport()->height();

    // Measuring can move the items; a few passes settle what covers the viewport.
    for (int pass = 0; pass < 4; ++pass) {
        // Each pass builds its rows anew, which destroys the earlier ones. Pointers to painted
        // rows or their elements are therefore good only until the next layout.
        painted_.clear();
        bool changed = false;
        const std::int64_t y = tl.scroll_y();
        const std::size_t count = tl.item_count();
        // Starts a little above the viewport, clamped to the list's start. The empty list is
        // handled apart because item_at needs at least one item.
        std::size_t item =
            count == 0 ? 0 : tl.heights().item_at(std::max<std::int64_t>(0, y - kOverdrawPx));
        for (; item < count; ++item) {
            // Offsets grow with the item, so the first item that starts beyond the lower overdraw
            // ends the pass.
            if (tl.heights().offset_of(item) - y > height + kOverdrawPx) {
                break;
            }
            Painted p;
            p.item = item;
            // Item 0 is the history header, items 1 to `messages` are the message rows and the
            // next one is the trailer. Message index i is therefore item i + 1.
            if (item == 0) {
                p.height = kHeaderItemHeight;
                if (conversation) {
                    // Without a conversation the header keeps its default content but still takes
                    // its fixed height, so item numbers do not shift.
                    p.header = history_.history_header(*conversation);
                }
            } else if (item <= messages && item - 1 < view.len()) {
                p.row = std::make_unique<MessageRow>(timeline_, session, view, item - 1, title,
                                                     dark, spin, sender_avatars);
                p.height = p.row->lay_out(width, cache_);
            } else if (item == messages + 1) {
                p.trailer = timeline_.trailer != nullptr && timeline_.trailer->present();
                // The trailer item stays in the numbering even when no feature has a row to show;
                // it then has a fixed height and `trailer` stays false, which keeps the paint and
                // the presses away from the trailer object.
                p.height = p.trailer ? timeline_.trailer->lay_out(width) : kTrailerItemHeight;
            }
            const std::int32_t lead = p.row ? p.row->lead() : 0;
            // A height is stored only when it is new or different. Storing an equal one would mark
            // the pass as changed and use up all four passes for nothing.
            if (tl.needs_measure(item) || tl.heights().height(item) != p.height) {
                tl.set_measured_height(item, p.height, lead);
                changed = true;
            }
            painted_.push_back(std::move(p));
        }
        // A pass without changes means that the scroll position and the offsets used to pick the
        // items still hold, so the set is final.
        if (!changed) {
            break;
        }
    }
    // Read again after the passes, since storing measured heights can move the scroll position.
    const std::int64_t y = tl.scroll_y();
    const std::int64_t top = tl.content_top();
    tl.clear_bounds();
    for (Painted& p : painted_) {
        // From list to viewport coordinates: with a content top of 0, an item at offset 500 and a
        // scroll of 450 is drawn at 50. An item that starts above the viewport gets a negative
        // top.
        p.top = static_cast<int>(top + tl.heights().offset_of(p.item) - y);
        tl.record_bounds(p.item, RowBounds{0, static_cast<float>(p.top), static_cast<float>(width),
                                           static_cast<float>(p.height)});
    }
}

void TimelineView::paint_items(QPainter& painter, const QRect& clip) {
    const components::Theme& theme = components::current_theme();
    const QColor base = theme.color(components::Role::Background);
    if (background_source_) {
        background_layer_.paint(painter, viewport()->rect(), clip, background_source_(), base,
                                theme.dark());
    } else {
        painter.fillRect(clip, base);
    }
    // Set anew by each paint. It stays empty when the header is not among the laid out items, and
    // after_paint then counts no header spinner.
    header_spinner_.reset();
    const qint64 spin = spinner_clock_.elapsed();
    for (const Painted& p : painted_) {
        // The header is painted before the clip test. A repaint of some other area would otherwise
        // leave header_spinner_ empty, and after_paint could stop the timer while the spinner is
        // still in view.
        if (p.item == 0) {
            header_spinner_ = paint_history_header(
                painter, QRect(0, p.top, viewport()->width(), p.height), p.header, spin);
        }
        // QRect::bottom() is the last row inside, hence the + 1: for a clip of rows 0 to 99 an
        // item at 100 is skipped and one at 99 is painted.
        if (p.top + p.height <= clip.top() || p.top >= clip.bottom() + 1) {
            continue;
        }
        if (p.trailer) {
            timeline_.trailer->paint(painter, QPoint(0, p.top));
        }
        if (!p.row) {
            continue;
        }
        p.row->paint(painter, QPoint(0, p.top), selection_for(*p.row));
        // Avatars are painted after the row and from here, because the row gives only the
        // rectangle, in its own coordinates, and the pictures come from the window's services.
        if (const std::optional<QRect> avatar = p.row->sender_avatar_rect()) {
            const ChatMessage& m = p.row->message();
            paint_avatar(painter, avatar->translated(0, p.top), services_.avatars(),
                         ConversationKey{m.sender, kPersonConversation},
                         components::avatar_letter(p.row->facts().sender_name));
        }
        if (const std::optional<QRect> avatar = p.row->contact_card_avatar_rect()) {
            const FriendCandidate& person = p.row->contact_card()->person();
            paint_avatar(painter, avatar->translated(0, p.top), services_.avatars(),
                         ConversationKey{person.uid, kPersonConversation},
                         components::avatar_letter(person.name));
        }
    }
}

void TimelineView::paintEvent(QPaintEvent* event) {
    // Layout comes first, since painting, the scroll bar and the follow-up all read its result.
    // The inner block ends the painter before the rest runs.
    lay_out_visible();
    {
        QPainter painter(viewport());
        painter.setClipRect(event->rect());
        paint_items(painter, event->rect());
    }
    sync_scroll_bar();
    after_paint();
    if (timeline_.rows_drawn) {
        // Past the frame and after the visible media's follow-up, whose card pictures go first.
        QTimer::singleShot(0, this, [this] {
            // Tested again because the hook's owner can clear it between the paint and the timer.
            // With `this` as context the call is dropped if the view is destroyed first.
            if (timeline_.rows_drawn) {
                timeline_.rows_drawn();
            }
        });
    }
}

// The same layout and painting into an image, without after_paint: no range follow-up is queued,
// and the spinner timer and the card animations stay as they are.
void TimelineView::render_into(QImage& image) {
    lay_out_visible();
    QPainter painter(&image);
    paint_items(painter, image.rect());
    painter.end();
    sync_scroll_bar();
}

components::TextRange TimelineView::selection_for(const MessageRow& row) const {
    if (selection_id_.isEmpty() || row.text_id() != selection_id_) {
        return {};
    }
    // A drag can run backwards, so the ends are put in order: anchor 9 and cursor 4 give the range
    // 4 to 9.
    return {std::min(selection_anchor_, selection_cursor_),
            std::max(selection_anchor_, selection_cursor_)};
}

void TimelineView::after_paint() {
    ChatTimeline& tl = timeline_.timeline;
    std::vector<QRect> spinners;
    for (const Painted& p : painted_) {
        if (p.row) {
            for (const QRect& r : p.row->spinner_rects()) {
                if (r.translated(0, p.top).intersects(viewport()->rect())) {
                    spinners.push_back(r);
                }
            }
        }
    }
    if (header_spinner_ && header_spinner_->intersects(viewport()->rect())) {
        spinners.push_back(*header_spinner_);
    }
    // The timer runs only while a spinner is there to turn. It is not restarted when active, since
    // a restart at each paint would put off its next tick.
    if (spinners.empty()) {
        spinner_timer_.stop();
    } else if (!spinner_timer_.isActive()) {
        spinner_timer_.start();
    }
    show_animated_cards();
    const std::uint64_t first = tl.first_visible_index();
    const std::uint64_t last = tl.last_visible_index();
    // The wheel direction is taken out as it is read, so one wheel step counts for one paint only.
    const std::optional<bool> wheel = std::exchange(tl.wheel_direction, std::nullopt);
    // A wheel step goes on even with an unchanged range. At the very top the view cannot move, yet
    // a wheel up must still be able to ask for the older page.
    if (first == last_first_ && last == last_last_ && !wheel) {
        return;
    }
    last_first_ = first;
    last_last_ = last;
    // Only the user's own scroll, or a wheel up, counts as nearing the top. A range that changed
    // through a sync or a resize does not ask for older messages.
    if ((user_scrolled_ || wheel == true) && first <= kNearTopItems) {
        follow_up_near_top_ = true;
    }
    user_scrolled_ = false;
    // At most one follow-up waits. Later paints only add to follow_up_near_top_, which stays set
    // until the queued call takes it, so a near-top scroll is not lost.
    if (follow_up_queued_) {
        return;
    }
    follow_up_queued_ = true;
    // Past the frame: the follow-up may render again; it reads the range as it is by then.
    QTimer::singleShot(0, this, [this] {
        follow_up_queued_ = false;
        timeline_.after_timeline_scroll(std::exchange(follow_up_near_top_, false));
    });
}

// Finds the cards with a picture that may animate and are in the viewport, in the message itself
// and in its quote. Their rectangles serve the frame hook and their content ids tell the player
// what to play.
void TimelineView::show_animated_cards() {
    animated_cards_.clear();
    std::vector<std::uint64_t> shown;
    for (const Painted& p : painted_) {
        if (!p.row) {
            continue;
        }
        for (const AttachmentCardPart* card : {p.row->attachment(), p.row->quote_attachment()}) {
            // A card without a picture, or with a format that cannot animate, is passed over
            // before the search through the elements.
            if (!card || !card->look().picture || !may_animate(card->look().picture->format())) {
                continue;
            }
            // The card part does not carry its place; the row's element with the same id does, in
            // row coordinates.
            for (const RowElement& e : p.row->elements()) {
                if (e.id == card->look().id) {
                    const QRect rect = e.rect.translated(0, p.top);
                    if (rect.intersects(viewport()->rect())) {
                        animated_cards_.push_back(rect);
                        shown.push_back(card->look().picture->content_id());
                    }
                    break;
                }
            }
        }
    }
    // Also called with an empty list, which is how cards that were scrolled away stop playing.
    timeline_.card_animations->show_only(shown);
}

void TimelineView::hideEvent(QHideEvent* event) {
    // A hidden view gets no paints, so after_paint cannot stop the animations; it is done here.
    // The next paint gathers the cards again.
    animated_cards_.clear();
    timeline_.card_animations->show_only({});
    QAbstractScrollArea::hideEvent(event);
}

// Asks for a repaint of the spinners' rectangles only. The angle comes from spinner_clock_ and not
// from a tick count, so late or merged ticks do not slow the turning.
void TimelineView::tick_spinners() {
    if (header_spinner_) {
        viewport()->update(*header_spinner_);
    }
    for (const Painted& p : painted_) {
        if (p.row) {
            for (const QRect& r : p.row->spinner_rects()) {
                viewport()->update(r.translated(0, p.top));
            }
        }
    }
}

void TimelineView::sync_scroll_bar() {
    const ChatTimeline& tl = timeline_.timeline;
    // Setting the range or the value can make Qt call scrollContentsBy. The flag marks those calls
    // as our own; without it a sync after a paint would count as a user scroll and could end
    // following.
    syncing_bar_ = true;
    QScrollBar* bar = verticalScrollBar();
    // The list scrolls in 64 bits and the bar in int, so both the range and the value are capped.
    bar->setRange(0, static_cast<int>(std::min<std::int64_t>(tl.max_scroll_y(), INT32_MAX)));
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setSingleStep(kWheelLinePx);
    bar->setValue(static_cast<int>(std::min<std::int64_t>(tl.scroll_y(), INT32_MAX)));
    syncing_bar_ = false;
}

// Reached when the user moves the bar. The deltas are ignored and the bar's value becomes the
// scroll position; the items are repainted at their new places instead of shifting the viewport's
// pixels.
void TimelineView::scrollContentsBy(int, int) {
    if (syncing_bar_) {
        return;
    }
    const std::int64_t before = timeline_.timeline.scroll_y();
    timeline_.timeline.set_scroll_y(verticalScrollBar()->value());
    user_scrolled(before);
}

// Positive moves towards newer messages. The position before the move is kept because the list may
// clamp the step, and only a real move up ends following.
void TimelineView::user_scroll(std::int64_t dy) {
    const std::int64_t before = timeline_.timeline.scroll_y();
    timeline_.timeline.scroll_by(dy);
    user_scrolled(before);
}

void TimelineView::user_scrolled(std::int64_t scroll_y_before) {
    // A scroll up ends following at once, not only with the follow-up after the paint (which
    // also tells whether the view reached the end): a render in between would pull the view
    // back to the newest message.
    if (timeline_.timeline.scroll_y() < scroll_y_before) {
        timeline_.follow_newest = false;
    }
    // Set for both directions and read by after_paint, where it lets a changed range near the top
    // ask for the older page.
    user_scrolled_ = true;
    viewport()->update();
}

void TimelineView::resizeEvent(QResizeEvent* event) {
    // The viewport must have its new size before the list is told about it.
    QAbstractScrollArea::resizeEvent(event);
    timeline_.timeline.set_viewport(viewport()->width(), viewport()->height());
    // The rows' places follow the new size at once: a banner shown above moves them, and a click
    // that comes before the next paint must fall on the rows as that paint draws them.
    if (isVisible()) {
        lay_out_visible();
    }
}

void TimelineView::wheelEvent(QWheelEvent* event) {
    // A bot table wider than its window pans sideways; otherwise the timeline scrolls.
    const QString table_id = element_at(event->position().toPoint());
    if (BubblePan* pan = table_id.startsWith(QStringLiteral("bot-table-"))
                             ? timeline_.bot_table_pans->find(table_id)
                             : nullptr) {
        // Both delta kinds are handed over together with the lines per step, and table_wheel_delta
        // makes one pan distance of them.
        const TableVec d = table_wheel_delta({static_cast<float>(event->pixelDelta().x()),
                                              static_cast<float>(event->pixelDelta().y())},
                                             {static_cast<float>(event->angleDelta().x()),
                                              static_cast<float>(event->angleDelta().y())},
                                             QApplication::wheelScrollLines());
        const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
        // With Shift and no sideways movement the vertical delta pans the table. When the pan
        // reports false the event goes on below and scrolls the timeline.
        if (pan->scroll(d.x == 0 && shift ? d.y : d.x)) {
            viewport()->update();
            event->accept();
            return;
        }
    }
    // Pixel deltas, as touchpads send them, are used as they are. Otherwise 120 angle units are
    // one wheel step: with 3 lines per step, 120 gives 3 * kWheelLinePx. Multiplying before
    // dividing keeps parts of a step.
    int dy = event->pixelDelta().y();
    if (dy == 0) {
        dy = event->angleDelta().y() * QApplication::wheelScrollLines() * kWheelLinePx / 120;
    }
    if (dy == 0) {
        return;
    }
    // A positive delta is a wheel up, towards older messages, while scroll positions grow
    // downwards; hence the changed sign in the next call.
    timeline_.timeline.wheel_direction = dy > 0;
    user_scroll(-dy);
    event->accept();
}

void TimelineView::keyPressEvent(QKeyEvent* event) {
    const int page = std::max(1, viewport()->height());
    // Copy is consumed even without a selection, and the clipboard then keeps its content.
    if (event->matches(QKeySequence::Copy)) {
        if (!selected_text().isEmpty()) {
            QApplication::clipboard()->setText(selected_text());
        }
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
            user_scroll(-kWheelLinePx);
            return;
        case Qt::Key_Down:
            user_scroll(kWheelLinePx);
            return;
        case Qt::Key_PageUp:
            user_scroll(-page);
            return;
        case Qt::Key_PageDown:
            user_scroll(page);
            return;
        case Qt::Key_Home: {
            // Home and End set the position directly and then report it like any scroll. Home ends
            // following at once if the view moved up; End leaves the flag to the follow-up, which
            // sets it when the newest message is in view.
            const std::int64_t before = timeline_.timeline.scroll_y();
            timeline_.timeline.set_scroll_top({0, 0});
            user_scrolled(before);
            return;
        }
        case Qt::Key_End: {
            const std::int64_t before = timeline_.timeline.scroll_y();
            timeline_.timeline.scroll_to_end();
            user_scrolled(before);
            return;
        }
        default:
            QAbstractScrollArea::keyPressEvent(event);
    }
}

const TimelineView::Painted* TimelineView::painted_at(const QPoint& point) const {
    for (const Painted& p : painted_) {
        // The lower edge is exclusive, so a shared edge belongs to one item: for 100 to 140
        // followed by 140 to 200, y = 140 is the second.
        if (point.y() >= p.top && point.y() < p.top + p.height) {
            return &p;
        }
    }
    return nullptr;
}

const std::vector<RowElement>* TimelineView::painted_elements(const Painted& p) const {
    if (p.row) {
        return &p.row->elements();
    }
    // Null for the header and for a trailer item without content, so neither can be hit.
    return p.trailer ? &timeline_.trailer->elements() : nullptr;
}

const RowElement* TimelineView::element_under(const QPoint& point) const {
    const Painted* p = painted_at(point);
    const std::vector<RowElement>* painted = p ? painted_elements(*p) : nullptr;
    if (!painted) {
        return nullptr;
    }
    const QPoint local = point - QPoint(0, p->top);
    const auto& elements = *painted;
    // Searched from the back, so that of overlapping elements the one added last wins, such as a
    // button inside a larger block.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (it->rect.contains(local)) {
            return &*it;
        }
    }
    return nullptr;
}

QString TimelineView::element_at(const QPoint& point) const {
    const RowElement* e = element_under(point);
    return e ? e->id : QString();
}

QString TimelineView::tooltip_at(const QPoint& point) const {
    const RowElement* e = element_under(point);
    return e ? e->tooltip : QString();
}

// In viewport coordinates, and only for items of the last layout. An id that was scrolled out of
// it gives nothing.
std::optional<QRect> TimelineView::element_rect(const QString& id) const {
    for (const Painted& p : painted_) {
        const std::vector<RowElement>* elements = painted_elements(p);
        if (!elements) {
            continue;
        }
        for (const RowElement& e : *elements) {
            if (e.id == id) {
                return e.rect.translated(0, p.top);
            }
        }
    }
    return std::nullopt;
}

QString TimelineView::accessible_name(const QString& id) const {
    if (id.startsWith(QStringLiteral("retry-outbox-message-"))) {
        return QString::fromUtf8(kRetryAccessibleName.data(),
                                 static_cast<qsizetype>(kRetryAccessibleName.size()));
    }
    if (id.startsWith(QStringLiteral("message-delivery-pending-"))) {
        // The pending mark is named by its tooltip, looked up at the centre of its rectangle. If
        // it is not laid out, the question goes on to the trailer like any other id.
        if (const auto rect = element_rect(id)) {
            return tooltip_at(rect->center());
        }
    }
    if (timeline_.trailer != nullptr && timeline_.trailer->present()) {
        return timeline_.trailer->accessible_name(id);
    }
    return {};
}

// `position` counts messages from 0, and the header takes item 0, hence the + 1. The pointer lasts
// until the next layout, and a message outside the last one gives null.
const MessageRow* TimelineView::painted_row(std::size_t position) const {
    for (const Painted& p : painted_) {
        if (p.row && p.item == position + 1) {
            return p.row.get();
        }
    }
    return nullptr;
}

std::vector<const MessageRow*> TimelineView::painted_rows() const {
    std::vector<const MessageRow*> rows;
    for (const Painted& p : painted_) {
        if (p.row) {
            rows.push_back(p.row.get());
        }
    }
    return rows;
}

bool TimelineView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tooltip_at(help->pos());
        if (tip.isEmpty()) {
            // Over an element without a tooltip, one that is still showing from a neighbour is
            // hidden.
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Finds the item, then the element, and goes by the element's id prefix. The first matching branch
// wins. Most branches also need their hook to be set; without it the press goes on to the later
// tests and may end as a press that clears the selection.
void TimelineView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const Painted* p = painted_at(point);
    // The trailer gets presses of all buttons, before the row's own menu and click handling.
    if (p && p->trailer) {
        const QString id = element_at(point);
        if (!id.isEmpty()) {
            timeline_.trailer->press(id, event->button(), event->globalPosition().toPoint());
        }
        return;
    }
    if (!p || !p->row) {
        return;
    }
    const MessageRow& row = *p->row;
    const ChatMessage& m = row.message();
    const QString id = element_at(point);
    if (event->button() == Qt::RightButton) {
        if (menu_hook_ && point.y() < p->top + row.height()) {
            if (std::optional<MessageMenuBinding> binding = row.menu_binding()) {
                // The selected text goes with the menu only when the selection is in this row's
                // own text; a selection in another row is not offered.
                std::optional<QString> selected;
                if (!binding->selection_source.isEmpty() &&
                    selection_id_ == binding->selection_source) {
                    selected = selected_text();
                }
                menu_hook_(*binding, point, selected);
            }
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (id.startsWith(QStringLiteral("group-review-")) && timeline_.join_review_clicked) {
        timeline_.join_review_clicked(m);
        return;
    }
    if (id.startsWith(QStringLiteral("open-bot-table-")) && timeline_.bot_table_clicked) {
        timeline_.bot_table_clicked(m);
        return;
    }
    if (id.startsWith(QStringLiteral("bot-table-"))) {
        if (BubblePan* pan = timeline_.bot_table_pans->find(id)) {
            // Pressing a table starts a pan; whether it was a click is known only at the release.
            // The message is copied because a layout in between destroys this row and the
            // reference to its message.
            pan->begin(static_cast<float>(point.x()));
            table_drag_id_ = id;
            table_drag_message_ = m;
        }
        return;
    }
    if (id.startsWith(QStringLiteral("bot-button-")) && timeline_.bot_button_clicked) {
        // The id alone is not enough: the row must still know the button. Otherwise the press goes
        // on to the tests below.
        if (const BotButton* button = row.bot_button(id)) {
            timeline_.bot_button_clicked(m, *button);
            return;
        }
    }
    if (id.startsWith(QStringLiteral("reaction-count-")) && timeline_.reaction_clicked) {
        if (const std::optional<std::string> emoji = row.reaction_emoji(id)) {
            timeline_.reaction_clicked(m, *emoji);
            return;
        }
    }
    // Only a message that carries an outbox id can be sent again.
    if (id.startsWith(QStringLiteral("retry-outbox-message-")) && m.outbox_id) {
        timeline_.retry_outbox_message(m.conversation, *m.outbox_id);
        services_.request_render();
        return;
    }
    // The card's shown picture lies over the card: a press on either is the card's.
    const QString card = qtext(attachment_base_id(m.seq, m.outbox_id));
    // The card id is shared by several kinds of message, so the special cases come before the
    // general one: saving, then voice, then opening the attachment. A case whose hook is not set
    // falls through to the next.
    if (id == card && m.content_type == 8 && timeline_.file_save_clicked) {
        timeline_.file_save_clicked(m);
        return;
    }
    if (id == card && row.voice_ref() && timeline_.voice_clicked) {
        timeline_.voice_clicked(*row.voice_ref());
        return;
    }
    if ((id == card || id == card + QStringLiteral("-image")) && timeline_.attachment_clicked) {
        timeline_.attachment_clicked(m);
        return;
    }
    // A card or a sender opens the person's card, unless the window holds a text selection.
    if (id.startsWith(QStringLiteral("open-contact-card-")) ||
        id.startsWith(QStringLiteral("card-sender-"))) {
        // The press is consumed even when a selection keeps the card closed, so it does not clear
        // that selection.
        if (row.contact_card() && components::text_selection::is_empty(this) &&
            timeline_.contact_card_clicked) {
            timeline_.contact_card_clicked(row.contact_card()->person());
        }
        return;
    }
    // The button and the name label lead to the same person. The message gives the user id and the
    // row the shown name; the third field stays empty.
    if (row.sender() && !row.sender()->button_id.isEmpty() &&
        (id == row.sender()->button_id || id == row.sender()->name_id)) {
        if (components::text_selection::is_empty(this) && timeline_.sender_clicked) {
            timeline_.sender_clicked(
                FriendCandidate{m.sender, row.sender()->name.toStdString(), {}});
        }
        return;
    }
    if (id.startsWith(QStringLiteral("open-red-packet-")) && timeline_.red_packet_clicked) {
        timeline_.red_packet_clicked(card_red_packet(m), m.conversation, m.seq);
        return;
    }
    if (id.startsWith(QStringLiteral("message-detail-")) && m.detail && timeline_.detail_clicked) {
        timeline_.detail_clicked(*m.detail, m.seq);
        return;
    }
    if (id.startsWith(QStringLiteral("quoted-message-")) || id == QStringLiteral("quoted-sender")) {
        // The quote is worked out again from the conversation's current messages. A sequence of 0
        // has no place to jump to, so the press then does nothing.
        const std::optional<QuoteLine> quote =
            quote_line(m, services_.session_model().conversation_messages(m.conversation));
        if (quote && quote->seq != 0 && timeline_.quote_clicked) {
            timeline_.quote_clicked(m.conversation, quote->seq);
        }
        return;
    }
    // A press on a mention starts no selection.
    mention_pressed_ = row.mention_at(point - QPoint(0, p->top)).has_value();
    if (mention_pressed_) {
        return;
    }
    if (row.selectable() && id == row.text_id()) {
        // Text positions are asked in row coordinates. A point that gives no position starts no
        // selection and goes on to clear an old one.
        if (const auto pos = row.text_position_at(point - QPoint(0, p->top))) {
            // The old selection goes first, as clear_selection also resets the id and both ends
            // that are set next.
            clear_selection();
            selection_id_ = row.text_id();
            // Both ends start on the same position, so a press without a move selects nothing.
            selection_anchor_ = selection_cursor_ = *pos;
            selecting_ = true;
            return;
        }
    }
    // A press that nothing else used drops the selection, both here and in the window-wide
    // selection.
    if (!selection_id_.isEmpty()) {
        components::text_selection::release(this);
        clear_selection();
    }
}

void TimelineView::follow_table_cursor(const QPoint& point) {
    const QString id = element_at(point);
    const BubblePan* pan =
        id.startsWith(QStringLiteral("bot-table-")) ? timeline_.bot_table_pans->find(id) : nullptr;
    if (pan) {
        // An open hand shows that the table can be panned, a pointing hand that it can only be
        // clicked.
        viewport()->setCursor(pan->pannable() ? Qt::OpenHandCursor : Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
    // During a pan or a selection the cursor shape is left alone, whatever the pointer passes
    // over.
    if (table_drag_id_.isEmpty() && !selecting_) {
        follow_table_cursor(event->position().toPoint());
    }
    if (!table_drag_id_.isEmpty()) {
        if (BubblePan* pan = timeline_.bot_table_pans->find(table_drag_id_)) {
            // The state of the left button goes along, so the pan can tell when the button is no
            // longer held.
            if (pan->drag(static_cast<float>(event->position().x()),
                          event->buttons().testFlag(Qt::LeftButton))) {
                viewport()->update();
            }
            if (pan->dragging) {
                return;
            }
        }
        // The pan has ended or its table is gone. Forgetting the id and the message means that a
        // later release is not taken for a click on the table.
        table_drag_id_.clear();
        table_drag_message_.reset();
        return;
    }
    if (!selecting_) {
        return;
    }
    const QPoint point = event->position().toPoint();
    for (const Painted& p : painted_) {
        // A selection stays within the message it began in. Over other rows the point is still
        // measured against that row, and where it gives no position the last one stays.
        if (p.row && p.row->text_id() == selection_id_) {
            if (const auto pos = p.row->text_position_at(point - QPoint(0, p.top))) {
                selection_cursor_ = *pos;
                viewport()->update();
            }
        }
    }
}

// A second click soon after the first comes as a double click, which the scroll area drops: it
// is a click like the first (a pause right after a play, a second card).
void TimelineView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
    if (!table_drag_id_.isEmpty()) {
        // The drag state is emptied before anything else, so each way out below leaves no
        // half-finished drag behind.
        const QString id = std::exchange(table_drag_id_, QString());
        const std::optional<ChatMessage> message = std::exchange(table_drag_message_, std::nullopt);
        BubblePan* pan = timeline_.bot_table_pans->find(id);
        if (!pan) {
            return;
        }
        bool click = false;
        // Only a release over the same table can be a click, and the pan decides whether it was
        // one. Released elsewhere, the pan is cancelled.
        if (element_at(event->position().toPoint()) == id) {
            click = pan->end();
        } else {
            pan->cancel();
        }
        viewport()->update();
        if (click && message && timeline_.bot_table_clicked) {
            timeline_.bot_table_clicked(*message);
        }
        return;
    }
    // The flag is spent by this release; a press on a mention began no selection, so there is none
    // to finish.
    if (std::exchange(mention_pressed_, false)) {
        return;
    }
    if (!selecting_) {
        return;
    }
    selecting_ = false;
    for (const Painted& p : painted_) {
        if (p.row && p.row->text_id() == selection_id_) {
            // The text is copied while the row is laid out, so that it can still be read for a
            // copy after the row has scrolled away. It must be set before selected_text() is
            // called below.
            selected_body_ = p.row->body();
        }
    }
    components::text_selection::set(this, this, selection_id_, selected_text());
}

void TimelineView::select_text(const QString& text_id, int start, int end) {
    selection_id_ = text_id;
    selection_anchor_ = start;
    selection_cursor_ = end;
    for (const Painted& p : painted_) {
        if (p.row && p.row->text_id() == text_id) {
            selected_body_ = p.row->body();
        }
    }
    // Makes the selection known to the window under this view's name, just as a finished drag
    // does, with the text already cut out.
    components::text_selection::set(this, this, selection_id_, selected_text());
    viewport()->update();
}

QString TimelineView::selected_text() const {
    if (selection_id_.isEmpty()) {
        return {};
    }
    const int start = std::min(selection_anchor_, selection_cursor_);
    const int end = std::max(selection_anchor_, selection_cursor_);
    // With the body "hello world", anchor 8 and cursor 3, this takes 5 characters from position 3:
    // "lo wo".
    return selected_body_.mid(start, end - start);
}

// Clears this view's own state only. The window-wide selection is released by the caller where
// that is wanted; a new drag replaces it at its release.
void TimelineView::clear_selection() {
    selection_id_.clear();
    selected_body_.clear();
    selection_anchor_ = selection_cursor_ = 0;
    viewport()->update();
}

}  // namespace mirvok::window
