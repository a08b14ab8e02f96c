#include "mirvok-window/chat/composer_feature.hpp"

#include <QPlainTextEdit>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "mirvok-window/chat/composer_input.hpp"
#include "mirvok-window/chat/mention_menu.hpp"
#include "mirvok-window/window_lists.hpp"

namespace mirvok::window {

using core::WorkerRequest;

namespace {

inline constexpr std::string_view kMentionEveryoneLabel = "@所有人";

// The draft is saved once typing has paused this long.
constexpr std::chrono::milliseconds kDraftSaveDelay{700};

}  // namespace

ComposerFeature::ComposerFeature(WindowServices& services) : services_(services) {
    draft_save_timer_.setSingleShot(true);
    draft_save_timer_.setInterval(kDraftSaveDelay);
    QObject::connect(&draft_save_timer_, &QTimer::timeout, &draft_save_timer_,
                     [this] { save_composer_draft(); });
}

void ComposerFeature::attach_input(ComposerInput& input) {
    message_input_ = &input;
    input_home_ = input.parentWidget();
    input.set_submit_hook([this] { submit_composer(); });
    input.set_change_hook([this] {
        if (!edit_target && !setting_composer_text_) {
            draft_dirty = true;
            schedule_draft_save();
        }
    });
}

bool ComposerFeature::edit_target_present() const {
    if (!edit_target) {
        return false;
    }
    const auto saving = edits_saving.find(edit_target->conversation);
    return saving != edits_saving.end() && saving->second.contains(edit_target->id);
}

void ComposerFeature::release_input(const QWidget& holder) {
    if (message_input_ != nullptr && message_input_->parentWidget() == &holder) {
        message_input_->hide();
        message_input_->setParent(input_home_);
    }
}

core::RequestPtr ComposerFeature::build_send_request(const ConversationKey& conversation,
                                                     std::string text) const {
    const bool group = conversation.kind == kGroupConversation;
    if (group && mention_everyone) {
        return std::make_unique<WorkerRequest::SendMention>(
            reply_quote, conversation, std::string(kMentionEveryoneLabel) + " " + text,
            core::MentionAll{});
    }
    if (group && !mentions.empty()) {
        core::MentionNamedUsers target;
        std::string labels;
        for (const auto& [uid, name] : mentions) {
            target.uids.push_back(uid);
            target.names.push_back(name);
            labels += "@" + name + " ";
        }
        return std::make_unique<WorkerRequest::SendMention>(reply_quote, conversation,
                                                            labels + text, std::move(target));
    }
    if (reply_quote) {
        return std::make_unique<WorkerRequest::SendReply>(conversation, std::move(text),
                                                          *reply_quote);
    }
    return std::make_unique<WorkerRequest::SendText>(conversation, std::move(text));
}

void ComposerFeature::add_mention(const ConversationKey& conversation, const std::string& uid,
                                  const std::string& name) {
    const session::SessionModel& session = services_.session_model();
    if (!session.is_open(conversation) || session.send_pending ||
        std::ranges::find(mentions, uid, &Mention::first) != mentions.end()) {
        return;
    }
    mention_everyone = false;
    mentions.emplace_back(uid, name);
    services_.request_render();
}

void ComposerFeature::choose_mention_everyone(const ConversationKey& conversation) {
    const session::SessionModel& session = services_.session_model();
    if (!session.is_open(conversation) || session.send_pending) {
        return;
    }
    mention_everyone = true;
    mentions.clear();
    services_.request_render();
}

void ComposerFeature::remove_mention(const std::string& uid) {
    remove_entries_with_key(mentions, uid);
    services_.request_render();
}

void ComposerFeature::on(const E::ConversationDraftsUpdated& event) {
    if (const auto found = drafts.find(event.conversation);
        found != drafts.end() && found->second == event.text) {
        drafts.erase(found);
    }
}

}  // namespace mirvok::window
