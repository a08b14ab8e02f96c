// The message search: its scope (the open conversation or all), its source (the service, 76, or
// the local cache, 77), one running search per source, the page it shows and its message line.
// Typing searches page 1 once the input has been left alone for 350 ms (one single-shot timer,
// restarted by every change); Enter searches at once. An answer (87, 88, or a failure of its
// scope) is taken only for the running search of its source with the same term, scope and page;
// it shows only while the pane is open on that source and scope with that term in the input,
// otherwise page 1 runs once more when no pause is pending. Edits, recalls, deletions, clears and
// left groups reach the shown hits, and the running searches carry them into their answers.
// UI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mirvok-window/chat/composer_feature.hpp"
#include "mirvok-window/chat/workspace_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/located/located_feature.hpp"
#include "mirvok-window/search/search_hits.hpp"
#include "mirvok-window/window_services.hpp"

class QLineEdit;

namespace mirvok::window {

inline constexpr int kSearchPauseMs = 350;
inline constexpr std::size_t kSearchTermMax = 200;
// Narrower than this, opening a hit closes the pane so the conversation shows.
inline constexpr int kSearchNarrowWidth = 540;
inline constexpr std::string_view kSearchTermTooLongText = "搜索词最多支持 200 个字符";

struct PendingSearch {
    std::string term;
    std::optional<ConversationKey> scope;
    std::uint32_t page = 1;
    SearchTextChanges overrides;
};

struct MessageSearchResults {
    std::string term;
    std::optional<ConversationKey> scope;
    std::uint32_t page = 1;
    bool has_more = false;
    std::vector<SearchHit> hits;
};

class MessageSearchFeature {
  public:
    MessageSearchFeature(WindowServices& services, ComposerFeature& composer,
                         WorkspaceFeature& workspace, LocatedFeature& located);
    ~MessageSearchFeature();
    MessageSearchFeature(const MessageSearchFeature&) = delete;
    MessageSearchFeature& operator=(const MessageSearchFeature&) = delete;

    bool search_all_conversations = false;
    bool search_local_cache = false;
    // Term too long, queue busy, or a failure's text.
    std::optional<std::string> search_panel_message;
    std::optional<MessageSearchResults> results;
    // Counts the answers shown: the hit list goes back to its top when it changes.
    std::uint64_t results_revision = 0;
    QTimer search_debounce_task;

    // The workspace's input; its changes and plain Enter drive the search from then on.
    void attach_input();

    // Opens the pane with the scope and searches page 1 unless the shown page is that of the
    // input's term and the scope.
    void update_message_search_term(bool all_conversations);
    // Ctrl+F: opens the pane (the current scope when open; all with no conversation open or on
    // the contacts view; else the open one) while signed in with none of the clipboard-image
    // dialog, the attachment preview, the detail panel and the forward dialog open and no located
    // popup shown; true when it did.
    bool search_shortcut_allowed() const;
    bool search_shortcut();
    // Searches `page` now (nothing while this source has a search running or the term is empty).
    void run_message_search(std::uint32_t page);
    // Plain Enter in the input: page 1 at once while the pane is open.
    void enter_pressed();
    // Restarts the pause after a change of the input.
    void schedule_message_search();
    // The pause ended.
    void finish_search_debounce();
    // True when the pane was open.
    bool close_message_search();
    // The switches: drop the page and the message line and, while the pane is open, search
    // page 1. Choosing the scope already set does nothing.
    void reset_message_search();
    void reset_message_search_scope(bool all_conversations);
    void message_search_local_only();

    // An edit (the new text) or a recall or deletion (none) of one message.
    void record_search_edit(const ConversationKey& conversation, const std::string& message_id,
                            const std::optional<std::string>& new_text);

    // The input's text without white space at either end.
    std::string current_term() const;
    // None for all conversations (also while no conversation is open).
    std::optional<ConversationKey> current_scope() const;
    bool search_running() const { return running_[source()].has_value(); }
    const std::optional<PendingSearch>& running(bool local) const { return running_[local]; }
    // The page to show: that of the current term and scope.
    const MessageSearchResults* shown_page() const;
    // A retry makes sense: nothing running, a term of 1 to 200 characters, not the shown page.
    bool retry_offered() const;

    // A click on hit `index` of the shown page in a window `viewport_width` wide; nothing while
    // an edit is being saved or when the click ended a text selection.
    void open_hit(std::size_t index, int viewport_width, bool ends_selection);

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::MessageSearchResults, K::LocalSearchResults, K::OperationFailed,
                               K::MessageExtrasSynced, K::MessageUpdated, K::MessagesDeletedLocally,
                               K::MessagesDeleted, K::HistoryCleared, K::GroupLeft>;
    void on(const E::MessageSearchResults& event);
    void on(const E::LocalSearchResults& event);
    // A failure of a running search's scope is the search's: it goes no further.
    Route on(const E::OperationFailed& event);
    void on(const E::MessageExtrasSynced& event);
    void on(const E::MessageUpdated& event);
    void on(const E::MessagesDeletedLocally& event);
    void on(const E::MessagesDeleted& event);
    // Only a clear above the one recorded for the conversation.
    void on(const E::HistoryCleared& event);
    void on(const E::GroupLeft& event);

  private:
    std::size_t source() const { return search_local_cache ? 1 : 0; }
    QLineEdit& input() const;
    // Takes the running search of `local` when it asked for this term, scope and page.
    std::optional<PendingSearch> take_running(bool local, const std::string& term,
                                              const std::optional<ConversationKey>& scope,
                                              std::uint32_t page);
    // Whether a taken answer still fits what the pane shows.
    bool answer_fits(bool local, const PendingSearch& taken) const;
    // Page 1 again for a stale answer, once, when no pause is pending.
    void rerun_for_stale_answer();
    void show_answer(PendingSearch taken, std::vector<SearchHit> candidates, bool has_more);
    void input_changed();
    void record_removed(const ConversationKey& conversation,
                        const std::vector<std::string>& message_ids);

    WindowServices& services_;
    ComposerFeature& composer_;
    WorkspaceFeature& workspace_;
    LocatedFeature& located_;
    std::array<std::optional<PendingSearch>, 2> running_;
    QObject input_watch_;
};

}  // namespace mirvok::window
