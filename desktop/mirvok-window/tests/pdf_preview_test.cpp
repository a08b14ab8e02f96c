// PDF pages as pictures: the rendered size of pages of several shapes, the page count, indexes
// that are no page, a damaged file and a password-protected one (encrypted by qpdf).
#include "mirvok-window/pdf_preview/pdf_preview.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <cmath>
#include <fstream>
#include <limits>

#include "pdf_fixtures.hpp"
#include "testing/temp_dir.hpp"

namespace mirvok::window::test {
namespace {

// Decodes the encoded bytes again, so the tests compare real pixels and a real size. The image
// pointer is followed unchecked, so a caller needs a result that holds one. Bytes that do not
// decode give a null picture of 0 × 0, which fails the size checks.
QImage picture_of(const PdfPagePreview& page) {
    return QImage::fromData(page.image->bytes());
}

// Goes through two files because qpdf works on paths, and reads the locked one back before the
// directory object leaves scope. The checks are EXPECT since a fatal assertion needs a void
// function; when qpdf cannot run, the test is marked failed and the returned vector is empty.
std::vector<std::uint8_t> encrypted(const std::vector<std::uint8_t>& pdf) {
    testing::TempDir dir;
    const std::filesystem::path plain = dir.path() / "plain.pdf";
    const std::filesystem::path locked = dir.path() / "locked.pdf";
    // The stream is a temporary, closed and flushed at the end of this statement, so qpdf finds
    // the whole file.
    std::ofstream(plain, std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
    QProcess qpdf;
    // After --encrypt come the user password, the owner password and the key length in bits,
    // closed by "--". The user password is the one that opening the file asks for.
    qpdf.start(QStringLiteral("qpdf"),
               {QStringLiteral("--encrypt"), QStringLiteral("user-secret"),
                QStringLiteral("owner-secret"), QStringLiteral("256"), QStringLiteral("--"),
                QString::fromStdString(plain.string()), QString::fromStdString(locked.string())});
    // -1 waits without a limit; the exit code means something only once the process has ended.
    EXPECT_TRUE(qpdf.waitForFinished(-1));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardError().toStdString();
    std::ifstream in(locked, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The longer side becomes 1600 pixels and the other follows in proportion: 595 × 1600 / 842 =
// 1130.6, so 1131. For 1 × 14,400 points the short side would be 0.11 and is held at 1.
TEST(PdfPreview, PageSizesByShape) {
    struct Case {
        const char* name;
        QSizeF points;
        QSize pixels;
    };
    const std::vector<Case> cases = {
        {"A4 portrait", {595, 842}, {1131, 1600}}, {"A4 landscape", {842, 595}, {1600, 1131}},
        {"square", {300, 300}, {1600, 1600}},      {"1 : 200", {36, 7200}, {8, 1600}},
        {"1 : 14,400", {1, 14400}, {1, 1600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfPreviewResult result = render_pdf_preview(make_pdf({c.points}), 0);
        // The message after << is evaluated only on failure, so std::get never asks for the text
        // of a result that holds a page.
        ASSERT_TRUE(std::holds_alternative<PdfPagePreview>(result))
            << std::get<std::string>(result);
        const auto& page = std::get<PdfPagePreview>(result);
        EXPECT_EQ(page.page_count, 1U);
        EXPECT_EQ(page.page_index, 0U);
        ASSERT_TRUE(page.image);
        EXPECT_EQ(page.image->format(), ImageFormat::Png);
        EXPECT_EQ(picture_of(page).size(), c.pixels);
    }
}

// Calls the size rule directly, for sides a PDF page could not supply. A NaN side gives 0, unlike
// a tiny one, which gives 1, and leaves the other side at 1600.
TEST(PdfPreview, RenderSizeRoundsClampsAndIgnoresANaNSide) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float width, height;
        PdfRenderSize size;
    };
    const std::vector<Case> cases = {
        {595, 842, {1131, 1600}},
        // 1600 × 3 / 32 = 150 exactly; 1600 × 1 / 64 = 25; 1600 / 3200 = 0.5 rounds up to 1.
        {3, 32, {150, 1600}},
        {1, 3200, {1, 1600}},
        {0.25F, 1, {400, 1600}},
        {nan, 842, {0, 1600}},
        {842, nan, {1600, 0}},
        {nan, nan, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pdf_render_size(c.width, c.height), c.size) << c.width << " x " << c.height;
    }
}

// The first two pages share a size, so only the painted figure tells them apart; the third is
// landscape, so its size shows that the index was followed.
TEST(PdfPreview, PagesOfADocumentDiffer) {
    const std::vector<std::uint8_t> pdf = make_pdf({{595, 842}, {595, 842}, {842, 595}});
    std::vector<QImage> pictures;
    for (std::int32_t index = 0; index < 3; ++index) {
        PdfPreviewResult result = render_pdf_preview(pdf, index);
        ASSERT_TRUE(std::holds_alternative<PdfPagePreview>(result)) << index;
        const auto& page = std::get<PdfPagePreview>(result);
        EXPECT_EQ(page.page_count, 3U);
        EXPECT_EQ(page.page_index, static_cast<std::uint32_t>(index));
        pictures.push_back(picture_of(page));
    }
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_EQ(pictures[2].size(), QSize(1600, 1131));
    // Rendered on white: a corner far from the figure is white, the figure's centre is not.
    const QImage& first = pictures[0];
    EXPECT_EQ(first.pixelColor(2, 2), QColor(Qt::white));
    // The figure is set at 595 / 2 = 297 points, about 564 pixels here, so looking at each fourth
    // pixel of the middle row still meets its strokes.
    int dark = 0;
    for (int x = 0; x < first.width(); x += 4) {
        dark += qGray(first.pixel(x, first.height() / 2)) < 128 ? 1 : 0;
    }
    EXPECT_GT(dark, 0);
}

TEST(PdfPreview, ColourAndGreyPagesKeepTheirColours) {
    struct Case {
        QColor ink;
        bool grey;
    };
    for (const Case& c : {Case{Qt::black, true}, Case{QColor(220, 20, 20), false}}) {
        PdfPreviewResult result = render_pdf_preview(make_pdf({{300, 300}}, c.ink), 0);
        ASSERT_TRUE(std::holds_alternative<PdfPagePreview>(result));
        const QImage picture = picture_of(std::get<PdfPagePreview>(result));
        // Grey means equal channels in all pixels, so coloured fringes on the black figure would
        // fail the first case.
        EXPECT_EQ(picture.isGrayscale(), c.grey) << c.ink.name().toStdString();
        EXPECT_EQ(picture.pixelColor(2, 2), QColor(Qt::white));
        // The darkest pixel of the middle row is the ink's own colour.
        QColor darkest = Qt::white;
        for (int x = 0; x < picture.width(); ++x) {
            const QColor p = picture.pixelColor(x, picture.height() / 2);
            // Edge pixels mixed with white are lighter than the ink, so the minimum lands inside a
            // stroke. For the red ink lightness is (220 + 20) / 2 = 120, against 255 for white.
            if (p.lightness() < darkest.lightness()) {
                darkest = p;
            }
        }
        // Leaves a little room for colour rounding. If no ink were found, darkest would stay white
        // and the red case would differ by 35 + 235 + 235 = 505.
        EXPECT_LT(std::abs(darkest.red() - c.ink.red()) +
                      std::abs(darkest.green() - c.ink.green()) +
                      std::abs(darkest.blue() - c.ink.blue()),
                  30)
            << darkest.name().toStdString();
    }
}

// Each cause has to end in the same text, so the caller needs no case of its own for bad indexes,
// damage or passwords.
TEST(PdfPreview, FailuresByCase) {
    const std::vector<std::uint8_t> one_page = make_pdf({{595, 842}});
    std::vector<std::uint8_t> junk = {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'};
    // Keeps the nine signature bytes and appends 4087 filler bytes, so the start looks like a PDF
    // and nothing after it does.
    junk.resize(4096, 0xA5);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> content;
        std::int32_t index;
    };
    // The locked file is the same page that index 0 would otherwise address, which leaves the
    // password as the reason for its failure.
    const std::vector<Case> cases = {
        {"index 1 of one page", one_page, 1},
        {"index -1", one_page, -1},
        {"signature followed by junk", junk, 0},
        {"signature alone", {'%', 'P', 'D', 'F', '-'}, 0},
        {"password protected", encrypted(one_page), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfPreviewResult result = render_pdf_preview(c.content, c.index);
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result), kPdfUnreadableText);
    }
}

}  // namespace
}  // namespace mirvok::window::test
