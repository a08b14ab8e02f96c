/*
 * Turns a click on a bot table bubble into the single viewer window and carries that window's page
 * requests to the worker. The click handler extracts the table data and queues the opening on
 * `context_`; `open_viewer_now` then builds the window, records it in `slot_` and `view_`, and
 * starts the view. Later `request_bot_table_page` wraps each reply end in a worker request.
 */
#include "mirvok-window/bot_table/table_viewer_feature.hpp"

#include <QMetaObject>

#include "mirvok-components/measure_table_text.hpp"
#include "mirvok-window/bot_table/table_export.hpp"

namespace mirvok::window {

std::optional<TableViewerData> table_viewer_data(const ChatMessage& message) {
    if (!message.detail) {
        return std::nullopt;
    }
    TableViewerData data;
    if (const auto* paged = std::get_if<MessageDetail::PagedBotTable>(&message.detail->value)) {
        data.rows = paged->preview;
        data.paged = PagedTableSource{message.conversation, message.id, message.seq,
                                      paged->total_rows, paged->header_rows};
    } else if (const auto* whole = std::get_if<MessageDetail::BotTable>(&message.detail->value)) {
        data.rows = whole->rows;
    } else {
        return std::nullopt;
    }
    // For a paged table only the preview rows are measured here; columns widen later as real pages
    // arrive.
    data.column_widths = components::measure_table_text(data.rows.rows(), kTableFontPx);
    return data;
}

TableViewerFeature::TableViewerFeature(WindowServices& services, TimelineFeature& timeline)
    : save_prompt(qt_workbook_save_prompt([this] { return table_viewer_window(); })),
      services_(services),
      timeline_(timeline) {
    timeline_.bot_table_clicked = [this](const ChatMessage& m) { open_table_viewer(m); };
}

TableViewerFeature::~TableViewerFeature() {
    // The callback captures `this`, so it is cleared before the members go. `timeline_` is a
    // reference and must outlive this feature.
    timeline_.bot_table_clicked = nullptr;
    close_secondary_window(slot_.take());
}

void TableViewerFeature::open_table_viewer(const ChatMessage& message) {
    if (QWidget* open = slot_.open_window()) {
        bring_viewer_forward(open);
        return;
    }
    std::optional<TableViewerData> data = table_viewer_data(message);
    if (!data) {
        return;
    }
    // The lambda owns the extracted data, so `message` need not survive until the queued call
    // runs.
    QMetaObject::invokeMethod(
        &context_, [this, data = std::move(*data)] { open_viewer_now(data); },
        Qt::QueuedConnection);
}

void TableViewerFeature::open_viewer_now(const TableViewerData& data) {
    // Two clicks before the event loop turns queue two openings; the second finds the first one's
    // window here.
    if (QWidget* open = slot_.open_window()) {
        bring_viewer_forward(open);
        return;
    }
    const WindowSetup setup = full_screen_viewer_setup(services_.dialog_parent());
    TableWindow* view = nullptr;
    expected<OpenedWindow, QString> opened =
        open_secondary_window(setup, creation, [&](QWidget& window) -> QWidget* {
            view = new TableWindow(*this, data, &window);
            return view;
        });
    if (!opened) {
        return;
    }
    QWidget* window = opened->window.data();
    window->setObjectName(QStringLiteral("bot-table-window"));
    on_window_released(window, &context_, [this](const QObject* closed) {
        // A late release of an older viewer leaves its successor's slot alone.
        if (slot_.released_by(closed)) {
            slot_.take();
        }
    });
    // Both handles are set before `start()`, whose `sync()` requests a render: `table_window()`
    // answers null until slot and view name the same window.
    slot_.store(window);
    view_ = view;
    view->start();
}

bool TableViewerFeature::request_bot_table_page(const PagedTableSource& source, std::uint64_t page,
                                                core::BotTablePageReply reply) {
    return services_.submit(std::make_unique<core::WorkerRequest::LoadBotTablePage>(
        source.message_seq, page, std::move(reply), source.conversation, source.message_id));
}

TableWindow* TableViewerFeature::table_window() const {
    return view_ && slot_.open_window() == view_->window() ? static_cast<TableWindow*>(view_.data())
                                                           : nullptr;
}

}  // namespace mirvok::window
