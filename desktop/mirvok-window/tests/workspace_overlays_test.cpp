// The workspace's overlay stack: which overlays are drawn and in what order, from tables of the
// window's state; stand-in overlays on a host, raised in that order and hidden (not destroyed) by
// the preview, the media player window and the image viewer; a click through a real backdrop
// reaching the control beneath it.
#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <map>
#include <memory>

#include "mirvok-components/layout/popup.hpp"
#include "mirvok-window/workspace_overlays.hpp"
#include "window_fixture.hpp"

namespace mirvok::window::test {
namespace {

using O = WorkspaceOverlay;

// Each row names its conditions and the exact list it expects. Comparing whole vectors checks the
// order as well as the members, and a later entry stands higher on the screen.
TEST(WorkspaceOverlays, DrawnInTheFixedOrderWithTheHidingRules) {
    struct Case {
        const char* name;
        OverlayConditions conditions;
        std::vector<O> drawn;
    };
    // Holds the six overlay conditions but no preview, no separate window and no in-pane form. A
    // row that needs one of those sets it on a copy.
    const OverlayConditions everything{.announcement_editor = true,
                                       .red_packet_sender = true,
                                       .forward_dialog = true,
                                       .located_context = true,
                                       .message_detail = true,
                                       .clipboard_image_dialog = true};
    // Copies `everything` before the change, so no row can leak its flags into the next one.
    auto with = [&](auto change) {
        OverlayConditions c = everything;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"all but the preview",
         everything,
         {O::AnnouncementEditor, O::RedPacketSender, O::ForwardDialog, O::LocatedContext,
          O::MessageDetail, O::ClipboardImageDialog}},
        {"a preview hides the detail and the located form",
         with([](OverlayConditions& c) {
             // Both flags are needed for the preview to be drawn. With `file_preview` alone, as in
             // a later row, no preview is listed, yet the message detail is hidden all the same.
             c.file_preview = true;
             c.preview_drawable = true;
         }),
         {O::AnnouncementEditor, O::RedPacketSender, O::ForwardDialog, O::AttachmentPreview,
          O::ClipboardImageDialog}},
        {"the image viewer hides the preview",
         with([](OverlayConditions& c) {
             c.file_preview = true;
             c.preview_drawable = true;
             // The viewer takes away the preview only. `file_preview` is still set, so the detail
             // and the located form stay hidden too, and four of the six are left.
             c.image_viewer_window = true;
         }),
         {O::AnnouncementEditor, O::RedPacketSender, O::ForwardDialog, O::ClipboardImageDialog}},
        {"a preview with nothing of its own to draw",
         OverlayConditions{.message_detail = true, .file_preview = true},
         {}},
        {"a media player window hides the detail",
         OverlayConditions{.message_detail = true, .media_player_window = true},
         {}},
        {"the in-pane located form is no overlay",
         OverlayConditions{.located_context = true, .located_in_pane = true},
         {}},
        {"the located form alone", OverlayConditions{.located_context = true}, {O::LocatedContext}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(workspace_overlays(c.conditions), c.drawn) << c.name;
    }
}

// Stand-in overlays on one host: a backdrop and a panel each.
struct StandIns {
    // Owns the widgets below as their parent, so the raw pointers in `widgets` and `layers` stay
    // good for as long as this object lives.
    QWidget host;
    std::map<O, std::vector<QWidget*>> widgets;
    std::vector<OverlayLayer> layers;

    StandIns() {
        host.resize(400, 300);
        for (const O overlay :
             {O::AnnouncementEditor, O::RedPacketSender, O::ForwardDialog, O::LocatedContext,
              O::MessageDetail, O::AttachmentPreview, O::ClipboardImageDialog}) {
            // Made before `host.show()`, which shows existing children along with the host. All
            // fourteen widgets are therefore visible until the first `render` hides some.
            auto* backdrop = new QWidget(&host);
            auto* panel = new QWidget(&host);
            widgets[overlay] = {backdrop, panel};
            layers.push_back(OverlayLayer{overlay, {backdrop, panel}});
        }
        // `isVisible()` is false for any child of a hidden parent, so without this `shown` could
        // never answer true.
        host.show();
    }
    // Runs the two halves in turn: the rule turns the conditions into an ordered list, then the
    // stacking applies that list to the layers. Call it after each change of the state, since
    // nothing else carries the change to the widgets.
    void render(const OverlayConditions& conditions) {
        stack_workspace_overlays(workspace_overlays(conditions), layers);
    }
    // Index 1 is the panel and index 0 its backdrop, so this speaks for the panel alone.
    bool shown(O overlay) const { return widgets.at(overlay)[1]->isVisible(); }
    // Whether `upper`'s panel stands above `lower`'s among the host's children.
    bool above(O upper, O lower) const {
        // Qt keeps sibling widgets in stacking order in the parent's child list, and `raise()`
        // moves a widget to its end, so a larger index means nearer the top.
        const QObjectList& children = host.children();
        return children.indexOf(widgets.at(upper)[1]) > children.indexOf(widgets.at(lower)[1]);
    }
};

TEST(WorkspaceOverlays, PreviewCoversTheForwardDialogAndHidesTheDetailUntilItCloses) {
    StandIns s;
    OverlayConditions state{.forward_dialog = true, .message_detail = true};
    s.render(state);
    ASSERT_TRUE(s.shown(O::ForwardDialog) && s.shown(O::MessageDetail));
    // A QPointer turns null when its widget is destroyed. Comparing it later with the raw pointer
    // in `widgets` fails if hiding or restacking had deleted the widget.
    const QPointer<QWidget> dialog = s.widgets[O::ForwardDialog][1];
    const QPointer<QWidget> detail = s.widgets[O::MessageDetail][1];
    EXPECT_FALSE(s.shown(O::AttachmentPreview));

    state.file_preview = true;
    state.preview_drawable = true;
    s.render(state);
    EXPECT_TRUE(s.shown(O::AttachmentPreview));
    EXPECT_TRUE(s.above(O::AttachmentPreview, O::ForwardDialog));
    EXPECT_TRUE(s.shown(O::ForwardDialog));
    EXPECT_FALSE(s.shown(O::MessageDetail)) << "the preview hides the detail panel";

    // `preview_drawable` stays true here, so the checks below also show that it draws nothing
    // without `file_preview`.
    state.file_preview = false;
    s.render(state);
    EXPECT_FALSE(s.shown(O::AttachmentPreview));
    EXPECT_TRUE(s.shown(O::MessageDetail)) << "and it comes back once the preview closes";
    EXPECT_TRUE(s.shown(O::ForwardDialog));
    EXPECT_EQ(s.widgets[O::ForwardDialog][1], dialog.data()) << "the same dialog, not rebuilt";
    EXPECT_EQ(s.widgets[O::MessageDetail][1], detail.data());
    // Coming back must restore the place as well as the visibility: the detail is again over the
    // dialog that stayed open all along.
    EXPECT_TRUE(s.above(O::MessageDetail, O::ForwardDialog));
}

TEST(WorkspaceOverlays, PlayerAndViewerWindowsHideTheirOverlaysWhileOpen) {
    StandIns s;
    OverlayConditions state{.message_detail = true, .media_player_window = true};
    s.render(state);
    EXPECT_FALSE(s.shown(O::MessageDetail));
    state.media_player_window = false;
    s.render(state);
    EXPECT_TRUE(s.shown(O::MessageDetail));

    // Replaces the whole state, so `message_detail` from the first half is off again and only the
    // preview is in question.
    state = OverlayConditions{
        .file_preview = true, .image_viewer_window = true, .preview_drawable = true};
    s.render(state);
    EXPECT_FALSE(s.shown(O::AttachmentPreview));
    state.image_viewer_window = false;
    s.render(state);
    EXPECT_TRUE(s.shown(O::AttachmentPreview));
}

TEST(WorkspaceOverlays, BackdropPassesAClickToWhatLiesBeneath) {
    QWidget host;
    host.resize(500, 400);
    auto* row = new QPushButton(QStringLiteral("another conversation"), &host);
    row->setGeometry(5, 5, 120, 30);
    int clicks = 0;
    // Counts real activations: `clicked` needs both the press and the release to reach the button.
    QObject::connect(row, &QPushButton::clicked, [&] { ++clicks; });
    auto* panel = components::floating_panel(300);
    panel->resize(300, 200);
    components::popup_backdrop(&host, panel);
    host.show();
    // The click below goes to the native window, and `windowHandle()` is null until the host has
    // been shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Aimed at the window instead of the button, so that Qt's own hit testing meets the backdrop
    // first. Sending it to `row` would go round the backdrop and prove nothing. The point is the
    // row's centre, (64, 19) in the host's coordinates.
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, row->geometry().center());
    EXPECT_EQ(clicks, 1) << "the dimmed row under the backdrop took no click";
}

// Real backdrops on a main window stand-in, built in the wrong order by their views.
TEST(WorkspaceOverlays, RestackOrdersTheMainWindowsOverlaysAndHidesUnderAPreview) {
    QWidget host;
    host.resize(800, 600);
    const auto overlay = [&](const char* name) {
        auto* panel = components::floating_panel(300);
        panel->setObjectName(QString::fromLatin1(name));
        // Guards the backdrop with a QPointer, so an overlay destroyed by restacking would show up
        // as null in the checks that follow.
        return QPointer<components::PopupBackdrop>(components::popup_backdrop(&host, panel));
    };
    // Created top one first, the reverse of the order wanted, so creation order alone cannot
    // satisfy the checks. The panels are otherwise made alike; the object name is what tells them
    // apart.
    const auto clipboard = overlay("clipboard-image-dialog");
    const auto detail = overlay("message-detail");
    const auto located = overlay("message-context-popup");
    const auto forward = overlay("forward-dialog");
    host.show();
    const auto index = [&](QWidget* w) { return host.children().indexOf(w); };

    // The conditions are all at their defaults, yet the four overlays stay: here a condition only
    // hides what exists on the host, it is not needed to show it.
    restack_workspace_overlays(host, {});
    // Compares the lower overlay's panel with the next one's backdrop, so that each backdrop
    // covers the whole overlay beneath it and no two pairs interleave.
    EXPECT_LT(index(forward->panel()), index(located));
    EXPECT_LT(index(located->panel()), index(detail));
    EXPECT_LT(index(detail->panel()), index(clipboard)) << "the clipboard dialog on top";
    for (const auto& each : {clipboard, detail, located, forward}) {
        EXPECT_TRUE(each->isVisible() && each->panel()->isVisible());
    }

    // `preview_drawable` is left off: an open preview is enough to hide these two, whether or not
    // it has something to draw.
    restack_workspace_overlays(host, {.file_preview = true});
    EXPECT_FALSE(detail->isVisible() || detail->panel()->isVisible());
    EXPECT_FALSE(located->isVisible() || located->panel()->isVisible());
    EXPECT_TRUE(forward->panel()->isVisible() && clipboard->panel()->isVisible());

    // The same call as the first one brings them back, so visibility follows the conditions of the
    // latest call.
    restack_workspace_overlays(host, {});
    EXPECT_TRUE(detail->panel()->isVisible() && located->panel()->isVisible())
        << "back once the preview closed, never closed themselves";

    // The player is narrower in effect than the preview: it hides the detail and leaves the
    // located form up.
    restack_workspace_overlays(host, {.media_player_window = true});
    EXPECT_FALSE(detail->isVisible() || detail->panel()->isVisible()) << "under the player";
    EXPECT_TRUE(located->panel()->isVisible() && forward->panel()->isVisible());
    restack_workspace_overlays(host, {});
    EXPECT_TRUE(detail->panel()->isVisible()) << "back once the player closed";
}

}  // namespace
}  // namespace mirvok::window::test
