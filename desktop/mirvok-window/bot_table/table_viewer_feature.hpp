// The table viewer's feature: the one viewer window's slot, its opening from a bot table bubble
// and its close. An open viewer is raised and the new table dropped (again in the deferred step:
// the window is never opened inside the asking handler); a refused creation keeps no handle and
// shows nothing. The viewer is the core's modal dialog, full screen on the main window's screen,
// frameless. Its release clears the slot only while the slot names it. Pages are asked for with
// request 89 through `submit` (no status text). UI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>

#include "mirvok-core/vocabulary/request.hpp"
#include "mirvok-window/bot_table/table_window.hpp"
#include "mirvok-window/chat_timeline/timeline_feature.hpp"
#include "mirvok-window/event_routes.hpp"
#include "mirvok-window/secondary_windows.hpp"
#include "mirvok-window/window_services.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {

// The viewer's opening data of a message with a bot table; none for another message.
std::optional<TableViewerData> table_viewer_data(const ChatMessage& message);

class TableViewerFeature {
  public:
    TableViewerFeature(WindowServices& services, TimelineFeature& timeline);
    ~TableViewerFeature();
    TableViewerFeature(const TableViewerFeature&) = delete;
    TableViewerFeature& operator=(const TableViewerFeature&) = delete;

    // A bubble's click: raises an open viewer, or opens one with the message's table after
    // this update.
    void open_table_viewer(const ChatMessage& message);
    // Hands request 89 to the worker; whether it took it.
    bool request_bot_table_page(const PagedTableSource& source, std::uint64_t page,
                                core::BotTablePageReply reply);

    WindowSlot& viewer_slot() { return slot_; }
    QWidget* table_viewer_window() const { return slot_.open_window(); }
    TableWindow* table_window() const;
    QObject& lifetime() { return context_; }
    WindowServices& services() { return services_; }
    // The window creation step (tests refuse it).
    WindowCreation creation = create_secondary_window;
    // The export's save dialog, over the viewer (tests answer it themselves).
    SavePrompt save_prompt;

    using Claims = EventClaims<>;

  private:
    void open_viewer_now(const TableViewerData& data);

    WindowServices& services_;
    TimelineFeature& timeline_;
    WindowSlot slot_;
    QPointer<QWidget> view_;
    // Deferred steps and release observers die with the feature.
    QObject context_;
};

}  // namespace mirvok::window
