// The table viewer's Excel export ("导出 Excel"). The save dialog opens in the downloads folder
// with the first free variant of "聊天表格.xlsx", asks before it replaces a file and adds
// ".xlsx" to a typed name without a suffix. For a paged table every page is then read in order,
// one at a time (from the viewer's page cache, else request 89 awaited off the UI thread), each
// with exactly its expected row count, and joined with the header once; the workbook is built
// and written on the background executor. Progress and outcome go to the viewer's `status`.
// The task lives in the viewer's `export_task`: dropping it ends the export (a writer not yet
// started never runs; one started finishes its file and its result is dropped). Pages read
// here never enter the cache and leave `page`, `loading` and `load_failed` alone. UI thread
// only, but the writer.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mirvok-window/bot_table/table_viewer.hpp"
#include "mirvok-window/window_tasks.hpp"

namespace mirvok::window {

inline constexpr std::string_view kWorkbookDefaultName = "聊天表格.xlsx";
inline constexpr std::string_view kExportDialogFailedText = "无法打开另存对话框";
inline constexpr std::string_view kExportWritingText = "正在生成 Excel…";
inline constexpr std::string_view kExportDoneText = "Excel 已导出";
inline constexpr std::string_view kExportViewerClosedText = "表格已关闭";

// "正在读取第 n / pages 页…", "无法读取第 n 页，导出失败", "第 n 页数据不完整，导出失败"; n from 1.
std::string export_reading_text(std::uint64_t n, std::uint64_t pages);
std::string export_page_failed_text(std::uint64_t n);
std::string export_page_incomplete_text(std::uint64_t n);

// The path to write for the dialog's answer: kept when its extension is "xlsx" in ASCII
// letters of any case, else with ".xlsx" after the whole name (`suffix_added`).
struct WorkbookPath {
    std::filesystem::path path;
    bool suffix_added = false;
};
WorkbookPath workbook_path(std::filesystem::path chosen);

// The save dialog of the export: Qt's, over `parent()`, confirming a replaced file and adding
// the "xlsx" suffix.
SavePrompt qt_workbook_save_prompt(std::function<QWidget*()> parent);

// What the export needs of its window.
struct TableExportPorts {
    QObject* owner = nullptr;  // the viewer's window, through which background work reports
    SavePrompt prompt;
    TablePageFetch fetch;
    std::function<void()> redraw;
};

class TableExportTask : public std::enable_shared_from_this<TableExportTask> {
  public:
    TableExportTask(TableViewer& viewer, const TableExportPorts& ports);
    ~TableExportTask();
    TableExportTask(const TableExportTask&) = delete;
    TableExportTask& operator=(const TableExportTask&) = delete;

    // Opens the dialog; the rest follows its answer.
    void start();

  private:
    void take_answer(SavePromptAnswer answer);
    void load_page(std::uint64_t n);
    void take_page(std::uint64_t n, TablePageAnswer page);
    void write(BotTableRows rows);
    void finish(TableExportResult result);
    template <class Step>
    auto later(Step step);

    TableViewer& viewer_;  // owns this task through `export_task`
    TableExportPorts ports_;
    std::optional<PagedTableSource> source_;
    BotTableRows preview_;
    WorkbookPath path_;
    TableRows collected_;
    std::uint64_t pages_ = 1;
    // Set when the task goes: a writer not yet started then does nothing.
    std::shared_ptr<std::atomic<bool>> dropped_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace mirvok::window
