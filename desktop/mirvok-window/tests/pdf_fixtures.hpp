// PDFs made in memory for the document tests: one page per size in points (no margins), each page
// painted with its number in large figures (black unless told) so a page's picture differs from
// the next.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mirvok::window::test {

inline std::vector<std::uint8_t> make_pdf(const std::vector<QSizeF>& pages,
                                          QColor ink = Qt::black) {
    QByteArray pdf;
    {
        QBuffer out(&pdf);
        out.open(QIODevice::WriteOnly);
        QPdfWriter writer(&out);
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            writer.setPageSize(QPageSize(pages[i], QPageSize::Point));
            if (i == 0) {
                painter.begin(&writer);
            } else {
                writer.newPage();
            }
            QFont font = painter.font();
            font.setPixelSize(
                std::max(1, static_cast<int>(std::min(pages[i].width(), pages[i].height()) / 2)));
            painter.setFont(font);
            painter.setPen(ink);
            painter.drawText(QRectF(QPointF(0, 0), pages[i]), Qt::AlignCenter,
                             QString::number(i + 1));
        }
        painter.end();
    }
    return std::vector<std::uint8_t>(pdf.begin(), pdf.end());
}

}  // namespace mirvok::window::test
