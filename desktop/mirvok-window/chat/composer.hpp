// `Composer`: the strip under the open conversation's timeline, synced from the window state.
// Top to bottom: the reply banner, the edit banner, the composer notice, the group's speaking
// refusal, the chosen mentions, the ready attachment with its remove button and the input row (the
// attachment trigger, the mention button of a group, the window's one message input and the send
// button). The attachment menu's panel floats above the trigger while the menu is open for the
// open conversation and the trigger's bounds are recorded; trigger and panel record their bounds
// in window pixels when painted and report their hovers; a mouse press on neither closes the menu.
// A refusal ends the strip: nothing below it is shown, so a refused member can neither type nor
// send. While a send is in flight or the edit saves, the input and the send button are disabled;
// the input gets the focus back afterwards, and it takes the focus when another conversation opens.
//
// The strip keeps no message state: its controls change the composer feature's fields or run its
// submit and ask for a render. It holds the feature's input while it lives and gives it back to
// the feature when it goes; the feature outlives it. Hidden while no conversation is open. UI
// thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mirvok-components/style.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok/chat_message.hpp"

class QLabel;

namespace mirvok::components {
class Button;
class SelectableLabel;
class TextBlock;
}  // namespace mirvok::components

namespace mirvok::window {

class AttachmentsFeature;
class ComposerFeature;
class PacketFormFeature;

// "回复 {} · {}": the quoted sender and the first line of the quoted text.
std::string reply_banner_text(const ReplyQuote& quote);

class Composer final : public components::Box {
  public:
    Composer(ComposerFeature& composer, AttachmentsFeature& attachments,
             PacketFormFeature& red_packets, WindowServices& services, QWidget* parent = nullptr);
    ~Composer() override;

    void sync();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void sync_mentions(bool send_in_flight);
    void sync_focus(bool input_disabled);
    void open_mention_menu();
    void build_attachment_menu();
    void sync_attachments();

    ComposerFeature& composer_;
    AttachmentsFeature& attachments_;
    PacketFormFeature& red_packets_;
    WindowServices& services_;
    components::Box* ready_attachment_;
    QLabel* ready_picture_;
    QWidget* ready_icon_;
    // The content id of the picture shown, so a sync decodes it once.
    std::optional<std::uint64_t> shown_preview_;
    components::TextBlock* ready_name_;
    components::Button* attachment_trigger_;
    components::Box* attachment_panel_;
    components::Button* choose_attachment_;
    components::Button* capture_screenshot_;
    // Installed on the application while the panel shows.
    QObject* pointer_watch_ = nullptr;
    components::Box* reply_banner_;
    components::SelectableLabel* reply_author_;
    components::Box* edit_banner_;
    components::TextBlock* edit_label_;
    components::TextBlock* notice_;
    components::TextBlock* speak_block_;
    components::Box* mentions_;
    components::Button* mention_all_chip_;
    std::vector<components::Button*> chips_;
    std::vector<std::pair<std::string, std::string>> chips_for_;
    components::Box* input_row_;
    components::Button* mention_button_;
    components::Button* send_;
    // The conversation the input last took the focus for, and a focus to give back.
    std::optional<ConversationKey> focused_for_;
    bool refocus_ = false;
};

}  // namespace mirvok::window
