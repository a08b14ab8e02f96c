/*
 * Turns the text of the search input into paged searches, on the local cache or through the other
 * request, and keeps the last accepted page in `results`. Edits wait for a pause, while Enter, the
 * shortcut and switches of scope or source go to `run_message_search` directly. It allows one
 * running request per source, held in `running_` under the local flag. Answers and failures return
 * as events, empty that slot and are shown only if input, scope and source still agree; otherwise
 * the current term may be searched again. Message changes that arrive meanwhile are applied to
 * running searches and kept hits alike.
 */
#include "mirvok-window/search/message_search.hpp"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <limits>

#include "mirvok-window/busy_texts.hpp"
#include "mirvok/utf8.hpp"

namespace mirvok::window {

namespace {

using core::WorkerRequest;

// Plain Enter (a keypad one too) in the search input.
class SearchEnterWatch final : public QObject {
  public:
    SearchEnterWatch(MessageSearchFeature& search, QObject* parent)
        : QObject(parent), search_(search) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries `KeypadModifier`, so that one is masked out first; with
        // Shift, Ctrl or another modifier the key goes on to the input.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        search_.enter_pressed();
        // Consumes the press, so the line edit itself does not see it.
        return true;
    }

  private:
    MessageSearchFeature& search_;
};

}  // namespace

MessageSearchFeature::MessageSearchFeature(WindowServices& services, ComposerFeature& composer,
                                           WorkspaceFeature& workspace, LocatedFeature& located)
    : services_(services), composer_(composer), workspace_(workspace), located_(located) {
    search_debounce_task.setSingleShot(true);
    // A coarse timer may fire up to 5% early: the pause is at least 350 ms.
    search_debounce_task.setTimerType(Qt::PreciseTimer);
    search_debounce_task.setInterval(kSearchPauseMs);
    QObject::connect(&search_debounce_task, &QTimer::timeout, &input_watch_,
                     [this] { finish_search_debounce(); });
}

MessageSearchFeature::~MessageSearchFeature() = default;

QLineEdit& MessageSearchFeature::input() const {
    return *workspace_.message_search_input();
}

// `input_watch_` is both the context of the connection and the parent of the key filter, so
// neither calls into this object once it is gone. To be called once: a second call would handle
// each edit twice.
void MessageSearchFeature::attach_input() {
    QLineEdit& line = input();
    QObject::connect(&line, &QLineEdit::textChanged, &input_watch_, [this] { input_changed(); });
    line.installEventFilter(new SearchEnterWatch(*this, &input_watch_));
}

// Trimmed, so adding a space at either end leaves the term, and with it the shown page, as it was.
std::string MessageSearchFeature::current_term() const {
    return std::string(utf8::trim(input().text().toStdString()));
}

// No value means all conversations. That is also the result when the search is limited to the open
// conversation but none is open.
std::optional<ConversationKey> MessageSearchFeature::current_scope() const {
    if (search_all_conversations) {
        return std::nullopt;
    }
    return services_.session_model().open_conversation;
}

// `results` may outlive the input it was fetched for; it counts as shown only while scope and term
// match. Typing "ab", "abc" and then "ab" again brings the page for "ab" back at once. The source
// is not compared because switching it clears `results`. The pointer is good only until `results`
// changes.
const MessageSearchResults* MessageSearchFeature::shown_page() const {
    if (!results || results->scope != current_scope() || results->term != current_term()) {
        return nullptr;
    }
    return &*results;
}

// The length limits are those `run_message_search` accepts, so a retry is not offered for a term
// it would turn down.
bool MessageSearchFeature::retry_offered() const {
    const std::string term = current_term();
    const std::size_t length = utf8::count(term);
    return !search_running() && length >= 1 && length <= kSearchTermMax && shown_page() == nullptr;
}

// The scope flag is set first because `shown_page` and `run_message_search` both read it. A page
// that already fits is kept rather than fetched again.
void MessageSearchFeature::update_message_search_term(bool all_conversations) {
    search_all_conversations = all_conversations;
    search_panel_message.reset();
    workspace_.message_search_open = true;
    input().setFocus(Qt::ShortcutFocusReason);
    if (!current_term().empty() && shown_page() == nullptr) {
        run_message_search(1);
    }
    services_.request_render();
}

bool MessageSearchFeature::search_shortcut_allowed() const {
    const OverlaySlots& o = workspace_.overlays;
    const bool located_popup = located_.context && !located_.located_context_shown();
    return !services_.session_model().own_user_id.empty() && !o.clipboard_image_dialog &&
           !o.attachment_preview && !o.message_detail && !o.forward_dialog && !located_popup;
}

bool MessageSearchFeature::search_shortcut() {
    if (!search_shortcut_allowed()) {
        return false;
    }
    const session::SessionModel& session = services_.session_model();
    // With the panel open the shortcut keeps the scope the user chose. Otherwise it covers all
    // conversations when none is open or the contacts view is shown.
    const bool all = workspace_.message_search_open
                         ? search_all_conversations
                         : !session.open_conversation || workspace_.contacts_view_shown();
    update_message_search_term(all);
    return true;
}

// Does nothing while a search of the same source is running, even for a different term. If "foo"
// is running when "foob" is due, this call returns; the answer to "foo" then no longer fits, and
// `rerun_for_stale_answer` searches for "foob".
void MessageSearchFeature::run_message_search(std::uint32_t page) {
    const bool local = search_local_cache;
    if (running_[local]) {
        return;
    }
    std::string term = current_term();
    if (term.empty()) {
        return;
    }
    // This search takes the place of a scheduled one, which would only repeat it.
    search_debounce_task.stop();
    if (utf8::count(term) > kSearchTermMax) {
        search_panel_message = std::string(kSearchTermTooLongText);
        services_.request_render();
        return;
    }
    std::optional<ConversationKey> scope = current_scope();
    search_panel_message.reset();
    core::RequestPtr request;
    if (local) {
        // The request gets copies, because the same term, scope and page go into the slot below,
        // where `take_running` compares the answer with them.
        request = std::make_unique<WorkerRequest::SearchLocalMessages>(term, scope, page);
    } else {
        request = std::make_unique<WorkerRequest::SearchMessages>(term, page, scope);
    }
    // The slot is filled only for an accepted request. For a refused one no answer would come to
    // empty it, and this source could not search again.
    if (services_.submit(std::move(request))) {
        running_[local] = PendingSearch{std::move(term), std::move(scope), page, {}};
    } else {
        search_panel_message = std::string(kSearchQueueBusyText);
    }
    services_.request_render();
}

void MessageSearchFeature::enter_pressed() {
    if (workspace_.message_search_open) {
        run_message_search(1);
    }
}

// Each edit restarts the pause, so a search begins only once typing rests. Stopping comes before
// the test so that an emptied input or a closed panel leaves no timer behind.
void MessageSearchFeature::schedule_message_search() {
    search_debounce_task.stop();
    if (workspace_.message_search_open && !current_term().empty()) {
        search_debounce_task.start();
    }
}

void MessageSearchFeature::finish_search_debounce() {
    search_debounce_task.stop();
    if (workspace_.message_search_open) {
        run_message_search(1);
    }
}

// Returns whether the panel was open. A running request keeps its slot; its answer empties the
// slot and is then dropped, as long as the panel stays closed.
bool MessageSearchFeature::close_message_search() {
    search_debounce_task.stop();
    return std::exchange(workspace_.message_search_open, false);
}

// Clearing the input discards the page, whereas other edits keep it, so that it can show again if
// the old term returns.
void MessageSearchFeature::input_changed() {
    search_panel_message.reset();
    if (current_term().empty()) {
        results.reset();
    }
    schedule_message_search();
    services_.request_render();
}

// A running search of the same source is not cancelled. The call below then returns early, and the
// outdated answer starts the new search when it arrives.
void MessageSearchFeature::reset_message_search() {
    results.reset();
    search_panel_message.reset();
    if (workspace_.message_search_open) {
        run_message_search(1);
    }
    services_.request_render();
}

void MessageSearchFeature::reset_message_search_scope(bool all_conversations) {
    if (search_all_conversations == all_conversations) {
        return;
    }
    search_all_conversations = all_conversations;
    reset_message_search();
}

// The other source has its own slot, so its search can start while one of the former source is
// still running.
void MessageSearchFeature::message_search_local_only() {
    search_local_cache = !search_local_cache;
    reset_message_search();
}

// A running search may answer with the text from before the change, so the change is noted with it
// and applied in `show_answer`. A search without a scope takes changes from any conversation, and
// the latest change to a message wins. An empty `new_text` means there is no text left to match.
void MessageSearchFeature::record_search_edit(const ConversationKey& conversation,
                                              const std::string& message_id,
                                              const std::optional<std::string>& new_text) {
    for (std::optional<PendingSearch>& running : running_) {
        if (running && (!running->scope || *running->scope == conversation)) {
            running->overrides[conversation].insert_or_assign(message_id, new_text);
        }
    }
    if (results) {
        drop_stale_search_hits(results->hits, conversation, message_id, new_text, results->term,
                               search_local_cache);
    }
}

void MessageSearchFeature::record_removed(const ConversationKey& conversation,
                                          const std::vector<std::string>& message_ids) {
    for (const std::string& id : message_ids) {
        record_search_edit(conversation, id, std::nullopt);
    }
}

// Term, scope and page must all match the running request; any other answer leaves the slot alone.
// The slot is emptied here, before the caller can start a new search, which would return at once
// if it were still taken.
std::optional<PendingSearch> MessageSearchFeature::take_running(
    bool local, const std::string& term, const std::optional<ConversationKey>& scope,
    std::uint32_t page) {
    std::optional<PendingSearch>& running = running_[local];
    if (!running || running->term != term || running->scope != scope || running->page != page) {
        return std::nullopt;
    }
    return std::exchange(running, std::nullopt);
}

bool MessageSearchFeature::answer_fits(bool local, const PendingSearch& taken) const {
    return local == search_local_cache && workspace_.message_search_open &&
           taken.scope == current_scope() && taken.term == current_term();
}

// With the pause still running its timer will start the search anyway, so starting one here would
// send a term the user is still typing.
void MessageSearchFeature::rerun_for_stale_answer() {
    if (!search_debounce_task.isActive() && workspace_.message_search_open) {
        run_message_search(1);
    }
}

void MessageSearchFeature::show_answer(PendingSearch taken, std::vector<SearchHit> candidates,
                                       bool has_more) {
    const SearchFilterContext context{services_.session_model(), taken.overrides, taken.term,
                                      search_local_cache};
    // Filtering comes before the moves below, since `context` is built from `taken`, whose term
    // and scope are handed to `results` next.
    std::vector<SearchHit> hits = collect_search_hits(candidates, context);
    results = MessageSearchResults{std::move(taken.term), std::move(taken.scope), taken.page,
                                   has_more, std::move(hits)};
    ++results_revision;
    search_panel_message.reset();
}

void MessageSearchFeature::on(const E::MessageSearchResults& event) {
    auto taken = take_running(false, event.keyword, event.conversation, event.page);
    if (!taken) {
        return;
    }
    if (answer_fits(false, *taken)) {
        show_answer(std::move(*taken), event.hits, event.has_more);
    } else {
        rerun_for_stale_answer();
    }
}

void MessageSearchFeature::on(const E::LocalSearchResults& event) {
    auto taken = take_running(true, event.keyword, event.conversation, event.page);
    if (!taken) {
        return;
    }
    if (answer_fits(true, *taken)) {
        // Local answers carry messages instead of hits, so they are converted with the help of the
        // conversation rows first.
        show_answer(std::move(*taken),
                    hits_from_messages(event.hits, services_.session_model().conversation_rows),
                    event.has_more);
    } else {
        rerun_for_stale_answer();
    }
}

// A failure is matched by its operation scope alone, which is enough because each source has at
// most one search running. Failures of other operations, or with no search running, are passed on
// with `Route::Next`.
Route MessageSearchFeature::on(const E::OperationFailed& event) {
    const bool local = event.scope == core::OperationScope::LocalMessageSearch;
    if ((!local && event.scope != core::OperationScope::MessageSearch) || !running_[local]) {
        return Route::Next;
    }
    const PendingSearch taken = *std::exchange(running_[local], std::nullopt);
    if (answer_fits(local, taken)) {
        search_panel_message = event.message;
    } else {
        rerun_for_stale_answer();
    }
    services_.request_render();
    return Route::Done;
}

void MessageSearchFeature::on(const E::MessageExtrasSynced& event) {
    for (const core::MessageExtraChange& change : event.changes) {
        record_search_edit(event.conversation, change.message_id, change.new_text);
    }
}

void MessageSearchFeature::on(const E::MessageUpdated& event) {
    const ChatMessage& message = event.message;
    // Anything but an unrecalled message of content type 1 is recorded as having no text.
    const bool text_kept = message.content_type == 1 && !message.is_recalled();
    record_search_edit(message.conversation, message.id,
                       text_kept ? std::optional<std::string>(message.text) : std::nullopt);
}

void MessageSearchFeature::on(const E::MessagesDeletedLocally& event) {
    record_removed(event.conversation, event.message_ids);
}

void MessageSearchFeature::on(const E::MessagesDeleted& event) {
    record_removed(event.conversation, event.message_ids);
}

void MessageSearchFeature::on(const E::HistoryCleared& event) {
    const auto& cursors = services_.session_model().clear_cursors;
    // A clear that the session model already covers changes nothing: with 120 recorded, an event
    // through 100 is skipped, while one through 150 goes on to the hits.
    if (const auto recorded = cursors.find(event.conversation);
        recorded != cursors.end() && recorded->second >= event.cleared_through) {
        return;
    }
    if (results) {
        drop_search_hits_up_to_seq(results->hits, event.conversation, event.cleared_through);
    }
}

void MessageSearchFeature::on(const E::GroupLeft& event) {
    if (results) {
        drop_conversation_search_hits(results->hits, event.group);
    }
}

// The index counts within the shown page. It is ignored when that page no longer fits the input,
// when it is out of range, while a message is being edited, or when the click ends a text
// selection.
void MessageSearchFeature::open_hit(std::size_t index, int viewport_width, bool ends_selection) {
    const MessageSearchResults* page = shown_page();
    if (page == nullptr || index >= page->hits.size() || composer_.edit_target_present() ||
        ends_selection) {
        return;
    }
    // `page` points into `results`; the copy stays valid whatever the calls below do to it.
    const SearchHit hit = page->hits[index];
    const session::SessionModel& session = services_.session_model();
    const bool listed = std::any_of(
        session.conversation_rows.begin(), session.conversation_rows.end(),
        [&](const core::ConversationSummary& row) { return row.key == hit.conversation; });
    // A hit can belong to a conversation missing from the list. It gets a row made from the hit,
    // without an activity time, before the conversation is selected.
    if (!listed) {
        services_.bookkeeping().append_conversation_row(core::ConversationSummary{
            .last_activity_at = std::nullopt,
            .key = hit.conversation,
            .title = hit.title,
            .preview = hit.text,
        });
    }
    if (!session.is_open(hit.conversation)) {
        services_.select_conversation(hit.conversation, true, false);
    }
    // In a narrow window the panel closes before the message's context opens.
    if (viewport_width < kSearchNarrowWidth) {
        close_message_search();
    }
    located_.open_message_context(hit.conversation, hit.message_seq, search_local_cache);
    services_.request_render();
}

}  // namespace mirvok::window
