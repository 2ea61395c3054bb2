/*
 * Paints the sheet in layers: paper, fold and edges first, then the text columns, with a dotted
 * rule between the introduction and the key lists. The wording sits in plain lists of lines, and
 * one routine sets them all, refusing any line that would leave its page. Row positions are fixed
 * numbers in PaintControls, so a longer text means moving what stands below it. Each helper that
 * takes the image opens its own painter, so no other may be active on it then.
 */
#include <QFontMetrics>
#include <QPainter>
#include <stdexcept>
#include <string>
#include <vector>

#include "Art.h"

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

std::vector<Line> Warning(std::initializer_list<const char*> texts) {
    std::vector<Line> lines;
    for (const char* t : texts) lines.push_back({t, kWarning});
    return lines;
}

// Its 27 lines start at row 171, so the last one starts at 171 + 26 * 16 = 587.
std::vector<Line> LeftEntries() {
    return {
        {"Engine"},
        {"On/Off:  e"},
        {""},
        {"Throttle"},
        {"1 (idle) to 0 (maximum),  + or -  for small steps"},
        {""},
        {"Afterburner"},
        {"On/Off:  Insert"},
        {""},
        {"Brakes"},
        {"Wheel brakes On/Off:  w     Air brake On/Off:  b"},
        {""},
        {"Ground Steering"},
        {",  (comma)   or   .  (dot)"},
        {""},
        {"Flaps"},
        {"Lower:  s     Raise:  x     (raise above 250 knots)"},
        {""},
        {"Gear"},
        {"Up/Down:  g     (raise above 250 knots)"},
        {""},
        {"Aircraft Trim"},
        {"Keypad  +  or  -"},
        {""},
        {"Weapons"},
        {"Select:  Joystick button 2  or  Backspace"},
        {"Fire:  Joystick button 1  or  Enter"},
    };
}

// The fuller page: 39 lines from row 18 put the last at 18 + 38 * 16 = 626. Only widths are
// checked when drawing, so count rows against the height of 660 before adding lines.
std::vector<Line> RightEntries() {
    return {
        {"Views"},
        {"A view lasts while its key is held down and goes"},
        {"back to the front view when the key is let go."},
        {"Rear  F1     Left  F2     Right  F3"},
        {"Left rear  F5     Right rear  F6"},
        {"Pan left  F7     Pan right  F8"},
        {"Outside  o     Track  v     Alt+v  forward view"},
        {""},
        {"Radar"},
        {"Mode (all, ground or air):  t     Range:  r"},
        {""},
        {"Target track"},
        {"On/Off:  d"},
        {""},
        {"Defences"},
        {"Flares (air-to-air):  f     Chaff (ground-to-air):  c"},
        {""},
        {"Navigation"},
        {"Tune the ADF (NDB):  /  cycles through the beacons"},
        {"Tune the VOR:  ;  cycles through the beacons"},
        {"Instruments: the NDB gives direction, the VOR distance"},
        {"Map:  Ctrl+m    Page Up  enlarges    Home  own position"},
        {"Any key goes back to the cockpit"},
        {""},
        {"\"Autopilot\""},
        {"On/Off:  a     the rudder keys adjust the direction"},
        {"A set height can be chosen in the Choices menu"},
        {"To fly to an NDB: tune it ( / ), switch on ( a ), then  Ctrl+d"},
        {""},
        {"ILS"},
        {"I  selects the nearest ILS beacon in range"},
        {"Green light: reception only; the bars show where to fly"},
        {""},
        {"Refuel and Re-arm"},
        {"Land on the runway, stop, engine off, engine on"},
        {""},
        {"Pause:  Alt+p     p  resumes"},
        {""},
        {"Exit:  Alt+x"},
    };
}

}  // namespace

QImage PaintControls() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Done before the text painter is opened, since an image takes one painter at a time.
    PaintBooklet(image);

    QFont font(LoadArtFont("LiberationSans-Bold.ttf"));
    font.setPixelSize(14);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferFullHinting);
    QPainter p(&image);
    p.setFont(font);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The three blocks share the left margin. Their starting rows leave room for the lines above:
    // the four lines at 54 begin on 54, 70, 86 and 102, ahead of the next block at 134.
    PaintColumn(p,
                {{"The simulator is set up for flying by joystick, with the number"},
                 {"keys as throttle. We advise you to keep these settings."}},
                16, kIntroLeft, -1);
    PaintColumn(
        p,
        Warning({"If your joystick has a twist grip, switch its twist axis off in the",
                 "joystick settings: in the simulator the twist does not work the",
                 "rudder but turns your view left and right, and the aircraft", "becomes hard to control."}),
        54, kIntroLeft, -1);
    PaintColumn(
        p, Warning({"Esc opens the simulator's menu of choices. Do not alter", "the controls in that menu."}),
        134, kIntroLeft, -1);
    // Frees the image for the painter inside PaintDottedRule.
    p.end();
    PaintDottedRule(image, 33, 466, 167);

    p.begin(&image);
    // begin() resets the painter's state, so the font has to be set again before the columns are
    // measured.
    p.setFont(font);
    PaintColumn(p, LeftEntries(), 171, 0, kLeftCentre);
    PaintColumn(p, RightEntries(), 18, 0, kRightCentre);
    return image;
}
