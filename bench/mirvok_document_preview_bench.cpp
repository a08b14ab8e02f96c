// The preview pane's document readers against what bounds them (baselines in the same run,
// offscreen):
// - `build_csv_preview` of a 2 MiB CSV against the same reader on its first 30 lines: reading
//   stops after 30 records, so the size of the rest must not show;
// - the same reader on the 2 MiB file as marked UTF-16 against a bare QString::fromUtf16 of its
//   units (the whole file is decoded, since a bad unit anywhere fails it);
// - `render_pdf_preview` of an A4 page of text against a bare QPdfDocument loading the same bytes
//   and rendering the page at the same size (no white ground, no PNG, no check).
//
// Run: build/default/bin/mirvok-document-preview-bench
// Each "ratio" line is the routine's rate divided by its baseline's (1.0: as fast; 0.5: twice
// the time).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include "ratio_reporter.hpp"

#include "mirvok-window/pdf_preview/pdf_preview.hpp"
#include "mirvok-window/spreadsheet_preview/csv_preview.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Numbered lines of 8 fields, a quoted one with a comma and one in Chinese, up to 2 MiB.
const std::string& csv_text() {
    static const std::string text = [] {
        std::string out;
        for (int i = 0; out.size() < mirvok::window::kMaxCsvPreviewBytes - 200; ++i) {
            out += std::to_string(i) + ",订单编号,\"Smith, John\",42.50,2026-12-19,已发货,北京," +
                   "note " + std::to_string(i * 7) + "\n";
        }
        return out;
    }();
    return text;
}

const Bytes& csv_whole() {
    static const Bytes bytes(csv_text().begin(), csv_text().end());
    return bytes;
}

const Bytes& csv_first_lines() {
    static const Bytes bytes = [] {
        std::size_t end = 0;
        for (int line = 0; line < 30; ++line) {
            end = csv_text().find('\n', end) + 1;
        }
        return Bytes(csv_text().begin(), csv_text().begin() + static_cast<std::ptrdiff_t>(end));
    }();
    return bytes;
}

// The same table as marked UTF-16LE, kept within the reader's limit.
const std::u16string& csv_units() {
    static const std::u16string units = [] {
        QString text = QString::fromStdString(csv_text());
        text.truncate(static_cast<qsizetype>(mirvok::window::kMaxCsvPreviewBytes / 2 - 1));
        return text.toStdU16String();
    }();
    return units;
}

const Bytes& csv_utf16() {
    static const Bytes bytes = [] {
        Bytes out = {0xFF, 0xFE};
        for (const char16_t u : csv_units()) {
            out.push_back(static_cast<std::uint8_t>(u & 0xFF));
            out.push_back(static_cast<std::uint8_t>(u >> 8));
        }
        return out;
    }();
    return bytes;
}

const Bytes& a4_text_pdf() {
    static const Bytes bytes = [] {
        QByteArray pdf;
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        QPdfWriter writer(&out);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPixelSize(11);
        painter.setFont(font);
        for (int line = 0; line < 60; ++line) {
            painter.drawText(40, 40 + line * 12,
                             QStringLiteral("第 %1 行 The quick brown fox jumps over the lazy dog, "
                                            "季度报告与预算摘要。")
                                 .arg(line + 1));
        }
        painter.end();
        return Bytes(pdf.begin(), pdf.end());
    }();
    return bytes;
}

void csv(benchmark::State& state, const Bytes& bytes) {
    for (auto _ : state) {
        auto result = mirvok::window::build_csv_preview(bytes, "table.csv", ',');
        if (!std::holds_alternative<mirvok::window::SheetPreview>(result)) {
            state.SkipWithError("refused");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CsvFirst30Lines(benchmark::State& state) {
    csv(state, csv_first_lines());
}
void BM_CsvWhole2MiB(benchmark::State& state) {
    csv(state, csv_whole());
}
void BM_RawFromUtf16(benchmark::State& state) {
    const std::u16string& units = csv_units();
    for (auto _ : state) {
        QString text = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_CsvUtf16_2MiB(benchmark::State& state) {
    csv(state, csv_utf16());
}

void BM_RawPdfRender(benchmark::State& state) {
    const Bytes& bytes = a4_text_pdf();
    for (auto _ : state) {
        const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<qsizetype>(bytes.size()));
        QBuffer source;
        source.setData(raw);
        source.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&source);
        const QImage page = document.render(0, QSize(1131, 1600));
        if (page.isNull()) {
            state.SkipWithError("no page");
            return;
        }
        benchmark::DoNotOptimize(page.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_PdfPreview(benchmark::State& state) {
    for (auto _ : state) {
        auto result = mirvok::window::render_pdf_preview(a4_text_pdf(), 0);
        const auto* page = std::get_if<mirvok::window::PdfPagePreview>(&result);
        if (page == nullptr) {
            state.SkipWithError("no page");
            return;
        }
        benchmark::DoNotOptimize(page->image.get());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CsvFirst30Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CsvWhole2MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawFromUtf16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CsvUtf16_2MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawPdfRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfPreview)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return mirvok::bench::run_with_ratios(argc, argv,
                                          {{"BM_CsvWhole2MiB", "BM_CsvFirst30Lines"},
                                           {"BM_CsvUtf16_2MiB", "BM_RawFromUtf16"},
                                           {"BM_PdfPreview", "BM_RawPdfRender"}});
}
