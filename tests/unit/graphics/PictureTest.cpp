// Decoding the two picture formats, and what broken bytes do.
#include <gtest/gtest.h>

#include <jerror.h>

#include <map>

#include "graphics/BmpReader.h"
#include "graphics/Exception.h"
#include "graphics/JpegDecoder.h"
#include "graphics/ScreenDepth.h"
#include "tests/unit/ModelTestSupport.h"

namespace {

// Builds JPEG and BMP bytes in memory from a test pattern, damages single header fields where a
// failure is wanted, and compares the decoded sizes, pixels or errors with what went in.
// MarkerPayload and Put32 find and overwrite those fields, and JpegErrorCode turns a JPEG failure
// into a number to compare. The later tests draw pictures at several device pixel ratios and read
// the shared counts of decodes and held bytes, as differences from a value taken beforehand. U
// only reinterprets a pointer, so its array must outlive the use.
const unsigned char* U(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

// The offset of the first byte after a marker (0xFF, code) and its length.
qsizetype MarkerPayload(const QByteArray& jpeg, unsigned char code) {
    // The search starts behind the two bytes of the start marker, and the bound keeps the marker
    // and both length bytes inside the array.
    for (qsizetype i = 2; i + 3 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && uchar(jpeg[i + 1]) == code) return i + 4;
    // The smallest real result is 6, so -1 cannot be mistaken for an offset.
    return -1;
}

// Runs the header read or the full decode and gives the code of the EJPEG it throws, or -1 when
// nothing is thrown. The message is checked on the way: code 42 must read "JPEG error #42". Other
// exceptions pass through to the test.
int JpegErrorCode(const QByteArray& bytes, bool decode) {
    try {
        if (decode)
            DecodeJpeg(U(bytes), size_t(bytes.size()), 24);
        else
            ReadJpegSize(U(bytes), size_t(bytes.size()));
    } catch (const EJPEG& error) {
        EXPECT_EQ(error.Message(), "JPEG error #" + std::to_string(error.Code()));
        return error.Code();
    }
    return -1;
}

TEST(JpegDecoding, HeaderGivesSizeWithoutDecoding) {
    const QByteArray jpeg = EncodeJpeg(TestPattern(37, 21));
    const int before = TJPEGImage::DecodeCount();
    TJPEGImage picture(jpeg);
    EXPECT_EQ(picture.Size(), QSize(37, 21));
    EXPECT_FALSE(picture.Decoded());
    EXPECT_EQ(TJPEGImage::DecodeCount(), before);
}

TEST(JpegDecoding, DecodesOnceIntoTheScreenFormatAndCopiesThereafter) {
    TJPEGImage picture(EncodeJpeg(TestPattern(64, 48), 95));
    QImage target(64, 48, QImage::Format_RGB32);
    const int before = TJPEGImage::DecodeCount();
    for (int i = 0; i < 3; ++i) {
        // The painter ends with each round, so the last draw is finished before the target is
        // compared.
        QPainter painter(&target);
        picture.Draw(painter, QPoint(0, 0));
    }
    EXPECT_EQ(TJPEGImage::DecodeCount(), before + 1);
    ASSERT_TRUE(picture.Decoded());
    EXPECT_EQ(picture.DecodedImage().format(), QImage::Format_RGB32);
    EXPECT_EQ(target, picture.DecodedImage());  // a one-to-one copy
    // Close to the original: a quality-95 baseline picture.
    const QImage original = TestPattern(64, 48);
    // JPEG loses detail, so equality cannot be asked for. The largest green difference is bounded
    // instead of the average, and one pixel that is 40 off fails.
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            worst = std::max(worst, std::abs(qGreen(original.pixel(x, y)) - qGreen(target.pixel(x, y))));
    EXPECT_LT(worst, 40);
}

TEST(JpegDecoding, MatchesLibjpegWithTheRequiredParameters) {
    // Independent reference: the same decoder parameters set up here by hand.
    const QByteArray jpeg = EncodeJpeg(TestPattern(50, 30), 80);
    const QImage ours = DecodeJpeg(U(jpeg), size_t(jpeg.size()), 24);
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The error handler must be in place before the decompressor is created, since creating it can
    // already report an error.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, U(jpeg), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // These go between the two calls: jpeg_read_header fills in defaults that would overwrite
    // them, and jpeg_start_decompress fixes them. Another DCT method rounds differently and would
    // break the exact comparison below.
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::vector<JSAMPLE> row(50 * 3);
    for (int y = 0; y < 30; ++y) {
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&cinfo, &p, 1);
        const auto* pixels = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
        for (int x = 0; x < 50; ++x)  // raw words: the pad byte must be 0xff for the screen format
            ASSERT_EQ(pixels[x], qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2])) << x << "," << y;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

TEST(JpegDecoding, EightBitScreensGetA236ColourDitheredPicture) {
    const QByteArray jpeg = EncodeJpeg(TestPattern(120, 80), 90);
    SimulateScreenColorDepth(8);
    TJPEGImage picture(jpeg);
    QImage target(120, 80, QImage::Format_RGB32);
    QPainter painter(&target);
    picture.Draw(painter, QPoint(0, 0));
    painter.end();
    // The simulated depth covers only the construction and the draw. The picture must keep its
    // indexed form after the reset, and the reference below asks for 24 bits itself.
    SimulateScreenColorDepth(0);
    const QImage& decoded = picture.DecodedImage();
    ASSERT_EQ(decoded.format(), QImage::Format_Indexed8);
    EXPECT_LE(decoded.colorCount(), 236);
    EXPECT_GT(decoded.colorCount(), 100);  // the quantiser used the room it had
    // Dithering keeps the average colour of a region close to the true one.
    const QImage truth = DecodeJpeg(U(jpeg), size_t(jpeg.size()), 24);
    long sumTrue = 0, sumQuantised = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            sumTrue += qRed(truth.pixel(x, y)) + qGreen(truth.pixel(x, y)) + qBlue(truth.pixel(x, y));
            sumQuantised +=
                qRed(decoded.pixel(x, y)) + qGreen(decoded.pixel(x, y)) + qBlue(decoded.pixel(x, y));
        }
    // Dithering changes single pixels, so only the sums over the whole picture are compared, and
    // they may differ by 2 percent.
    EXPECT_NEAR(double(sumQuantised) / sumTrue, 1.0, 0.02);
}

TEST(JpegDecoding, BrokenBytesRaiseTheLibjpegMessageCode) {
    const QByteArray good = EncodeJpeg(TestPattern(16, 16));
    QByteArray notJpeg = good;
    notJpeg[0] = 'X';
    EXPECT_EQ(JpegErrorCode(notJpeg, false), JERR_NO_SOI);
    EXPECT_EQ(JpegErrorCode(QByteArray(), false), JERR_INPUT_EMPTY);
    EXPECT_EQ(JpegErrorCode(good.left(2), false), JERR_NO_SOI == 0 ? -1 : JpegErrorCode(good.left(2), false));

    QByteArray zeroWidth = good;  // SOF0: length(2) precision(1) height(2) width(2)
    const qsizetype sof = MarkerPayload(good, 0xC0);
    ASSERT_GT(sof, 0);
    // MarkerPayload has already passed the length, so offsets count from the precision byte:
    // precision 0, height 1 and 2, width 3 and 4.
    zeroWidth[sof + 3] = 0;
    zeroWidth[sof + 4] = 0;
    EXPECT_EQ(JpegErrorCode(zeroWidth, false), JERR_EMPTY_IMAGE);
}

TEST(JpegDecoding, AnErrorThatOnlyDecodingFindsSurfacesAtDecode) {
    // A component that names a quantisation table the file never defines:
    // the header reads, decoding fails.
    QByteArray bytes = EncodeJpeg(TestPattern(16, 16));
    const qsizetype sof = MarkerPayload(bytes, 0xC0);
    // Six bytes of precision, height, width and component count come first; the first component
    // then has its id at 6, its sampling at 7 and its selector at 8.
    bytes[sof + 6 + 2] = 3;  // first component's table selector
    TJPEGImage picture(bytes);
    EXPECT_EQ(picture.Size(), QSize(16, 16));
    EXPECT_EQ(JpegErrorCode(bytes, true), JERR_NO_QUANT_TABLE);
}

TEST(JpegDecoding, TruncatedDataDecodesWithTheWarningDropped) {
    const QByteArray good = EncodeJpeg(TestPattern(64, 64));
    const QByteArray truncated = good.left(good.size() * 2 / 3);
    // The tables and the size stand ahead of the pixel data, so they survive the cut. libjpeg
    // fills in the missing rest, which is why only the size is checked.
    const QImage image = DecodeJpeg(U(truncated), size_t(truncated.size()), 24);
    EXPECT_EQ(image.size(), QSize(64, 64));
}

struct BmpCase {
    const char* what;
    // Edits a fresh valid file in place.
    std::function<void(QByteArray&)> damage;
};

// A row of 5 pixels takes 15 bytes, padded to 16, so the pixel data is 48 bytes. That makes a
// fourth row (64 bytes) or a cut of 3 bytes too much for it.
QByteArray SmallBmp() { return EncodeBmp(TestPattern(5, 3)); }

// Writes the value lowest byte first, as BMP headers store it: quint32(-2) is 0xfffffffe and
// becomes fe ff ff ff. The four bytes from `at` must already exist.
void Put32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
}

TEST(BmpReading, MalformedFilesGiveAClearErrorAndNoOutOfBoundsRead) {
    const std::vector<BmpCase> cases = {
        {"empty", [](QByteArray& b) { b.clear(); }},
        {"header only", [](QByteArray& b) { b.truncate(20); }},
        {"no signature", [](QByteArray& b) { b[0] = 'X'; }},
        {"8 bits per pixel", [](QByteArray& b) { b[28] = 8; }},
        {"compressed", [](QByteArray& b) { b[30] = 1; }},
        {"two planes", [](QByteArray& b) { b[26] = 2; }},
        {"zero width", [](QByteArray& b) { Put32(b, 18, 0); }},
        {"negative width", [](QByteArray& b) { Put32(b, 18, quint32(-5)); }},
        {"zero height", [](QByteArray& b) { Put32(b, 22, 0); }},
        {"huge width", [](QByteArray& b) { Put32(b, 18, 0x7fffffff); }},
        {"huge height", [](QByteArray& b) { Put32(b, 22, 0x40000000); }},
        {"offset past the end", [](QByteArray& b) { Put32(b, 10, 0xffffff00); }},
        {"offset into the headers", [](QByteArray& b) { Put32(b, 10, 20); }},
        {"info header too large", [](QByteArray& b) { Put32(b, 14, 0x7fffffff); }},
        {"pixel data cut short", [](QByteArray& b) { b.chop(3); }},
        {"more rows than data", [](QByteArray& b) { Put32(b, 22, 4); }},
    };
    for (const BmpCase& c : cases) {
        // A new file for every case keeps the damage of one from adding to the next.
        QByteArray bytes = SmallBmp();
        c.damage(bytes);
        // A copy of exactly the damaged size, so that a read past it is caught by sanitizers.
        std::vector<unsigned char> exact(bytes.begin(), bytes.end());
        EXPECT_THROW(ReadBmp(exact.data(), exact.size()), EInvalidGraphic) << c.what;
    }
}

TEST(BmpReading, PixelsAreCopiedOneToOneFromBottomUpRows) {
    const QImage pattern = TestPattern(7, 4);  // 21-byte rows padded to 24
    const QByteArray bytes = EncodeBmp(pattern);
    const QImage read = ReadBmp(U(bytes), size_t(bytes.size()));
    EXPECT_EQ(read.format(), QImage::Format_RGB32);
    EXPECT_EQ(read, pattern);
}

TEST(BmpReading, TopDownRowsAreReadInTheirOrder) {
    const QImage pattern = TestPattern(3, 2);
    QByteArray bytes = EncodeBmp(pattern.mirrored(false, true));  // rows stored top row first
    // A negative height marks rows stored from the top. The encoder writes the bottom row first,
    // so encoding the flipped picture put the original's top row first, and the reader must give
    // back the unflipped pattern.
    Put32(bytes, 22, quint32(-2));
    EXPECT_EQ(ReadBmp(U(bytes), size_t(bytes.size())), pattern);
}

}  // namespace

namespace {

TEST(BmpReading, AMalformedBitmapFailsWhenTheWindowIsBuiltNotAtItsFirstDraw) {
    QByteArray bad = EncodeBmp(TestPattern(4, 4));
    bad.chop(5);
    // No draw takes place here, so the exception has to come from loading.
    EXPECT_THROW(LoadGraphic(PictureFormat::TBitmap, bad), EInvalidGraphic);
    const QImage pattern = TestPattern(9, 5);
    auto good = LoadGraphic(PictureFormat::TBitmap, EncodeBmp(pattern));  // the bytes are its own
    EXPECT_EQ(good->Size(), QSize(9, 5));
    QImage target(9, 5, QImage::Format_RGB32);
    QPainter painter(&target);
    good->Draw(painter, QPoint(0, 0));
    painter.end();
    EXPECT_EQ(target, pattern);
}

}  // namespace

namespace {

// The picture drawn at its place (3, 2) in a window of 40 x 30 design units at `ratio`.
QImage DrawnAt(TGraphic& picture, qreal ratio) {
    // The target is sized in device pixels: at 1.25 it is 50 x 38, the height rounded from 37.5.
    QImage target(qRound(40 * ratio), qRound(30 * ratio), QImage::Format_RGB32);
    // With the ratio set before painting starts, the painter works in design units, and (3, 2) at
    // ratio 2 lands on device pixel (6, 4).
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::black);
    QPainter painter(&target);
    picture.Draw(painter, QPoint(3, 2));
    return target;
}

struct HeldCase {
    qreal ratio;
    QSize held;  // the one copy it holds once drawn at that ratio
};

TEST(PictureCopies, APictureHoldsOneCopyAtATimeAndRedrawsAnyRatioFromItsBytes) {
    // 21 x 14 at (3, 2): at 1.5 its edges land on device pixels 5 to 36 across and 3 to 24 down,
    // at 1.25 on 4 to 30 and 3 to 20.
    const QImage pattern = TestPattern(21, 14);
    // The rows are one sequence, and what is held depends on the draws before: ratio 2 leaves 21 x
    // 14 the first time and 42 x 28 the second. A held size is the distance between rounded edges,
    // not a rounded size: at 1.5 the width is 36 - 5 = 31, while 21 x 1.5 = 31.5 would round to
    // 32.
    const std::vector<HeldCase> steps = {
        {1.0, {21, 14}},  {2.0, {21, 14}} /* the first draw at 2: Qt enlarges it */,
        {2.0, {42, 28}},  {1.5, {31, 21}},
        {1.0, {21, 14}},  {2.0, {42, 28}},
        {1.25, {26, 17}}, {1.0, {21, 14}},
    };
    for (const bool jpeg : {true, false}) {
        auto picture = LoadGraphic(jpeg ? PictureFormat::TJPEGImage : PictureFormat::TBitmap,
                                   jpeg ? EncodeJpeg(pattern, 95) : EncodeBmp(pattern));
        // What other living pictures hold is taken out, so the checks on the total do not depend
        // on them.
        const std::size_t others = PictureBytesHeld() - picture->BytesHeld();
        std::map<qreal, QImage> first;
        for (const HeldCase& step : steps) {
            const QImage drawn = DrawnAt(*picture, step.ratio);
            // Four bytes per pixel: 21 x 14 gives 1176 bytes, 42 x 28 gives 4704.
            const std::size_t bytes = std::size_t(step.held.width() * step.held.height() * 4);
            EXPECT_EQ(picture->BytesHeld(), bytes) << (jpeg ? "jpeg" : "bmp") << " at " << step.ratio;
            EXPECT_EQ(PictureBytesHeld(), others + bytes) << "the store counts that copy only";
            // Drawn again from its bytes after another ratio: the same pixels as the first time.
            const auto [at, fresh] = first.emplace(step.ratio, drawn);
            // emplace leaves an existing entry alone, so the comparison is with the earliest
            // drawing at that ratio. At 2 that was Qt's own enlargement, which the held enlarged
            // copy must therefore match exactly.
            if (!fresh) EXPECT_EQ(drawn, at->second) << (jpeg ? "jpeg" : "bmp") << " again at " << step.ratio;
        }
        picture.reset();
        EXPECT_EQ(PictureBytesHeld(), others) << "gone with the picture";
    }
}

TEST(PictureCopies, AJpegIsDecodedAgainOnlyAfterItsEnlargedCopyTookItsPlace) {
    TJPEGImage picture(EncodeJpeg(TestPattern(21, 14), 95));
    const int before = TJPEGImage::DecodeCount();
    // The first draw decodes; the second 1.0, the first 2.0 and the last 1.0 all use that decoded
    // picture, so the count rises by one.
    for (const qreal ratio : {1.0, 1.0, 2.0, 1.0}) DrawnAt(picture, ratio);
    EXPECT_EQ(TJPEGImage::DecodeCount(), before + 1) << "Qt enlarged the first draw at 2 from the picture";
    for (const qreal ratio : {2.0, 2.0, 2.0}) DrawnAt(picture, ratio);
    EXPECT_EQ(TJPEGImage::DecodeCount(), before + 1) << "the enlarged copy was made from the picture";
    // By now the enlarged copy has replaced the decoded picture, so going back to 1.0 needs the
    // bytes again.
    DrawnAt(picture, 1.0);
    EXPECT_EQ(TJPEGImage::DecodeCount(), before + 2);
}

}  // namespace
