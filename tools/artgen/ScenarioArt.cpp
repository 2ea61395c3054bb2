#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "Art.h"
#include "BriefingArt.h"
#include "graphics/PictureTexts.h"

// The scenario briefing: seven paragraphs of wide bold lettering on a
// blurred pastel cloud ground. Lines are broken and placed by measuring the
// face, so the paragraphs land on their rows whatever the wording.

namespace {

constexpr double kStretch = 1.14;  // the face is widened to this factor
constexpr int kTextPixels = 28;    // ascender to descender is about 28 rows
constexpr double kPitch = 36.6;    // line to line
constexpr double kLeft = 36;
constexpr double kRedIndent = 8;
constexpr double kRight = 990;

const QColor kBlack(0, 0, 0);
const QColor kRed(153, 0, 0);

void PaintClouds(QImage& image) {
    const QColor pastels[] = {{206, 176, 240}, {164, 190, 246}, {168, 232, 242},
                              {186, 236, 178}, {246, 186, 218}, {250, 208, 160}};
    const int count = int(std::size(pastels));
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            double r = 0, g = 0, b = 0, total = 0;
            for (int i = 0; i < count; ++i) {
                const double n = BriefingFbm(x / 300.0, y / 260.0, i * 1.7, 3, 60 + uint32_t(i));
                const double w = std::exp(12.0 * n);
                r += w * pastels[i].red();
                g += w * pastels[i].green();
                b += w * pastels[i].blue();
                total += w;
            }
            const double puff = 0.95 + 0.08 * BriefingFbm(x / 90.0, y / 90.0, 9.0, 3, 70);
            line[x] = qRgb(std::min(255, int(r / total * puff)), std::min(255, int(g / total * puff)),
                           std::min(255, int(b / total * puff)));
        }
    }
    BriefingBlur(image, 9);
}

QStringList BreakLines(const QString& paragraph, const QFont& font, double width) {
    const QFontMetricsF metrics(font);
    QStringList lines;
    QString current;
    for (const QString& word : paragraph.split(' ')) {
        const QString candidate = current.isEmpty() ? word : current + ' ' + word;
        if (!current.isEmpty() && metrics.horizontalAdvance(candidate) * kStretch > width) {
            lines << current;
            current = word;
        } else {
            current = candidate;
        }
    }
    lines << current;
    return lines;
}

// One block of paragraphs in one colour, its lines kPitch apart with an
// empty line between paragraphs, moved so that its ink starts at row top.
QPainterPath SetBlock(const QStringList& paragraphs, const QFont& font, double left, double top) {
    QPainterPath block;
    int slot = 0;
    for (const QString& paragraph : paragraphs) {
        for (const QString& line : BreakLines(paragraph, font, kRight - left)) {
            QPainterPath path;
            path.addText(0, std::round(slot * kPitch), font, line);
            block.addPath(QTransform::fromScale(kStretch, 1).map(path));
            ++slot;
        }
        ++slot;
    }
    const QRectF ink = block.boundingRect();
    return block.translated(left - ink.left(), top - ink.top());
}

// Paints a block and refuses one whose ink does not end near the row it is
// meant to end on (wording too long or too short for its rows).
void Fill(QImage& image, const QPainterPath& path, const QColor& colour, double lastRow) {
    const QRectF ink = path.boundingRect();
    if (std::fabs(ink.bottom() - (lastRow + 1)) > 3.0 || ink.right() > kRight + 1)
        throw std::runtime_error("scenario text block ends at row " + std::to_string(ink.bottom()) +
                                 ", column " + std::to_string(ink.right()) + "; expected row " +
                                 std::to_string(lastRow));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, colour);
}

}  // namespace

QImage PaintScenario() {
    QImage image(1024, 768, QImage::Format_RGB32);
    PaintClouds(image);

    QFont font(LoadArtFont("DejaVuSans-Bold.ttf"));
    font.setPixelSize(kTextPixels);
    font.setBold(true);

    const auto lines = [](const auto& texts) {
        QStringList list;
        for (std::string_view t : texts) list << QString::fromUtf8(t.data(), qsizetype(t.size()));
        return list;
    };
    const QStringList scene = lines(picture_text::kScenarioScene);
    const QStringList duty = lines(picture_text::kScenarioDuty);
    Fill(image, SetBlock(scene, font, kLeft, 40), kBlack, 395);
    Fill(image, SetBlock(duty, font, kLeft + kRedIndent, 442), kRed, 617);

    QFont call = font;
    call.setPixelSize(int(std::round(kTextPixels * 1.7)));
    QPainterPath fight;
    fight.addText(0, 0, call, QString::fromUtf8(picture_text::kScenarioCall.data()));
    fight = QTransform::fromScale(kStretch, 1).map(fight);
    const QRectF ink = fight.boundingRect();
    Fill(image, fight.translated(512 - ink.center().x(), 674 - ink.top()), kRed, 721);
    return image;
}
