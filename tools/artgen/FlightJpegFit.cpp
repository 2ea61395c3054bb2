/*
 * Searches by trial for the frame colours that survive JPEG best. Each candidate pair is painted
 * into a copy of the picture, sent through a real encode and decode, and scored box by box; the
 * winners go into the working picture before the next side is tried. One distance rule decides
 * both which pixels are painted and which are scored, so the two steps agree on sides and corners.
 */
#include "FlightJpegFit.h"

#include "Art.h"
#include "FlightArt.h"

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

namespace {

enum Side { kLeft, kTop, kRight, kBottom };

// Source colours tried for the two innermost frame rows.
const std::array<QRgb, 6> kTrials = {qRgb(255, 255, 0),   qRgb(255, 255, 96),  qRgb(255, 255, 170),
                                     qRgb(255, 255, 255), qRgb(228, 228, 255), qRgb(196, 196, 255)};

// Distance outside the interior (0 inside) and the side a pixel belongs to.
int Distance(const QRect& in, int x, int y, Side* side) {
    // Inside the box the values are zero or less, and the largest names the nearest edge. Ties go
    // to the earlier side, so a corner has one owner: with left 31 and top 15, pixel (30, 14) is 1
    // from both and counts as left. The order must match Side.
    const int d[4] = {in.left() - x, in.top() - y, x - in.right(), y - in.bottom()};
    int best = 0;
    for (int s = 1; s < 4; ++s)
        if (d[s] > d[best]) best = s;
    *side = Side(best);
    return std::max(0, d[best]);
}

int Hinge(int value, int limit) { return value > limit ? (value - limit) * (value - limit) : 0; }

// How far a decoded side of a box is from white inside, yellow outside.
long SideCost(const QImage& decoded, const QRect& in, Side side) {
    long cost = 0;
    const QRect near = in.adjusted(-4, -4, 4, 4);
    for (int y = near.top(); y <= near.bottom(); ++y)
        for (int x = near.left(); x <= near.right(); ++x) {
            Side s;
            const int d = Distance(in, x, y, &s);
            if (s != side) continue;
            const QRgb c = decoded.pixel(x, y);
            if (d == 0) {
                const int low = std::min({qRed(c), qGreen(c), qBlue(c)});
                // A slight loss of white costs little and a visible tint a lot: a lowest channel
                // of 243 costs 20 * 25 = 500, but 238 costs 20 * 100 * 10 = 20000. This ranks the
                // white interior above the yellow frame.
                cost += 20L * Hinge(248, low) * (low < 240 ? 10 : 1);
            } else {
                // The innermost row is where the colours meet and may be either.
                if (d == 1) continue;
                const int limit = d == 2 ? 100 : 60;
                cost += Hinge(qBlue(c), limit) + Hinge(225, qRed(c)) + Hinge(225, qGreen(c));
            }
        }
    return cost;
}

void PaintSide(QImage& image, const QRect& in, Side side, int ring, QRgb colour) {
    for (int y = in.top() - ring; y <= in.bottom() + ring; ++y)
        for (int x = in.left() - ring; x <= in.right() + ring; ++x) {
            Side s;
            if (Distance(in, x, y, &s) == ring && s == side && image.rect().contains(x, y))
                image.setPixel(x, y, colour);
        }
}

QImage EncodeDecode(const QImage& image, const QString& path, int quality) {
    WriteBaselineJpeg(image, path, quality);
    return FlightDecodeJpeg(path);
}

}  // namespace

QImage FlightDecodeJpeg(const QString& path) {
    FILE* in = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!in) throw std::runtime_error("cannot read " + path.toStdString());
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, in);
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header fills in default settings, so these choices are made after it and before
    // jpeg_start_decompress, which acts on them and settles the output size.
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&cinfo);
    QImage image(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(in);
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage FlightFitCalloutsForJpeg(const QImage& painted, const QVector<QRect>& interiors, int quality) {
    QTemporaryDir dir;
    if (!dir.isValid()) throw std::runtime_error("no temporary folder for the JPEG fit");
    const QString path = dir.filePath("fit.jpg");
    QImage source = painted.convertToFormat(QImage::Format_RGB32);
    const int boxes = int(interiors.size());
    // Coordinate descent, one side of every box at a time: the boxes lie far
    // enough apart that each one's choice does not disturb the others.
    for (int sweep = 0; sweep < 2; ++sweep)
        for (int side = kLeft; side <= kBottom; ++side) {
            // -1 marks a box with no trial yet, as a real cost is never negative.
            std::vector<long> bestCost(static_cast<size_t>(boxes), -1L);
            std::vector<std::array<int, 2>> best(static_cast<size_t>(boxes));
            for (int inner = 0; inner < int(kTrials.size()); ++inner)
                for (int second = 0; second < int(kTrials.size()); ++second) {
                    // The copy carries the winners of the sides already done. All boxes are
                    // painted into it together, so the work is 2 sweeps * 4 sides * 36 pairs = 288
                    // encodes for any number of boxes.
                    QImage trial = source;
                    for (const QRect& in : interiors) {
                        PaintSide(trial, in, Side(side), 1, kTrials[size_t(inner)]);
                        PaintSide(trial, in, Side(side), 2, kTrials[size_t(second)]);
                    }
                    const QImage decoded = EncodeDecode(trial, path, quality);
                    for (int b = 0; b < boxes; ++b) {
                        const long cost = SideCost(decoded, interiors[b], Side(side));
                        // The strict comparison keeps the first of equal pairs, and the first pair
                        // is plain yellow twice, so the unaltered frame colour wins a tie.
                        if (bestCost[size_t(b)] < 0 || cost < bestCost[size_t(b)]) {
                            bestCost[size_t(b)] = cost;
                            best[size_t(b)] = {inner, second};
                        }
                    }
                }
            for (int b = 0; b < boxes; ++b) {
                PaintSide(source, interiors[b], Side(side), 1, kTrials[size_t(best[size_t(b)][0])]);
                PaintSide(source, interiors[b], Side(side), 2, kTrials[size_t(best[size_t(b)][1])]);
            }
        }
    return source;
}
