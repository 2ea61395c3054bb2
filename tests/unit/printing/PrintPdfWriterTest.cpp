#include <gtest/gtest.h>

#include "printing/PrintPdfWriter.h"
#include "printing/PrintedSize.h"
#include "tests/unit/PrintTestSupport.h"

namespace {

using namespace print_test;

// US Letter with the margins of a typical printer description.
TPageSettings LetterPage(int dpi) {
    TPageSettings page;
    page.paperPoints = QSizeF(612, 792);
    page.marginsPoints = QMarginsF(18, 36, 18, 36);
    page.dotsPerInch = QSize(dpi, dpi);
    return page;
}

std::vector<TPrintedImage> WindowAt(const TPageSettings& page, const QImage& image) {
    // Pixels become dots at 96 per inch: 1024 pixels across give 3200 dots at 300 dpi. Only the
    // rectangle scales; the image keeps its own pixels.
    const QSize printed = PrintedSize(image.size(), page.dotsPerInch, 96);
    return {{QRect(QPoint(0, 0), printed), image.convertToFormat(QImage::Format_RGB888)}};
}

class PrintPdfWriterTest : public ::testing::Test {
protected:
    QString Write(const TPageSettings& page, const std::vector<TPrintedImage>& images) {
        const QString path = dir_.filePath("page.pdf");
        // EXPECT, since a fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(WriteFile(path, WritePdfPage(page, images)));
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(PrintPdfWriterTest, StoresTheImageLosslesslyAtItsOwnPixelSize) {
    const QImage image = SyntheticFormImage();
    const QString path = Write(LetterPage(600), WindowAt(LetterPage(600), image));

    const std::string info = PdfInfo(path);
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
    const std::vector<QImage> images = ExtractImages(path);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(DifferentPixels(images[0], image), 0);
    EXPECT_EQ(images[0].pixel(0, 0), qRgb(255, 0, 0));
}

TEST_F(PrintPdfWriterTest, ImageStartsAtThePrintableAreaAndIsCutAtItsEdges) {
    const QImage page = RenderPage(Write(LetterPage(300), WindowAt(LetterPage(300), SyntheticFormImage())));
    // One rendered pixel per point, so the coordinates below are points from the page's top-left.
    ASSERT_EQ(page.size(), QSize(612, 792));
    const QRgb red = qRgb(255, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    EXPECT_EQ(page.pixel(18, 36), red);      // printable area's top-left
    EXPECT_EQ(page.pixel(17, 50), white);    // left margin
    EXPECT_EQ(page.pixel(50, 35), white);    // top margin
    // The printable area ends at 612 - 18 = 594 points, so 593 is its last column.
    EXPECT_NE(page.pixel(593, 500), white);  // the image reaches the right edge...
    EXPECT_EQ(page.pixel(595, 500), white);  // ...and is cut there (768 pt wide)
    // 753 pixels at 96 per inch end 564.72 pt (2353 dots) below the top margin.
    EXPECT_NE(page.pixel(300, 599), white);
    EXPECT_EQ(page.pixel(300, 602), white);
}

TEST_F(PrintPdfWriterTest, DocumentSizeDoesNotGrowWithResolution) {
    const QImage image = SyntheticFormImage();
    const qsizetype at300 = WritePdfPage(LetterPage(300), WindowAt(LetterPage(300), image)).size();
    const qsizetype at1200 = WritePdfPage(LetterPage(1200), WindowAt(LetterPage(1200), image)).size();
    // Equal to the byte, though the image spans 3200 dots in one and 12800 in the other.
    EXPECT_EQ(at300, at1200);
}

// Rows predicted from the row above (and the first row as it is) decode to
// every pixel exactly, in poppler (pdfimages) and in ghostscript (which the
// print service's filters run): noise, so that the differences wrap around in
// every byte, at widths that end a row at every byte of a word, a row with no
// row above, one pixel per row, and the last row's last pixel apart.
struct TShape {
    const char* name;
    int width, height;
};

const TShape kShapes[] = {
    {"OnePixel", 1, 1},  {"OneRow", 7, 1},      {"OneColumn", 1, 9},
    {"ThreeWide", 3, 4}, {"OddWidth", 1023, 5}, {"Window", 1024, 753},
};

QImage NoisyImage(int width, int height) {
    QImage image = BulkyFormImage(width, height);
    quint32 state = 88172645u;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            if (width < 1024 || y % 7 == 0) line[x] = 0xff000000u | (state & 0xffffffu);
        }
    }
    image.setPixel(width - 1, height - 1, qRgb(1, 254, 127));
    return image;
}

// A page exactly as large as the image at 96 dots per inch, without margins:
// rendered at 96 pixels per inch, each pixel of the image is one of the page.
TPageSettings PageOfImageSize(QSize size) {
    TPageSettings page;
    page.paperPoints = QSizeF(size.width() * 0.75, size.height() * 0.75);
    page.dotsPerInch = QSize(96, 96);
    return page;
}

QImage RenderedByGhostscript(const QString& pdf, const QString& png) {
    Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r96 -o " + Quoted(png) + " " + Quoted(pdf));
    return QImage(png);
}

class PredictedRows : public PrintPdfWriterTest, public ::testing::WithParamInterface<TShape> {};

TEST_P(PredictedRows, DecodeToEveryPixelExactly) {
    const QImage image = NoisyImage(GetParam().width, GetParam().height);
    const TPageSettings page = PageOfImageSize(image.size());
    const QString path = Write(page, WindowAt(page, image));

    const std::vector<QImage> images = ExtractImages(path);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(DifferentPixels(images[0], image), 0);
    const QImage rendered = RenderedByGhostscript(path, dir_.filePath("gs.png"));
    ASSERT_EQ(rendered.size(), image.size());
    EXPECT_EQ(DifferentPixels(rendered, image), 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PredictedRows, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<TShape>& info) { return info.param.name; });

TEST_F(PrintPdfWriterTest, PageWithoutImagesIsAnEmptyPage) {
    const QString path = Write(LetterPage(600), {});
    EXPECT_NE(PdfInfo(path).find("Pages:           1"), std::string::npos);
    EXPECT_TRUE(ExtractImages(path).empty());
}

}  // namespace
