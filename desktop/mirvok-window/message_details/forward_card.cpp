/*
 * Builds the widget tree of one carried message from the facts computed for it: a header, then a
 * contact button or text line, then a caption row or an attachment card. A fact that is absent
 * adds no widget. Each widget gets its parent on construction, so Qt deletes the whole tree with
 * the card. A later refresh keeps the tree and only lets the attachment view inside it update
 * itself.
 */
#include "mirvok-window/message_details/forward_card.hpp"

#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/style.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/message_details/details_feature.hpp"
#include "mirvok-window/message_flow/attachment_card.hpp"
#include "mirvok-window/message_flow/attachment_card_view.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

using components::Box;
using components::BoxStyle;
using components::rem;
using components::Role;

namespace {

constexpr int kContactCardIcon = 33;

constexpr BoxStyle kCardBox{
    .gap = rem(0.25),
    .padding = QMargins(0, rem(0.5), 0, rem(0.5)),
    .border_width = 1,
    .border_edges = components::kBottom,
    .border = Role::Border,
};
constexpr BoxStyle kHeaderRow{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .space_between = true,
    .gap = rem(0.5),
};
constexpr BoxStyle kVoiceRow{.direction = Qt::Horizontal, .centre_cross = true};
constexpr components::TextStyle kSenderText{.weight = 600};
constexpr components::TextStyle kTimeText{
    .size_px = 11, .line_px = 15, .color = Role::MutedForeground};

}  // namespace

QWidget* render_forward_card(const ForwardItem& item, std::size_t n,
                             const PreviewedMessage& message, DetailsFeature& details,
                             TimelineFeature& timeline, QWidget* parent) {
    const ForwardCardFacts facts = forward_card_facts(item);
    auto* card = new Box(kCardBox, parent);
    card->setObjectName(QStringLiteral("forward-card-%1").arg(n));

    auto* header = new Box(kHeaderRow, card);
    components::SelectableLabel* sender = components::selectable_text_named_id(
        QStringLiteral("forward-sender"), static_cast<int>(n), qtext(facts.sender), header);
    sender->setFont(components::text_font(kSenderText));
    header->add(sender);
    if (facts.time) {
        auto* time = new components::TextBlock(qtext(*facts.time), kTimeText, header);
        time->setObjectName(QStringLiteral("forward-time-%1").arg(n));
        header->add(time);
    }
    card->add_block(header);

    // forward_card_facts sets the label and the contact together, so the contact holds a value
    // whenever this branch runs.
    if (facts.contact_label) {
        auto* button = new components::Button(components::ButtonLook::Default, card);
        button->setObjectName(QStringLiteral("forward-contact-card-%1").arg(n));
        button->set_icon(components::app_icon_svg(kContactCardIcon), rem(1));
        components::with_button_text(button, qtext(*facts.contact_label));
        // The button is also the context object, so the connection ends with it. The person is
        // copied, but the timeline is held by reference and must outlive the button. Its callback
        // is tested at click time, which lets it be set or cleared after the card is built.
        QObject::connect(button, &components::Button::clicked, button,
                         [&timeline, person = *facts.contact] {
                             if (timeline.contact_card_clicked) {
                                 timeline.contact_card_clicked(person);
                             }
                         });
        card->add(button);
    } else if (facts.text_line) {
        auto* text = components::body_text(qtext(*facts.text_line), card);
        text->setObjectName(QStringLiteral("forward-text-%1").arg(n));
        card->add(text);
    }

    // Voice has to be handled here, because forward_attachment_inputs returns nothing for that
    // kind. A voice clip whose text has no known prefix still gets its row, with empty text.
    if (facts.voice_row) {
        auto* row = new Box(kVoiceRow, card);
        row->setObjectName(QStringLiteral("forward-preview-%1").arg(n));
        row->add(components::muted_text(qtext(facts.caption.value_or(std::string())), row));
        card->add_block(row);
    } else if (std::optional<AttachmentInputs> inputs =
                   forward_attachment_inputs(item, n, message)) {
        MediaFeature& media = details.media();
        // The click handler needs its own copy, taken before the inputs are moved into the view.
        // Both copies can hold a pointer to the item's inline JPEG, which is why the item has to
        // outlive the card.
        const AttachmentInputs opened = *inputs;
        card->add(new AttachmentCardView(
            std::move(*inputs),
            [&media] {
                // The sources are gathered anew on each call, so the view sees the current
                // clearing flag and not the one from when the card was built.
                return AttachmentSources{&media.cache, &media.file_preview,
                                         media.clearing_full_images};
            },
            [&details, opened] { details.open_card(opened); }, timeline.card_pixmaps.get(), card));
    }
    return card;
}

// The search goes through all descendants and does nothing for a card without an attachment view,
// such as a plain text or voice card.
void refresh_forward_card(QWidget& card) {
    for (QWidget* child : card.findChildren<QWidget*>()) {
        if (auto* attachment = dynamic_cast<AttachmentCardView*>(child)) {
            attachment->refresh();
        }
    }
}

}  // namespace mirvok::window
