// Every window at device pixel ratios 1, 1.25, 1.5 and 2: its design enlarged
// as one, pictures, boxes, labels, frames and text in register, with text and
// edges drawn at the device's resolution.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "controls/TImage.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "printing/PrintedSize.h"
#include "tests/unit/AllWindows.h"
#include "tests/unit/ModelTestSupport.h"

namespace {

struct Factor {
    qreal ratio;
    QSize mainWindow;  // 1024 x 753, each edge on the nearest device pixel
    QSize flyWindow;   // 1024 x 749
};

const std::vector<Factor> kFactors = {
    {1.0, {1024, 753}, {1024, 749}},
    {1.25, {1280, 941}, {1280, 936}},
    {1.5, {1536, 1130}, {1536, 1124}},
    {2.0, {2048, 1506}, {2048, 1498}},
};

// The device pixel whose centre lies nearest the middle of design pixel (x, y).
QPoint DevicePixel(QPoint design, qreal ratio) {
    return {int(std::floor((design.x() + 0.5) * ratio)), int(std::floor((design.y() + 0.5) * ratio))};
}

// The device pixels that a design rectangle covers, every edge on the nearest one.
QRect DeviceBox(const QRect& design, qreal ratio) {
    const auto edge = [&](int at) { return int(std::lround(at * ratio)); };
    return QRect(QPoint(edge(design.left()), edge(design.top())),
                 QPoint(edge(design.right() + 1) - 1, edge(design.bottom() + 1) - 1));
}

int ColourDistance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// How far, on average, the enlarged window strays from the 1x window at the
// middle of every design pixel of `area`.
double MeanDistance(const QImage& enlarged, const QImage& design, qreal ratio, const QRect& area) {
    long sum = 0, count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3) {
            sum += ColourDistance(enlarged.pixel(DevicePixel({x, y}, ratio)), design.pixel(x, y));
            ++count;
        }
    return double(sum) / double(count);
}

TEST(EveryDensity, EachWindowIsItsDesignEnlargedAsOne) {
    const auto forms = AllSixWindows();
    std::vector<QImage> design;
    for (const auto& form : forms) design.push_back(form->GetFormImage(1.0));
    for (const Factor& f : kFactors) {
        for (size_t i = 0; i < forms.size(); ++i) {
            const QImage image = forms[i]->GetFormImage(f.ratio);
            const QSize expected = i == 3 ? f.flyWindow : f.mainWindow;
            EXPECT_EQ(image.size(), expected) << forms[i]->Name() << " at " << f.ratio;
            // In register: much nearer the design than the design is to itself
            // moved by one pixel; only the smoothing of the pictures and the
            // sharper glyphs differ a little.
            const QRect all(QPoint(0, 0), forms[i]->size() - QSize(1, 1));
            const double distance = MeanDistance(image, design[i], f.ratio, all);
            const double moved = MeanDistance(image, design[i].copy(1, 1, 2000, 2000), f.ratio, all);
            EXPECT_LT(distance, moved / 2) << forms[i]->Name() << " at " << f.ratio;
        }
    }
}

TEST(EveryDensity, EverySphereLiesUnderItsHotSpot) {
    TForm1 form;
    const QImage design = form.GetFormImage(1.0);
    for (const Factor& f : kFactors) {
        const QImage image = form.GetFormImage(f.ratio);
        for (const TImage* spot : {form.Image2, form.Image3, form.Image4, form.Image5}) {
            const QRect box = spot->BoundsRect();
            EXPECT_EQ(box, form.FindControl(spot->Name())->BoundsRect());
            // The sphere's middle half, sampled at its centre and around it.
            const QRect middle(box.center() - QPoint(box.width() / 4, box.height() / 4), box.size() / 2);
            EXPECT_LT(MeanDistance(image, design, f.ratio, middle), 20.0)
                << spot->Name() << " at " << f.ratio;
            EXPECT_LT(
                ColourDistance(image.pixel(DevicePixel(box.center(), f.ratio)), design.pixel(box.center())),
                40)
                << spot->Name() << " centre at " << f.ratio;
        }
    }
}

TEST(EveryDensity, EveryCockpitLabelStaysOnItsCalloutWithSharpText) {
    TForm5 five;
    TForm6 six;
    for (TForm* form : std::initializer_list<TForm*>{&five, &six}) {
        const QImage design = form->GetFormImage(1.0);
        for (const Factor& f : kFactors) {
            const QImage image = form->GetFormImage(f.ratio);
            int labels = 0;
            for (const auto& control : form->Controls()) {
                if (control->Kind() != ElementKind::TLabel) continue;
                ++labels;
                const QRect box = control->BoundsRect();
                const QRect device = DeviceBox(box, f.ratio);
                // Filled white from edge to edge, with dark text inside.
                int dark = 0;
                for (int y = device.top(); y <= device.bottom(); ++y)
                    for (int x = device.left(); x <= device.right(); ++x)
                        dark += qGray(image.pixel(x, y)) < 100;
                EXPECT_GT(dark, int(10 * f.ratio * f.ratio)) << control->Name() << " at " << f.ratio;
                for (QPoint corner : {device.topLeft(), device.bottomRight()})
                    EXPECT_EQ(image.pixel(corner), qRgb(255, 255, 255))
                        << control->Name() << " at " << f.ratio;
                // The call-out around it: the picture one and three design pixels
                // outside the box, as at 96 pixels per inch.
                for (int away : {1, 3}) {
                    const QRect ring = box.adjusted(-away, -away, away, away);
                    for (QPoint p :
                         {QPoint(ring.left(), box.center().y()), QPoint(ring.right(), box.center().y()),
                          QPoint(box.center().x(), ring.top()), QPoint(box.center().x(), ring.bottom())})
                        EXPECT_LT(ColourDistance(image.pixel(DevicePixel(p, f.ratio)), design.pixel(p)), 120)
                            << control->Name() << " at " << f.ratio << ", " << p.x() << "," << p.y();
                }
            }
            EXPECT_GT(labels, 1);
        }
    }
    // At 2 the text is drawn anew, not the 1x label enlarged: some 2 x 2 block is not one colour.
    const QImage twice = six.GetFormImage(2.0);
    const QRect label = DeviceBox(six.Label11->BoundsRect(), 2.0);
    bool finer = false;
    for (int y = label.top(); y < label.bottom() && !finer; y += 2)
        for (int x = label.left(); x < label.right() && !finer; x += 2)
            finer = twice.pixel(x, y) != twice.pixel(x + 1, y) || twice.pixel(x, y) != twice.pixel(x, y + 1);
    EXPECT_TRUE(finer) << "the label's text is an enlarged 96-dpi bitmap";
}

TEST(EveryDensity, PanelFramesKeepTheirDesignedWidthOnWholeDevicePixels) {
    TForm4 form;
    const QImage design = form.GetFormImage(1.0);
    for (const Factor& f : kFactors) {
        const QImage image = form.GetFormImage(f.ratio);
        for (const TPanel* panel : {form.Panel1, form.Panel2}) {
            const int frame = panel == form.Panel1 ? 6 : 4;
            const QRect box = panel->BoundsRect();
            const int row = box.center().y();
            // Each ring of the frame, one design pixel wide, covers exactly the
            // device columns between its edges, in its colour, on both sides.
            for (int ring = 0; ring < frame; ++ring) {
                for (int x : {box.left() + ring, box.right() - ring}) {
                    const QRect column = DeviceBox(QRect(x, row, 1, 1), f.ratio);
                    ASSERT_FALSE(column.isEmpty()) << f.ratio;
                    for (int dx = column.left(); dx <= column.right(); ++dx)
                        EXPECT_EQ(image.pixel(dx, column.top()), design.pixel(x, row))
                            << panel->Name() << " ring " << ring << " at " << f.ratio << ", column " << dx;
                }
            }
            // The craft picture starts right inside the frame: no face shows beside it.
            const QPoint inside(box.left() + frame, row);
            EXPECT_LT(ColourDistance(image.pixel(DeviceBox(QRect(inside, QSize(1, 1)), f.ratio).topLeft()),
                                     design.pixel(inside)),
                      60)
                << panel->Name() << " at " << f.ratio;
        }
    }
}

TEST(EveryDensity, EveryMemoLineShows) {
    TForm4 form;
    for (const Factor& f : kFactors) {
        const QImage image = form.GetFormImage(f.ratio);
        for (TMemo* memo : {form.Memo1, form.Memo2, form.Memo3}) {
            const QRgb text = ToQColor(memo->Font().Color).rgb();
            const QPoint editorAt = memo->pos() + memo->Editor()->pos();
            const QRect editor(editorAt, memo->Editor()->size());
            int shownLines = 0, lines = 0;
            for (QTextBlock block = memo->Editor()->document()->begin(); block.isValid();
                 block = block.next()) {
                const QTextLayout* layout = block.layout();
                const QPointF origin =
                    memo->Editor()->document()->documentLayout()->blockBoundingRect(block).topLeft();
                for (int i = 0; i < layout->lineCount(); ++i) {
                    if (block.text().isEmpty()) continue;
                    ++lines;
                    const QRect line =
                        layout->lineAt(i).rect().translated(origin).toAlignedRect().translated(editorAt);
                    if (!editor.contains(line)) continue;
                    const QRect device = DeviceBox(line, f.ratio);
                    int inked = 0;
                    for (int y = device.top(); y <= device.bottom(); ++y)
                        for (int x = device.left(); x <= device.right(); ++x)
                            inked += ColourDistance(image.pixel(x, y), text) < 150;
                    shownLines += inked > 10;
                }
            }
            EXPECT_GT(lines, 0);
            EXPECT_EQ(shownLines, lines) << memo->Name() << " at " << f.ratio;
        }
    }
}

// Each pixel of `image` as a 2 x 2 block.
QImage PixelDoubled(const QImage& image) {
    QImage doubled(image.size() * 2, QImage::Format_RGB32);
    for (int y = 0; y < doubled.height(); ++y)
        for (int x = 0; x < doubled.width(); ++x) doubled.setPixel(x, y, image.pixel(x / 2, y / 2));
    return doubled;
}

TEST(EveryDensity, AtTwoAPictureIsItsPixelsDoubled) {
    TForm1 main;
    TForm2 scenario;
    TForm3 controls;
    for (TForm* form : std::initializer_list<TForm*>{&main, &scenario, &controls}) {
        const QImage once = form->GetFormImage(1.0);
        const QImage doubled = PixelDoubled(once);
        // The first paint at 2 and a later one, which copies what the first kept.
        for (int paint = 1; paint <= 2; ++paint) {
            const QImage twice = form->GetFormImage(2.0);
            ASSERT_EQ(twice.size(), once.size() * 2);
            EXPECT_TRUE(twice.convertToFormat(QImage::Format_RGB32) == doubled)
                << form->Name() << " paint " << paint;
        }
    }
}

// On the screen itself, at the ratio the test run was given (QT_SCALE_FACTOR).
TEST(EveryDensity, TheScreenShowsTheWindowAtItsScreensRatio) {
    TForm4 form;
    const qreal ratio = form.devicePixelRatioF();
    EXPECT_EQ(form.size(), QSize(1024, 749)) << "the design stays in logical pixels";
    const QImage image = form.GetFormImage();
    EXPECT_EQ(image.size(), QSize(qRound(1024 * ratio), qRound(749 * ratio)));
    EXPECT_EQ(form.PixelsPerInch(), DevicePixelDensity(96, ratio));
    form.Show();
    QApplication::processEvents();
    form.Memo1->Editor()->clearFocus();  // no caret
    const QImage shown = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), image.size());
    EXPECT_TRUE(shown == image.convertToFormat(QImage::Format_RGB32)) << "at " << ratio;
    form.hide();
}

// A hot spot answers on the device pixels its design box covers once every edge is enlarged and
// rounded as the pictures' are (at 2 the Intro sphere's 408-512 is 816-1025), at every factor.
TEST(EveryDensity, EachDevicePixelBelongsToTheDesignPixelItsEnlargedEdgesEnclose) {
    for (const Factor& f : kFactors) {
        for (int x = -3; x < 1100; ++x) {
            const QRect span = DeviceBox(QRect(x, 0, 1, 1), f.ratio);
            for (int device = span.left(); device <= span.right(); ++device)
                ASSERT_EQ(DesignCoordinate(device / f.ratio, f.ratio), x) << device << " at " << f.ratio;
        }
    }
}

// The same through the window at the ratio of the test run (QT_SCALE_FACTOR): a press on a hot spot's
// first and last device pixel takes it, one pixel beyond does not.
TEST(EveryDensity, HotSpotsAnswerOnTheirEnlargedEdges) {
    TForm1 form;
    const qreal ratio = form.devicePixelRatioF();
    auto pressed = [&](QPoint device) {
        const QPointF at(device.x() / ratio, device.y() / ratio);
        QMouseEvent press(QEvent::MouseButtonPress, at, form.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&form, &press);
        const TControl* taken = form.Captured();
        const QPointF away(-50, -50);  // let go outside: no click
        QMouseEvent release(QEvent::MouseButtonRelease, away, form.mapToGlobal(away), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &release);
        return taken;
    };
    for (const TImage* spot : {form.Image2, form.Image3, form.Image4, form.Image5}) {
        const QRect device = DeviceBox(spot->BoundsRect(), ratio);
        const int midX = device.center().x(), midY = device.center().y();
        for (const QPoint inside : {QPoint(device.left(), midY), QPoint(device.right(), midY),
                                    QPoint(midX, device.top()), QPoint(midX, device.bottom())})
            EXPECT_EQ(pressed(inside), spot)
                << spot->Name() << " at " << inside.x() << "," << inside.y() << ", ratio " << ratio;
        for (const QPoint beyond : {QPoint(device.left() - 1, midY), QPoint(device.right() + 1, midY),
                                    QPoint(midX, device.top() - 1), QPoint(midX, device.bottom() + 1)})
            EXPECT_NE(pressed(beyond), spot)
                << spot->Name() << " at " << beyond.x() << "," << beyond.y() << ", ratio " << ratio;
    }
}

}  // namespace

namespace {

// The pictures of the six windows.
std::vector<const TGraphic*> PicturesOf(const std::vector<std::unique_ptr<TForm>>& forms) {
    std::vector<const TGraphic*> pictures;
    const std::function<void(const TWinControl&)> add = [&](const TWinControl& container) {
        for (const auto& control : container.Controls()) {
            if (const auto* image = dynamic_cast<const TImage*>(control.get()); image && image->Picture())
                pictures.push_back(image->Picture());
            if (const auto* nested = dynamic_cast<const TWinControl*>(control.get())) add(*nested);
        }
    };
    for (const auto& form : forms) add(*form);
    return pictures;
}

TEST(EveryDensity, RepaintsAtAnyFactorHoldOneCopyOfEachPicture) {
    const std::size_t before = PictureBytesHeld();
    const auto forms = AllSixWindows();
    const std::vector<const TGraphic*> pictures = PicturesOf(forms);
    for (const Factor& f : kFactors) {
        std::vector<std::size_t> held;
        for (int showing = 1; showing <= 3; ++showing) {
            for (const auto& form : forms) form->GetFormImage(f.ratio);
            held.push_back(PictureBytesHeld() - before);
        }
        EXPECT_EQ(held[2], held[1]) << "nothing grows from paint to paint at " << f.ratio;
        // Each picture holds itself at its own size, or its copy enlarged for the device in its
        // place (a picture on a panel is drawn once into the panel's surface, at its own size).
        std::size_t sum = 0;
        for (const TGraphic* picture : pictures) {
            const double own = double(picture->Width() * picture->Height() * 4);
            const double ratio = double(picture->BytesHeld()) / own;
            sum += picture->BytesHeld();
            if (ratio != 1.0 && f.ratio != 1.0) {
                EXPECT_NEAR(ratio, f.ratio * f.ratio, 0.02) << picture->Size().width() << " at " << f.ratio;
                if (f.ratio == 2.0) EXPECT_EQ(ratio, 4.0);
            }
            EXPECT_TRUE(f.ratio != 1.0 || ratio == 1.0) << "at its own size at 1";
        }
        EXPECT_EQ(held[1], sum) << "the store counts every copy, and nothing else";
    }
}

}  // namespace
