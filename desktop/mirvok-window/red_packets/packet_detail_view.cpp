/*
 * Builds the panel's body in two steps. `packet_view_facts` reduces the feature's state, the panel
 * and the session to finished texts and flags; `render_red_packet_view` turns those into either
 * the envelope or the details. The facts are a snapshot and nothing here updates a built widget,
 * so a changed state needs new facts and a new body. Buttons act only by calling back into
 * `PacketDetailFeature`, which must outlive them.
 */
#include "mirvok-window/red_packets/packet_detail_view.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "mirvok-components/burst_spinner.hpp"
#include "mirvok-components/button.hpp"
#include "mirvok-components/display/text.hpp"
#include "mirvok-components/elided_label.hpp"
#include "mirvok-components/spinner.hpp"
#include "mirvok-components/theme.hpp"
#include "mirvok-components/typography.hpp"
#include "mirvok-session/message_list_view.hpp"
#include "mirvok-session/session_model.hpp"
#include "mirvok-window/message_flow/message_rules.hpp"
#include "mirvok-window/qt_text.hpp"

namespace mirvok::window {

using components::Box;
using components::BoxStyle;
using components::Button;
using components::ButtonLook;
using components::rem;
using components::Role;
using components::TextBlock;
using components::TextStyle;

namespace {

// These are ARGB values read through `QColor::fromRgba`, so the leading FF is needed for an opaque
// colour. Red and grey equal the two colours of `red_packet_card_color`; change them together to
// keep card and envelope alike.
constexpr QRgb kEnvelopeRed = 0xFFAB392C;
constexpr QRgb kEnvelopeGrey = 0xFF776465;
constexpr QRgb kAmountLight = 0xFFAB392C;
constexpr QRgb kAmountDark = 0xFFFF9D90;
constexpr QRgb kClaimFill = 0xFFFFDCA0;
constexpr QRgb kClaimHover = 0xFFFFE8BD;
constexpr QRgb kClaimPressed = 0xFFF4CB83;
constexpr QRgb kClaimText = 0xFF773C23;

constexpr TextStyle kSenderLine{.size_px = 13, .line_px = 18, .weight = 400};
constexpr TextStyle kGreeting{.size_px = 13, .line_px = 17, .weight = 600};
constexpr TextStyle kSmallMuted{
    .size_px = 11, .line_px = 15, .weight = 400, .color = Role::MutedForeground};
constexpr TextStyle kSmall{.size_px = 11, .line_px = 15, .weight = 400};
constexpr TextStyle kAmount{.size_px = rem(2), .line_px = rem(2.5), .weight = 600};
constexpr TextStyle kRecordsTitle{.size_px = 14, .line_px = 20, .weight = 600};
constexpr TextStyle kMuted{
    .size_px = 13, .line_px = 18, .weight = 400, .color = Role::MutedForeground};
constexpr TextStyle kRowAmount{.size_px = 13, .line_px = 18, .weight = 600};

constexpr BoxStyle kBody{.gap = rem(0.75)};
constexpr BoxStyle kSummaryCard{
    .centre_cross = true,
    .gap = rem(0.5),
    .padding = QMargins(rem(1), rem(1), rem(1), rem(1)),
    .radius = rem(0.375),
    .border_width = 1,
    .border = Role::Border,
    .fill = Role::SecondaryBackground,
};
constexpr BoxStyle kRecordsCard{
    .gap = rem(0.5),
    .padding = QMargins(rem(0.75), rem(0.75), rem(0.75), rem(0.75)),
    .radius = rem(0.375),
    .border_width = 1,
    .border = Role::Border,
    .fill = Role::SecondaryBackground,
};
constexpr BoxStyle kRecordsHeader{
    .direction = Qt::Horizontal, .centre_cross = true, .space_between = true, .gap = rem(0.5)};
// Only the top edge is drawn, with padding above the content, so each record is set off by a line
// rather than boxed.
constexpr BoxStyle kClaimRow{
    .direction = Qt::Horizontal,
    .centre_cross = true,
    .space_between = true,
    .gap = rem(0.5),
    .padding = QMargins(0, rem(0.5), 0, 0),
    .border_width = 1,
    .border_edges = components::kTop,
    .border = Role::Border,
};
constexpr BoxStyle kClaimColumn{.min_width = 0};
constexpr BoxStyle kBusyRow{.direction = Qt::Horizontal, .centre_cross = true, .gap = rem(0.5)};
constexpr BoxStyle kCentredRow{.direction = Qt::Horizontal, .centre_cross = true};

// The panel must hold a red packet: `std::get` throws `std::bad_variant_access` for any other
// detail, and `packet_view_facts` inherits that precondition.
const MessageDetail::RedPacket& packet_of(const MessageDetailPanel& panel) {
    return std::get<MessageDetail::RedPacket>(panel.detail.value);
}

// Finds the panel's message by sequence number among the conversation's messages; 0 never matches.
// The name is the account's own, else the directory's, else the raw sender id. No match or an
// empty name gives none, and the view then leaves out the sender line.
std::optional<QString> sender_name(const MessageDetailPanel& panel,
                                   const session::SessionModel& session) {
    const session::MessageListView shown = session.conversation_messages(panel.conversation);
    for (std::uint64_t i = 0; i < shown.len(); ++i) {
        const ChatMessage* m = shown.get(i);
        if (m == nullptr || m->seq == 0 || m->seq != panel.message_seq) {
            continue;
        }
        std::string name = m->sender;
        if (m->sender == session.own_user_id) {
            name = session.own_name;
        } else if (const DirectoryEntry* entry =
                       find_person(nullptr, &session.directory_entries, m->sender)) {
            name = entry->name;
        }
        return name.empty() ? std::nullopt : std::optional(qtext(name));
    }
    return std::nullopt;
}

// Text in a fixed colour, whatever the theme.
TextBlock* coloured_text(const QString& text, const TextStyle& style, QRgb colour,
                         QWidget* parent) {
    auto* block = new TextBlock(text, style, parent);
    QPalette palette = block->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    block->setPalette(palette);
    return block;
}

// The object name lets a widget be found in the tree; `id` is read as Latin-1, so it should stay
// ASCII.
TextBlock* named_text(const QString& text, const TextStyle& style, const char* id,
                      QWidget* parent) {
    auto* block = new TextBlock(text, style, parent);
    block->setObjectName(QString::fromLatin1(id));
    return block;
}

// The details' claim button: fully rounded, 1 rem each side, in the packet's own colours.
class ClaimButton final : public QAbstractButton {
  public:
    ClaimButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint when the pointer enters or leaves, which the hover fill in `paintEvent`
        // depends on.
        setAttribute(Qt::WA_Hover);
        setFont(components::text_font(kSenderLine));
    }
    // Measured with the font set in the constructor, the one `paintEvent` draws with. A label 52
    // px wide with `rem(1)` at 16 gives 52 + 32 = 84 px.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 2 * rem(1), rem(2.25)};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pressed is tested first, because the pointer is normally over the button during a press
        // and hover would hide it.
        const QRgb fill = isDown() ? kClaimPressed : underMouse() ? kClaimHover : kClaimFill;
        QPainterPath shape;
        const QRectF r = rect();
        // A radius of half the height makes the ends semicircles: 36 px high gives 18.
        shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.fillPath(shape, QColor::fromRgba(fill));
        painter.setPen(QColor::fromRgba(kClaimText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The details get the self-painted button and the envelope a themed one, yet both share one object
// name and one handler. Whether a click arms or claims is decided in `press_claim`, not here.
QWidget* claim_button(const PacketViewFacts& facts, PacketDetailFeature& packets, QWidget* parent) {
    QAbstractButton* button = nullptr;
    if (facts.details) {
        button = new ClaimButton(facts.claim_label, parent);
    } else {
        button = components::with_button_text(new Button(ButtonLook::Emphasised, parent),
                                              facts.claim_label);
    }
    button->setObjectName(QStringLiteral("claim-red-packet"));
    // The button is the connection's context, so the connection ends with it; `packets` is
    // captured by reference.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [&packets] { packets.press_claim(); });
    return button;
}

// Gives looks, label and name only; the caller connects the click.
Button* low_button(const QString& id, const QString& label, QWidget* parent) {
    auto* button = components::with_button_text(new Button(ButtonLook::Ghost, parent), label);
    button->setObjectName(id);
    return button;
}

void add_envelope(const PacketViewFacts& facts, PacketDetailFeature& packets, Box& body) {
    const BoxStyle card_style{
        .centre_cross = true,
        .gap = rem(0.75),
        .padding = QMargins(rem(1), rem(1), rem(1), rem(1)),
        .radius = rem(0.375),
        .fixed_fill = facts.red ? kEnvelopeRed : kEnvelopeGrey,
    };
    auto* card = new Box(card_style, &body);
    card->setObjectName(QStringLiteral("red-packet-envelope"));
    // Qt hands a widget's palette down to its children, so white set on the card serves the texts
    // on the coloured fill. The text styles used inside name no colour role of their own.
    QPalette white = card->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    card->setPalette(white);
    if (facts.sender_line) {
        card->add(named_text(*facts.sender_line, kSenderLine, "red-packet-sender", card));
    }
    card->add(named_text(facts.greeting, kGreeting, "red-packet-greeting", card));
    // The spinner gets the time of opening rather than of building, so rebuilding the body does
    // not count as a new opening.
    const auto& opened_at = packets.detail.opened_at;
    auto* spinner = opened_at ? new components::BurstSpinner(*opened_at, card)
                              : new components::BurstSpinner(card);
    spinner->setFixedSize(components::kBurstSpinnerSide, components::kBurstSpinnerSide);
    card->add(spinner);
    card->add(named_text(facts.status, kSenderLine, "red-packet-status", card));
    if (facts.expiry_line) {
        card->add(named_text(*facts.expiry_line, kSmall, "red-packet-expiry", card));
    }
    body.add_block(card);
    if (facts.claim_shown) {
        body.add(claim_button(facts, packets, &body));
    }
    // The error and its retry sit below the card. The claim button is absent then, since
    // `can_claim_red_packet` refuses while an error stands.
    if (facts.error) {
        body.add(named_text(*facts.error, components::kBodyText, "red-packet-error", &body));
        Button* retry = low_button(QStringLiteral("retry-red-packet-preview"),
                                   QStringLiteral("刷新红包"), &body);
        QObject::connect(retry, &Button::clicked, retry,
                         [&packets] { packets.load_red_packet_detail(); });
        body.add(retry);
    }
    Button* show =
        low_button(QStringLiteral("show-red-packet-claims"), QStringLiteral("查看领取详情"), &body);
    show->setEnabled(facts.show_claims_enabled);
    QObject::connect(show, &Button::clicked, show, [&packets] { packets.show_claims(); });
    body.add(show);
}

// Stacks the summary, then the busy line or the error and claim button, then the records. Before
// the details are loaded the summary holds just the greeting and the records card is left out.
void add_details(const PacketViewFacts& facts, PacketDetailFeature& packets, Box& body) {
    auto* summary = new Box(kSummaryCard, &body);
    summary->setObjectName(QStringLiteral("red-packet-summary"));
    summary->add(named_text(facts.greeting, kGreeting, "red-packet-greeting", summary));
    if (facts.loaded) {
        summary->add(
            named_text(facts.amount_label, kSmallMuted, "red-packet-amount-label", summary));
        // The theme is read once while building, so the amount keeps this shade until the body is
        // built again.
        const bool dark = components::current_theme().dark();
        TextBlock* amount =
            coloured_text(facts.amount, kAmount, dark ? kAmountDark : kAmountLight, summary);
        amount->setObjectName(QStringLiteral("red-packet-amount"));
        summary->add(amount);
        summary->add(named_text(facts.info_status, kSmallMuted, "red-packet-status", summary));
    }
    body.add_block(summary);
    // A running load or claim takes the place of both the error and the claim button.
    if (facts.busy) {
        auto* busy = new Box(kBusyRow, &body);
        busy->setObjectName(QStringLiteral("red-packet-busy"));
        busy->add(new components::Spinner(rem(1), Role::AccentBackground, busy));
        busy->add(components::body_text(*facts.busy, busy), true);
        body.add_block(busy);
    } else {
        if (facts.error) {
            body.add(named_text(*facts.error, components::kBodyText, "red-packet-error", &body));
        }
        if (facts.claim_shown) {
            auto* row = new Box(kCentredRow, &body);
            // Equal stretches on both sides keep the button in the middle at its own width.
            row->add_stretch();
            row->add(claim_button(facts, packets, row));
            row->add_stretch();
            body.add_block(row);
        }
    }
    if (!facts.loaded) {
        return;
    }
    auto* records = new Box(kRecordsCard, &body);
    records->setObjectName(QStringLiteral("red-packet-claims"));
    auto* header = new Box(kRecordsHeader, records);
    header->add(new TextBlock(QStringLiteral("领取记录"), kRecordsTitle, header));
    header->add(named_text(facts.claimed_count, kSmallMuted, "red-packet-claimed-count", header));
    records->add_block(header);
    if (facts.no_records) {
        records->add(
            named_text(QStringLiteral("暂无领取记录"), kMuted, "red-packet-no-claims", records));
    }
    for (std::size_t n = 0; n < facts.rows.size(); ++n) {
        const ClaimRowFacts& facts_row = facts.rows[n];
        auto* row = new Box(kClaimRow, records);
        row->setObjectName(QStringLiteral("red-packet-claim-%1").arg(n));
        auto* column = new Box(kClaimColumn, row);
        auto* who = new components::ElidedLabel(facts_row.claimer, column);
        who->setObjectName(QStringLiteral("claimer"));
        column->add(who);
        column->add(new TextBlock(facts_row.time, kSmallMuted, column));
        row->add_block(column);
        row->add_stretch();
        auto* amount = new TextBlock(facts_row.amount, kRowAmount, row);
        // A fixed width keeps the amount whole in a narrow row; the claimer's label is the one
        // that elides.
        amount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->add(amount);
        records->add_block(row);
    }
    // A failed page is reported inside the records card, below the rows already loaded, which stay
    // visible.
    if (facts.claims_error) {
        records->add(named_text(*facts.claims_error, components::kBodyText,
                                "red-packet-claims-error", records));
    }
    if (facts.claims_loading) {
        records->add(components::loading_hint(QStringLiteral("正在加载领取记录…"), records));
    }
    if (facts.more_shown) {
        Button* more =
            low_button(QStringLiteral("more-red-packet-claims"), facts.more_label, records);
        // Serves for the next page and for a retry alike: the cursor does not move on failure, so
        // the same call asks for the failed page again.
        QObject::connect(more, &Button::clicked, more,
                         [&packets] { packets.request_red_packet_claims(); });
        records->add(more);
    }
    body.add_block(records);
}

}  // namespace

// The account itself is shown as "我", others by directory name, and unknown receivers by their raw
// id. The amount text is joined to the currency with a space: "3" and "ABC" give "3 ABC".
ClaimRowFacts render_red_packet_claim_row(const core::RedPacketClaim& claim,
                                          const session::SessionModel& session,
                                          const QString& currency) {
    QString claimer = qtext(claim.receiver_id);
    if (claim.receiver_id == session.own_user_id) {
        claimer = QStringLiteral("我");
    } else if (const DirectoryEntry* entry =
                   find_person(nullptr, &session.directory_entries, claim.receiver_id)) {
        claimer = qtext(entry->name);
    }
    return {claimer, qtext(format_message_time(claim.creation_time)),
            qtext(claim.amount) + QLatin1Char(' ') + currency};
}

// Reads the state without changing it. Everything up to the `info` check works for a packet whose
// details are not loaded; the rest describes loaded details.
PacketViewFacts packet_view_facts(const PacketDetailFeature& packets,
                                  const MessageDetailPanel& panel,
                                  const session::SessionModel& session) {
    const RedPacketDetail& d = packets.detail;
    const MessageDetail::RedPacket& packet = packet_of(panel);
    const std::optional<std::string> stored = packets.stored_label();
    const bool claimed = stored == kRedPacketClaimedLabel;
    PacketViewFacts f;
    f.details = d.opened;
    f.title = d.opened ? QStringLiteral("红包详情") : QStringLiteral("红包");
    // The loaded description wins over the message's own remark, and the default greeting fills in
    // when both are empty.
    f.greeting = d.info && !d.info->description.empty() ? qtext(d.info->description)
                 : !packet.remark.empty()               ? qtext(packet.remark)
                                                        : qtext(kRedPacketDefaultGreeting);
    const QString currency = qtext(
        d.info && !d.info->currency_symbol.empty() ? d.info->currency_symbol : packet.currency);
    const std::string label = packets.info_label();

    // The order matters: a request in flight hides every settled status, and a stored "已领取"
    // outranks the label worked out from the details. Without details or a stored claim the packet
    // reads "暂不可领取".
    f.status = d.claiming  ? QStringLiteral("正在领取…")
               : d.loading ? QStringLiteral("正在查询红包…")
               : claimed   ? qtext(kRedPacketClaimedLabel)
               : d.info    ? qtext(label)
                           : QStringLiteral("暂不可领取");
    if (const std::optional<QString> sender = sender_name(panel, session)) {
        f.sender_line = QStringLiteral("由 %1 发送").arg(*sender);
    }
    // Tied to the final status text, so the date is absent while a reload is running.
    if (d.info && f.status == QStringLiteral("已过期") && !d.info->expire_time.empty()) {
        f.expiry_line =
            QStringLiteral("到期时间 ") + qtext(format_message_time(d.info->expire_time));
    }
    // Compares the final status, so the envelope turns grey during a load or a claim even for a
    // packet that can still be claimed.
    f.red = f.status == qtext(kRedPacketClaimableLabel);
    // A packet known as claimed qualifies without details, because `show_claims` loads them on
    // demand.
    f.show_claims_enabled = !d.loading && !d.claiming && (d.info || claimed);

    f.claim_shown = packets.can_claim_red_packet();
    f.claim_label = d.confirm_armed ? QStringLiteral("确认领取到钱包")
                    : d.opened      ? QStringLiteral("领取红包")
                                    : QStringLiteral("打开红包");
    if (d.error) {
        f.error = qtext(*d.error);
    }

    // Also waits for a page of records, during which `load_red_packet_detail` would return without
    // asking.
    f.refresh_enabled = !d.loading && !d.claiming && !d.claims_loading;
    if (d.claiming) {
        f.busy = QStringLiteral("正在领取红包…");
    } else if (d.loading) {
        f.busy = QStringLiteral("正在加载红包…");
    }
    if (!d.info) {
        return f;
    }
    const core::RedPacketInfo& info = *d.info;
    f.loaded = true;
    // A claim remembered from an answer comes before one found in the list. The same choice drives
    // label and amount, so the account's share is never captioned as the packet's total.
    const core::RedPacketClaim* own = d.my_claim ? &*d.my_claim : packets.own_listed_claim();
    f.amount_label = own != nullptr ? QStringLiteral("我的领取金额") : QStringLiteral("红包总金额");
    f.amount =
        qtext(own != nullptr ? own->amount : info.total_amount) + QLatin1Char(' ') + currency;
    f.info_status = claimed ? qtext(kRedPacketClaimedLabel) : qtext(label);
    // The counts are unsigned, so the comparison guards the subtraction: 10 in total with 3
    // remaining gives 7, while 3 in total with 5 remaining gives 0 instead of wrapping to a huge
    // number.
    const std::uint64_t count =
        info.total_count > info.remaining_count ? info.total_count - info.remaining_count : 0;
    f.claimed_count = QStringLiteral("已领取 %1 / %2 个").arg(count).arg(info.total_count);
    const std::optional<std::uint64_t> next = claims_next(info);
    // An empty list with a page still to fetch is not yet "no records"; only a finished empty list
    // is.
    f.no_records = info.claims.empty() && !next;
    for (const core::RedPacketClaim& claim : info.claims) {
        f.rows.push_back(render_red_packet_claim_row(claim, session, currency));
    }
    if (d.claims_error) {
        f.claims_error = qtext(*d.claims_error);
    }
    f.claims_loading = d.claims_loading;
    // `next` is tested for presence, not value, so offset 0 counts and a failed first page can be
    // retried. The other conditions mirror those under which `request_red_packet_claims` refuses.
    f.more_shown = next && !d.claims_loading && !d.loading && !d.claiming && !d.confirm_armed;
    f.more_label =
        d.claims_error ? QStringLiteral("重试加载领取记录") : QStringLiteral("查看更多领取记录");
    return f;
}

// Takes the smallest of 92% of the width, 360, and two thirds of 88% of the height, then drops the
// fraction. A 1000 by 900 window gives min(920, 360, 528) = 360; 301 by 900 gives 276.92, so 276.
int envelope_side(QSize size) {
    return static_cast<int>(
        std::min({0.92 * size.width(), 360.0, 0.88 * size.height() * 2.0 / 3.0}));
}

// The returned body is a child of `parent`, which deletes it under Qt's ownership rules.
Box* render_red_packet_view(const PacketViewFacts& facts, PacketDetailFeature& packets,
                            QWidget* parent) {
    auto* body = new Box(kBody, parent);
    body->setObjectName(QStringLiteral("red-packet-view"));
    if (facts.details) {
        add_details(facts, packets, *body);
    } else {
        add_envelope(facts, packets, *body);
    }
    // Takes up the spare height, so the content stays at the top.
    body->add_stretch();
    return body;
}

}  // namespace mirvok::window
