/*
 * Builds the files of a merged forward in memory and the message payload that lists them. The
 * plain formats are made here and the office ones appended after them; the payload then walks that
 * list in order, so a file's place in it decides its timestamp. Names and sizes are read from the
 * files themselves and cannot drift from what is served.
 */
#include "testing/dev_service/dev_documents.hpp"
#include "testing/dev_service/dev_office_documents.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <string>
#include <utility>

namespace mirvok::dev {
namespace {

// A4 pages drawn with shapes only: painting text would need a GUI application for its fonts.
std::string bar_pages_pdf() {
    QByteArray pdf;
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    // At 72 dots an inch one unit is one point, so with no margins the coordinates below are
    // points from the corner of a 595 by 842 page.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (int page = 0; page < kForwardPdfPages; ++page) {
        if (page > 0) {
            writer.newPage();
        }
        // A heading block on every page, then the bars: page index 2 gets three, at y 160, 320 and
        // 480, with widths 120, 240 and 360.
        painter.fillRect(QRectF(40, 40, 515, 60), QColor(27, 42, 74));
        for (int bar = 0; bar <= page; ++bar) {
            painter.fillRect(QRectF(60, 160 + bar * 160, 120 + bar * 120, 100),
                             QColor(40, 110, 200));
        }
    }
    // Ending the painter writes the rest of the PDF into the buffer, so it must come before the
    // bytes are copied.
    painter.end();
    return std::string(pdf.constData(), static_cast<std::size_t>(pdf.size()));
}

std::string utf16le_with_mark(const char* utf8) {
    std::string out = "\xFF\xFE";
    for (const char16_t unit : QString::fromUtf8(utf8).toStdU16String()) {
        // Low byte first, matching the FF FE mark: a tab, U+0009, becomes 09 00. A character
        // outside the basic plane arrives as two surrogate units, each written the same way.
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

const char* file_name_of(const std::string& path) {
    // Points into `path`, which must contain a slash and outlive the result.
    return path.c_str() + path.rfind('/') + 1;
}

}  // namespace

std::vector<DevMediaFile> make_forward_documents() {
    std::vector<DevMediaFile> documents = {
        {kForwardPdf, DevWorld::File{"application/pdf", bar_pages_pdf()}},
        {kForwardCsv, DevWorld::File{"text/csv",
                                     "项目,金额,备注\n\"差旅, 北京\",1200,\"含税\"\n"
                                     "\"设备, 相机\",3500,二手\n办公用品,280,\"纸, 笔\"\n"}},
        {kForwardTsv,
         DevWorld::File{"text/tab-separated-values",
                        utf16le_with_mark("商品\t库存\t仓库\n相机\t4\t上海\n三脚架\t12\t北京\n")}},
        {kForwardText, DevWorld::File{"text/plain", "周六出发前再核对一遍预算。\n"}},
        {kForwardDoc, DevWorld::File{"application/msword", "会议纪要（旧版 Word 格式）\n"}},
    };
    for (DevMediaFile& office : make_forward_office_documents()) {
        documents.push_back(std::move(office));
    }
    return documents;
}

Json document_forward_payload(const std::vector<DevMediaFile>& documents, std::uint32_t sent_at) {
    Json msgs = Json::array();
    std::uint32_t at = sent_at;
    for (const DevMediaFile& document : documents) {
        msgs.push_back(Json{{"message_id", random_hex(8)},
                            {"from_uid", "u-zhao"},
                            {"timestamp", at},
                            {"payload", Json{{"type", 8},
                                             {"url", document.path},
                                             {"name", file_name_of(document.path)},
                                             {"size", document.file.bytes.size()}}}});
        // Eight files put the last one 420 seconds after the first.
        at += 60;
    }
    return Json{{"type", 11},
                {"channel_type", kPersonChannel},
                {"users", Json::array({Json{{"uid", "u-zhao"}, {"name", "赵磊"}}})},
                {"msgs", std::move(msgs)}};
}

}  // namespace mirvok::dev
