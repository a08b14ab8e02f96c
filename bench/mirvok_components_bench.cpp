// Painting messages and icons, against bare Qt doing the same drawing (baselines measured in the
// same run, offscreen):
// - a bubble of a 1-, 3- and 20-line text laid out for its row and painted (frame, text),
//   against a bare QTextLayout laying out and drawing the same text at the same width;
// - a cached icon painted by number and colour, against drawPixmap of the pixmap in hand.
//
// Run: build/default/bin/mirvok-components-bench
// Each "ratio" line is the widget's rate divided by its baseline's (1.0: as fast; 0.67: 1.5×
// the time).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <map>

#include "ratio_reporter.hpp"

#include "mirvok-components/appearance.hpp"
#include "mirvok-components/icons.hpp"
#include "mirvok-components/kit.hpp"
#include "mirvok-components/message_bubble.hpp"
#include "mirvok-components/text_lines.hpp"

namespace {

using namespace mirvok::components;

constexpr int kRowWidth = 520;

// The width the bubble gives its text in a row of kRowWidth: 82 %, less padding and border.
int text_width() {
    return static_cast<int>(kRowWidth * kBubbleCap) - 2 * (10 + 1);
}

// A mixed Chinese and Latin text that wraps onto exactly `lines` lines in the bubble.
const QString& text_of(int lines) {
    static std::map<int, QString> texts;
    auto& text = texts[lines];
    if (text.isEmpty()) {
        const QString piece = QStringLiteral("今天下午三点开会，请准时参加 meeting at 3pm. ");
        const QString source = piece.repeated(lines * 4);
        // The longest text that still fits the lines.
        for (int chars = 1; chars <= source.size(); ++chars) {
            const TextLines laid(source.left(chars), font_fallback_list(), 18, text_width(), true);
            if (laid.line_count() > lines) {
                break;
            }
            text = source.left(chars);
        }
    }
    return text;
}

// An opaque page, as in a window: text blends onto opaque pixels in both measurements.
struct Canvas {
    Canvas() { image.fill(current_theme().color(Role::Background)); }
    QImage image{kRowWidth, 600, QImage::Format_ARGB32_Premultiplied};
    QPainter painter{&image};
};

void BM_BareTextLayout(benchmark::State& state) {
    const QString& text = text_of(static_cast<int>(state.range(0)));
    Canvas canvas;
    // The colour the bubble draws another user's text in.
    canvas.painter.setPen(message_bubble_color(false, false).text);
    const QFont font = font_fallback_list();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (auto _ : state) {
        QTextLayout layout(text, font);
        layout.setTextOption(option);
        layout.beginLayout();
        int y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(text_width());
            line.setPosition(QPointF(0, y));
            y += 18;
        }
        layout.endLayout();
        layout.draw(&canvas.painter, QPointF(11, 8));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareTextLayout)->Arg(1)->Arg(3)->Arg(20);

void BM_BubbleLayoutAndPaint(benchmark::State& state) {
    const QString& text = text_of(static_cast<int>(state.range(0)));
    Canvas canvas;
    for (auto _ : state) {
        const MessageBubble bubble(text, false, false);
        const BubbleLayout layout = bubble.layout(kRowWidth);
        bubble.paint(canvas.painter, QPoint(0, 0), layout);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BubbleLayoutAndPaint)->Arg(1)->Arg(3)->Arg(20);

void BM_DrawPixmap(benchmark::State& state) {
    Canvas canvas;
    const QPixmap pixmap = icon_pixmap(app_icon_svg(21), QColor::fromRgb(0x64748B), 20, 1.0);
    for (auto _ : state) {
        canvas.painter.drawPixmap(QPoint(10, 10), pixmap);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawPixmap);

void BM_PaintCachedIcon(benchmark::State& state) {
    Canvas canvas;
    const QColor color = QColor::fromRgb(0x64748B);
    for (auto _ : state) {
        paint_icon(canvas.painter, QRect(10, 10, 20, 20), app_icon_svg(21), color);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintCachedIcon);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    init_component_kit(app);
    apply_appearance(false);
    return mirvok::bench::run_with_ratios(argc, argv,
                                          {{"BM_BubbleLayoutAndPaint/1", "BM_BareTextLayout/1"},
                                           {"BM_BubbleLayoutAndPaint/3", "BM_BareTextLayout/3"},
                                           {"BM_BubbleLayoutAndPaint/20", "BM_BareTextLayout/20"},
                                           {"BM_PaintCachedIcon", "BM_DrawPixmap"}});
}
