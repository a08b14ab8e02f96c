/*
 * Runs an export as a chain of steps on one shared task: the dialog's answer fixes the path, the
 * pages are gathered in order, and the joined rows go to a background writer. A step that has to
 * wait resumes through `later`, which does nothing once the viewer has let the task go. An unpaged
 * table skips the page loop and writes the preview rows. Success, cancelling and failure all pass
 * through `finish`, where the viewer clears `export_task` and sets the status.
 */
#include "mirvok-window/bot_table/table_export.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "mirvok-window/attachments/file_saving.hpp"
#include "mirvok-window/bot_table/table_workbook.hpp"

namespace mirvok::window {

namespace {

// Only the path's letters are lowered, so `kXlsx` has to stay in lower case. The lengths must
// match too: ".XLSX" passes, ".xls" does not.
bool is_xlsx_extension(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    constexpr std::string_view kXlsx = ".xlsx";
    return std::ranges::equal(extension, kXlsx, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

}  // namespace

std::string export_reading_text(std::uint64_t n, std::uint64_t pages) {
    return fmt::format("正在读取第 {} / {} 页…", n, pages);
}

std::string export_page_failed_text(std::uint64_t n) {
    return fmt::format("无法读取第 {} 页，导出失败", n);
}

std::string export_page_incomplete_text(std::uint64_t n) {
    return fmt::format("第 {} 页数据不完整，导出失败", n);
}

WorkbookPath workbook_path(std::filesystem::path chosen) {
    if (is_xlsx_extension(chosen)) {
        return {std::move(chosen), false};
    }
    // Appended rather than swapped in, so "report.v2" becomes "report.v2.xlsx" and keeps its
    // ".v2".
    chosen += ".xlsx";
    return {std::move(chosen), true};
}

SavePrompt qt_workbook_save_prompt(std::function<QWidget*()> parent) {
    return qt_save_prompt(
        std::move(parent),
        SaveDialogRules{.confirm_overwrite = true, .default_suffix = QStringLiteral("xlsx")});
}

void TableViewer::export_excel(const TableExportPorts& ports) {
    // One export at a time, and none while the viewer waits for a page of its own.
    if (loading || export_task) {
        return;
    }
    auto task = std::make_shared<TableExportTask>(*this, ports);
    status.reset();
    // Stored before it starts: a prompt that answers at once can already end the task, and
    // `finish_export` must find it here to clear it. Stored afterwards, a finished task would
    // block the next export.
    export_task = task;
    task->start();
    if (ports.redraw) {
        ports.redraw();
    }
}

TablePageLoad TableViewer::begin_page_load(std::uint64_t n, std::uint64_t pages,
                                           const PagedTableSource& source,
                                           const TablePageFetch& fetch) {
    // Pages count from 0 in the code and from 1 in the texts.
    status = export_reading_text(n + 1, pages);
    if (const auto cached = page_cache.find(n); cached != page_cache.end()) {
        // Returned as a copy, because the export moves the rows out of what it gets and the cache
        // must keep its own.
        return cached->second;
    }
    std::optional<TablePageReceiver> answer = fetch ? fetch(source, n) : std::nullopt;
    if (!answer) {
        // Stands for a page that could not be requested; `load_page` ends the export on it.
        return std::monostate{};
    }
    return std::move(*answer);
}

void TableViewer::set_export_running() {
    status = std::string(kExportWritingText);
}

// An error leaves its text in the status, true shows the done text, and false, a cancelled dialog,
// clears the status.
void TableViewer::finish_export(TableExportResult result) {
    export_task.reset();
    if (!result) {
        status = std::move(result).error();
    } else if (*result) {
        status = std::string(kExportDoneText);
    } else {
        status.reset();
    }
}

// The source and the preview rows are held as members of the task from here on; page counts and
// expected sizes are still asked of the viewer.
TableExportTask::TableExportTask(TableViewer& viewer, const TableExportPorts& ports)
    : viewer_(viewer), ports_(ports), source_(viewer.paged_source), preview_(viewer.preview_rows) {}

TableExportTask::~TableExportTask() {
    // The writer's closure shares this flag, so it can still read it after the task is gone.
    dropped_->store(true);
}

// A step for later that runs only while this task is still the one the viewer keeps.
template <class Step>
auto TableExportTask::later(Step step) {
    // `weak_from_this` needs a task that a shared pointer already owns, so no step can be made in
    // the constructor. Capturing a strong pointer instead would keep the task alive until the
    // answer came, and dropping `export_task` would no longer end the export.
    return [weak = weak_from_this(), step = std::move(step)](auto&&... args) mutable {
        if (const std::shared_ptr<TableExportTask> self = weak.lock()) {
            step(*self, std::forward<decltype(args)>(args)...);
        }
    };
}

void TableExportTask::start() {
    const std::filesystem::path folder = downloads_folder();
    const std::string suggested = unique_download_path(folder, kWorkbookDefaultName);
    ports_.prompt(folder, suggested, later([](TableExportTask& self, SavePromptAnswer answer) {
                      self.take_answer(std::move(answer));
                  }));
}

void TableExportTask::take_answer(SavePromptAnswer answer) {
    if (std::holds_alternative<SavePromptFailed>(answer)) {
        finish(unexpected(std::string(kExportDialogFailedText)));
        return;
    }
    if (std::holds_alternative<SavePromptCancelled>(answer)) {
        finish(false);
        return;
    }
    path_ = workbook_path(std::move(std::get<std::filesystem::path>(answer)));
    if (!source_) {
        write(preview_);
        return;
    }
    pages_ = viewer_.page_count();
    // The total counts the header rows, and the header is kept once, so this is the size of the
    // joined table.
    collected_.reserve(source_->total_rows);
    load_page(0);
}

void TableExportTask::load_page(std::uint64_t n) {
    if (n == pages_) {
        write(BotTableRows(std::exchange(collected_, {})));
        return;
    }
    TablePageLoad load = viewer_.begin_page_load(n, pages_, *source_, ports_.fetch);
    if (ports_.redraw) {
        ports_.redraw();
    }
    // A cached page goes through the same row check as a fetched one and leads straight on to the
    // next page, without a background task.
    if (auto* cached = std::get_if<TableRows>(&load)) {
        take_page(n, std::move(*cached));
        return;
    }
    auto* receiver = std::get_if<TablePageReceiver>(&load);
    if (receiver == nullptr) {
        finish(unexpected(export_page_failed_text(n + 1)));
        return;
    }
    // `owner` is dereferenced here and in `write`, so it must be set before an export starts.
    run_window_task(
        *ports_.owner,
        [answer = std::move(*receiver)]() mutable { return receive_table_page(answer); },
        later([n](TableExportTask& self, TablePageAnswer page) {
            self.take_page(n, std::move(page));
        }));
}

void TableExportTask::take_page(std::uint64_t n, TablePageAnswer page) {
    if (!page) {
        finish(unexpected(export_page_failed_text(n + 1)));  // the service's own text is dropped
        return;
    }
    // The expected count includes the repeated header, so the check has to come before the header
    // is cut off.
    if (page->size() != viewer_.pages().expected_page_rows(n)) {
        finish(unexpected(export_page_incomplete_text(n + 1)));
        return;
    }
    // Page 0 keeps its header and later pages lose theirs. With 120 rows, one of them a header,
    // the pages bring 51, 51 and 20 rows, of which 51, 50 and 19 are kept, 120 in all.
    const auto skipped = n > 0 ? std::min<std::size_t>(source_->header_rows, page->size()) : 0;
    collected_.insert(collected_.end(), std::make_move_iterator(page->begin() + skipped),
                      std::make_move_iterator(page->end()));
    load_page(n + 1);
}

void TableExportTask::write(BotTableRows rows) {
    viewer_.set_export_running();
    if (ports_.redraw) {
        ports_.redraw();
    }
    // The dialog could only ask about the name it returned. A name that got its suffix here was
    // not confirmed, so the writer is told to keep an existing file.
    const WorkbookTarget target =
        path_.suffix_added ? WorkbookTarget::KeepExisting : WorkbookTarget::Replace;
    // The closure owns the path, the rows and the flag and holds no pointer to the task, so it may
    // outlast both task and viewer.
    run_window_task(
        *ports_.owner,
        [path = path_.path, rows = std::move(rows), target,
         dropped = dropped_]() -> expected<void, std::string> {
            if (dropped->load()) {
                return unexpected(std::string(kExportViewerClosedText));
            }
            return write_table_workbook(path, rows.rows(), target);
        },
        later([](TableExportTask& self, expected<void, std::string> written) {
            self.finish(written ? TableExportResult(true)
                                : TableExportResult(unexpected(std::move(written).error())));
        }));
}

void TableExportTask::finish(TableExportResult result) {
    // The viewer drops this task here; the caller's lock keeps it alive to the end of the step.
    viewer_.finish_export(std::move(result));
    // Drawn after the viewer has cleared the task, so the window shows the final status and no
    // running export.
    if (ports_.redraw) {
        ports_.redraw();
    }
}

}  // namespace mirvok::window
