#include <QFontMetrics>
#include <QPainter>
#include <span>
#include <string_view>
#include <stdexcept>
#include <string>
#include <vector>

#include "Art.h"
#include "graphics/PictureTexts.h"

// The controls reference sheet: an open booklet with the simulator's keys.
// Text is drawn hinted (not as outlines) so the small key letters stay
// crisp; each line is placed by the row its capitals start on.

namespace {

constexpr int kWidth = 1000, kHeight = 660;
// The fold's own column; the pages lie on either side of it.
constexpr int kFold = 499;
constexpr int kEdgeBand = 18;
constexpr int kShade = 30;
// Height of the capitals in pixels; it goes with the font size set in PaintControls, so change
// both together.
constexpr int kCapHeight = 10;
constexpr int kPitch = 16;
constexpr int kIntroLeft = 34;
constexpr int kLeftCentre = 238, kRightCentre = 737;

const QColor kInk(0, 0, 0);
const QColor kWarning(140, 25, 28);

void PaintBooklet(QImage& image) {
    image.fill(Qt::white);
    QPainter p(&image);
    // Every second column is black, which gives nine thin lines at each side: 0, 2 up to 16, and
    // 999 down to 983.
    for (int i = 0; i < kEdgeBand; i += 2) {
        p.fillRect(i, 0, 1, kHeight, Qt::black);
        p.fillRect(kWidth - 1 - i, 0, 1, kHeight, Qt::black);
    }
    // The paper curves into the fold: even steps of grey, darkest next to it.
    for (int d = 1; d <= kShade; ++d) {
        // Runs from 165 beside the fold (d = 1) to 252 at d = 30, one step short of white, so the
        // shading ends without a visible edge.
        const int grey = 255 - (kShade + 1 - d) * 3;
        p.fillRect(kFold - d, 0, 1, kHeight, QColor(grey, grey, grey));
        p.fillRect(kFold + d, 0, 1, kHeight, QColor(grey, grey, grey));
    }
    p.fillRect(kFold, 0, 1, kHeight, Qt::black);
}

void PaintDottedRule(QImage& image, int left, int right, int top) {
    QPainter p(&image);
    // Dots are 2 pixels wide with gaps of 2, and right is the last column allowed. From 33 to 466,
    // the last dot starts at 465 and fills 465 and 466.
    for (int x = left; x + 1 <= right; x += 4) p.fillRect(x, top, 2, 2, Qt::black);
}

struct Line {
    QString text;
    QColor colour = kInk;
};

// Text must keep clear of the page edges and of the shading at the fold.
bool OnOnePage(int left, int right) {
    // Half of the shading, its paler part, is open to text: the left page allows 26 to 484, the
    // right one 514 to 974.
    const int leftPageEnd = kFold - kShade / 2, rightPageStart = kFold + kShade / 2;
    return (left >= kEdgeBand + 8 && right <= leftPageEnd) ||
           (left >= rightPageStart && right <= kWidth - kEdgeBand - 8);
}

// A column of lines kPitch apart; an empty text is an empty line. centre < 0
// sets the lines left-aligned at left instead of centred.
void PaintColumn(QPainter& p, const std::vector<Line>& lines, int firstTop, int left, int centre) {
    // Measured with the painter's current font, so the font must be set before the call.
    const QFontMetrics metrics(p.font());
    int top = firstTop;
    for (const Line& line : lines) {
        if (!line.text.isEmpty()) {
            const int width = metrics.horizontalAdvance(line.text);
            const int x = centre < 0 ? left : centre - width / 2;
            // Thrown before the line is drawn, so a text that has grown too wide stops the
            // painting instead of spilling over the fold or edge.
            if (!OnOnePage(x, x + width))
                throw std::runtime_error("controls line runs off its page: " + line.text.toStdString());
            p.setPen(line.colour);
            // drawText takes the baseline, so adding the capital height puts the tops of the
            // capitals on row top.
            p.drawText(x, top + kCapHeight, line.text);
        }
        // Empty lines advance too, which is what separates the groups.
        top += kPitch;
    }
}

std::vector<Line> Inked(std::span<const std::string_view> texts, QColor colour = kInk) {
    std::vector<Line> lines;
    for (std::string_view t : texts)
        lines.push_back({QString::fromUtf8(t.data(), qsizetype(t.size())), colour});
    return lines;
}

std::vector<Line> Warning(std::span<const std::string_view> texts) { return Inked(texts, kWarning); }

}  // namespace

QImage PaintControls() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    PaintBooklet(image);

    QFont font(LoadArtFont("LiberationSans-Bold.ttf"));
    font.setPixelSize(14);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    QPainter p(&image);
    p.setFont(font);
    p.setRenderHint(QPainter::TextAntialiasing);

    PaintColumn(p, Inked(picture_text::kControlsAdvice), 16, kIntroLeft, -1);
    PaintColumn(p, Warning(picture_text::kControlsTwistWarning), 54, kIntroLeft, -1);
    PaintColumn(p, Warning(picture_text::kControlsMenuWarning), 134, kIntroLeft, -1);
    p.end();
    PaintDottedRule(image, 33, 466, 167);

    p.begin(&image);
    p.setFont(font);
    PaintColumn(p, Inked(picture_text::kControlsLeftEntries), 171, 0, kLeftCentre);
    PaintColumn(p, Inked(picture_text::kControlsRightEntries), 18, 0, kRightCentre);
    return image;
}
