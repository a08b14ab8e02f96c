// The composer's state and drafts: the message being edited and the edits being saved, the reply
// quote and the chosen mentions, the submitted input waiting for its queued report, the composer
// notice, and the drafts and stashes of the conversations the user left. It builds the send
// request of a text from that state and takes the mention menu's choices; a draft the worker
// reports stored as the text held leaves the held drafts. The input widget, the submit and the
// draft save's timer are the frame's.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mirvok-window/conversation_selection.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/window_services.hpp"

namespace mirvok::window {

class ComposerFeature {
  public:
    explicit ComposerFeature(WindowServices& services) : services_(services) {}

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
    using Claims = EventClaims<K::ConversationDraftsUpdated>;
    void on(const E::ConversationDraftsUpdated& event);

  private:
    WindowServices& services_;
};

}  // namespace mirvok::window
