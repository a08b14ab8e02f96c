// The composer: the one message input and what writes it, the message being edited and the edits
// being saved, the reply quote and the chosen mentions, the submitted input waiting for its queued
// report, the composer notice, the delayed draft save, and the drafts and stashes of the
// conversations the user left. It builds the send request of a text from that state and takes the
// mention menu's choices. Before the reducer it applies the drafts the worker reports and clears
// the input once a sent text is queued; an edit's result and the messages' changes end its
// targets from message_changes/. The frame builds the input (its place in the tab order is the
// frame's) and hands it over with `attach_input`.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mirvok-window/conversation_selection.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"

class QPlainTextEdit;

namespace mirvok::window {

class ComposerInput;

class ComposerFeature {
  public:
    explicit ComposerFeature(WindowServices& services);

    std::optional<ChatMessage> edit_target;
    std::optional<std::string> saved_composer_text;
    std::optional<ReplyQuote> reply_quote;
    std::vector<std::pair<std::string, std::string>> mentions;  // (user id, display name)
    bool mention_everyone = false;
    bool draft_dirty = false;
    // The input as it stood when its text was sent; the queued report takes it out of the input.
    std::optional<std::string> submitted_input;
    std::unordered_map<ConversationKey, std::string> drafts;
    std::optional<std::string> composer_notice;
    std::unordered_map<ConversationKey, ComposerStash> composer_stash;
    // Edits whose save the worker accepted and has not answered: message ids by conversation.
    std::unordered_map<ConversationKey, std::unordered_set<std::string>> edits_saving;
    // The pending attachment's send, tried before anything else; true when it used the send
    // up. Set by the attachments feature for as long as it lives.
    std::function<bool()> send_attachment_first;

    // Takes the input: Enter submits, and the user's edits (not `set_composer_text`, not while
    // editing) mark the draft changed and restart its save.
    void attach_input(ComposerInput& input);
    // None until the frame attached it; a child of the frame's view.
    QPlainTextEdit* message_input() const { return message_input_; }
    // A strip that placed the input gives it back as it goes: hidden, in the frame's view again
    // (a child handed to a view already deleting its children would leak). Nothing when
    // `holder` no longer holds it.
    void release_input(const QWidget& holder);

    // The submit (chat/composer_actions.cpp), in this order: the pending attachment's send;
    // nothing while the open group refuses sending; editing, the trimmed text is saved (87,
    // straight to the worker; nothing when it is empty or the edit already saves; a refusal shows
    // the busy text as the composer notice); otherwise, with a conversation open and no send in
    // flight, the trimmed text is sent through `post_command` and the send is in flight once
    // accepted. The input is not cleared here: the queued report (125) clears it.
    void submit_composer();
    // Restarts the one 700 ms draft save; cancelling drops it.
    void schedule_draft_save();
    void cancel_draft_save();
    const QTimer& draft_save_timer() const { return draft_save_timer_; }
    // A sent text of the open conversation was queued: the submitted text leaves the input, what
    // was typed after it stays and is stored as the draft (empty when nothing was), and the reply
    // and mentions are cleared. Attachments and other conversations leave the composer.
    void clear_composer_after_send(const ChatMessage& queued);
    // Takes the submitted input off the front of the input; an input that no longer starts with
    // it is left whole.
    void remove_submitted_input();

    // Leaving and opening conversations (chat/composer_drafts.cpp). The stash keeps the open
    // conversation's composer (an unfinished edit with it) and saves its draft; the restore
    // puts back what the stash kept for `conversation`, or an empty composer.
    void stash_composer_state();
    void restore_composer_state(const ConversationKey& conversation);
    // A removed conversation or a left group: its drafts and stash go, and the composer is
    // emptied when it is open.
    void forget_conversation(const ConversationKey& conversation);
    // Stores the open conversation's changed draft (not while editing); it stays changed when
    // the worker refused it.
    void save_composer_draft();
    // Submits the draft and holds it until the worker reports it stored; true when accepted.
    bool store_conversation_draft(const ConversationKey& conversation, std::string text);
    // Starts editing `message`: refused while a send or this edit's save is in flight. The input
    // as it stood before the first of successive edits is kept to come back at the end.
    void edit_selected_message(const ChatMessage& message);
    // Leaves edit mode; the text from before the edit comes back. `edits_saving` is not
    // touched: a save already sent still completes.
    void cancel_message_edit();
    // Replaces the composer text without counting as the user's edit (no draft save follows).
    void set_composer_text(const std::string& text);

    // A group's mention of everyone (25, "@所有人 " + text), else of the chosen members (25,
    // "@A @B " + text, with names), both with the reply quote; else a reply (24); else text (98).
    // A person chat ignores the mentions.
    core::RequestPtr build_send_request(const ConversationKey& conversation,
                                        std::string text) const;
    // The edit target's save is in flight.
    bool edit_target_present() const;
    // The mention menu's choices, for the conversation it was opened for; nothing once another
    // is open or while a send is in flight. A member already chosen is not added twice.
    void add_mention(const ConversationKey& conversation, const std::string& uid,
                     const std::string& name);
    void choose_mention_everyone(const ConversationKey& conversation);
    void remove_mention(const std::string& uid);

    using E = core::WorkerEvent;
    using K = core::WorkerEventKind;
    using Claims = EventClaims<K::ConversationDraftsUpdated, K::ConversationDraftsSynced,
                               K::PendingDraftsLoaded, K::MessageQueued>;
    // A draft the worker reports stored as the text held leaves the held drafts.
    void on(const E::ConversationDraftsUpdated& event);
    // Drafts the feature does not hold yet (129); the restored ones (131) are also held as
    // saved. Another conversation's non-blank draft goes into its stash unless that holds more;
    // the open one's replaces the input only when nothing of the user's is in the composer.
    void on(const E::ConversationDraftsSynced& event);
    void on(const E::PendingDraftsLoaded& event);
    void on(const E::MessageQueued& event);

  private:
    void apply_drafts(const std::vector<core::ConversationDraft>& list, bool restored);

    WindowServices& services_;
    QPlainTextEdit* message_input_ = nullptr;
    QPointer<QWidget> input_home_;
    QTimer draft_save_timer_;
    bool setting_composer_text_ = false;
};

}  // namespace mirvok::window
