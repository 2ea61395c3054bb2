// The bevelled panel: client and inner areas, the sunken edge and the two
// bevels pixel by pixel, the face and caption, and what its elements cover.
#include <gtest/gtest.h>

#include "controls/TImage.h"
#include "controls/TPanel.h"
#include "graphics/Bevel.h"
#include "graphics/Exception.h"
#include "tests/unit/ModelTestSupport.h"

namespace {

// Builds forms holding bevelled panels from descriptions, draws them into images and compares
// areas, pixels and clicks with values worked out by hand. Three coordinate systems meet here: the
// form's, used for the images; the panel's own, used for mouse events; and its client area's, used
// for the elements inside, so many tests add the client offset before they look at a pixel. Panels
// described here have a lowered inner bevel and bevels two pixels wide unless a test changes that.
// Where a panel may keep drawn pixels, a form is drawn, changed and drawn again, then compared
// with one built directly in the final state.
ElementDesc PanelDesc(std::string_view name, QRect box, TBorderStyle border) {
    ElementDesc desc = ElementIn(ElementKind::TPanel, name, box);
    desc.Caption = name;
    desc.BevelInner = bvLowered;
    desc.BevelWidth = 2;
    desc.BorderStyle = border;
    return desc;
}

ElementDesc ImageDesc(std::string_view name, QRect box) { return ElementIn(ElementKind::TImage, name, box); }

class FailingGraphic : public TGraphic {
public:
    // The size is set up front so that it is known without reading any pixels; the failure then
    // comes from ReadPixels, when the picture is needed.
    explicit FailingGraphic(QSize size) { size_ = size; }

protected:
    QImage ReadPixels() override { throw Exception("cannot draw"); }
};

// Gives null when the name belongs to a control of another kind. The callers use the result
// unchecked, so they must pass the name of a panel they described themselves.
TPanel* PanelOf(TForm& form, std::string_view name) { return dynamic_cast<TPanel*>(form.FindControl(name)); }

TImage* AddFilling(TPanel* panel, QSize picture, QColor colour) {
    // The control's box is the whole inner area, but the picture may have another size: a larger
    // one covers the area, a smaller one leaves the face visible. The panel takes over the
    // control, and the returned pointer is only borrowed from it.
    auto image = std::make_unique<TImage>(ImageDesc("Image1", panel->AlignRect()), panel,
                                          std::make_unique<SolidGraphic>(picture, colour));
    return static_cast<TImage*>(panel->InsertControl(std::move(image)));
}

TEST(PanelGeometry, ClientAndInnerAreasOfBothFlyWindowPanels) {
    ElementDesc picture = ImageDesc("Image1", {0, 0, 10, 10});
    // The box of 10 by 10 given above is only a start; alClient stretches the control over the
    // inner area, which the checks at the end rely on.
    picture.Align = alClient;
    ElementDesc panel1 = PanelDesc("Panel1", {539, 112, 441, 210}, bsSingle);
    panel1.Elements = {picture};
    ElementDesc panel2 = PanelDesc("Panel2", {40, 112, 441, 210}, bsNone);
    panel2.Elements = {picture};
    ElementDesc plain = PanelDesc("Panel3", {0, 0, 100, 50}, bsNone);
    // With no inner bevel and a width of 1, only the outer bevel takes space, one pixel on each
    // side: 100 by 50 leaves 98 by 48.
    plain.BevelInner = bvNone;
    plain.BevelWidth = 1;
    TestForm form(TestDescription(1024, 749, {panel1, panel2, plain}));

    struct Row {
        const char* name;
        QRect client;
        QRect inner;
    };
    // The client area is what the sunken edge leaves, and the inner area, given relative to it, is
    // what the two bevels leave. Panel1 loses 2 pixels a side to the edge, 441 - 4 = 437, then 2 +
    // 2 a side to the bevels, 437 - 8 = 429. Panel2 has no edge, so it goes straight from 441 to
    // 433.
    const std::vector<Row> rows = {
        {"Panel1", {2, 2, 437, 206}, {4, 4, 429, 198}},
        {"Panel2", {0, 0, 441, 210}, {4, 4, 433, 202}},
        {"Panel3", {0, 0, 100, 50}, {1, 1, 98, 48}},
    };
    for (const Row& row : rows) {
        TPanel* panel = PanelOf(form, row.name);
        EXPECT_EQ(panel->ClientRect(), row.client) << row.name;
        EXPECT_EQ(panel->AlignRect(), row.inner) << row.name;
        EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
    }
    // The alClient picture box of each is the inner area, in the panel's client coordinates.
    EXPECT_EQ(PanelOf(form, "Panel1")->Controls()[0]->BoundsRect(), QRect(4, 4, 429, 198));
    EXPECT_EQ(PanelOf(form, "Panel2")->Controls()[0]->BoundsRect(), QRect(4, 4, 433, 202));
    // The widget itself still covers the full described box, sunken edge included; only the client
    // area is smaller.
    EXPECT_EQ(PanelOf(form, "Panel1")->geometry(), QRect(539, 112, 441, 210));
}

// The colours met walking from a side of the box inward, `count` pixels deep.
std::vector<QRgb> Walk(const QImage& image, QPoint from, QPoint step, int count) {
    std::vector<QRgb> colours;
    // The pixel at `from` is the first one taken, so the walk ends count - 1 steps further in.
    for (int i = 0; i < count; ++i) colours.push_back(image.pixel(from + i * step));
    return colours;
}

TEST(PanelLook, SunkenEdgeRaisedAndLoweredBevelsPixelByPixel) {
    const QRect box1(10, 10, 60, 40), box2(90, 10, 60, 40);
    TestForm form(
        TestDescription(160, 60, {PanelDesc("Panel1", box1, bsSingle), PanelDesc("Panel2", box2, bsNone)}));
    const QImage image = form.GetFormImage();
    const QRgb light = ToQColor(clBtnHighlight).rgb(), shadow = ToQColor(clBtnShadow).rgb();
    const QRgb face = ToQColor(clBtnFace).rgb(), dkShadow = Classic3DDarkShadow().rgb(),
               light3d = Classic3DLight().rgb();

    struct Side {
        const char* what;
        QPoint from;
        QPoint step;
    };
    // Gives the start and the inward direction for each side. The order left, top, right, bottom
    // must match the rows of expected colours below, which are picked by the same index.
    const auto sides = [](const QRect& b) {
        const QPoint mid = b.center();
        return std::vector<Side>{{"left", {b.left(), mid.y()}, {1, 0}},
                                 {"top", {mid.x(), b.top()}, {0, 1}},
                                 {"right", {b.right(), mid.y()}, {-1, 0}},
                                 {"bottom", {mid.x(), b.bottom()}, {0, -1}}};
    };
    // Panel1: a 2-pixel sunken edge, a 2-pixel raised bevel and a 2-pixel lowered one, then the face.
    const std::vector<std::vector<QRgb>> panel1 = {{shadow, dkShadow, light, light, shadow, shadow, face},
                                                   {shadow, dkShadow, light, light, shadow, shadow, face},
                                                   {light, light3d, shadow, shadow, light, light, face},
                                                   {light, light3d, shadow, shadow, light, light, face}};
    // Without the sunken edge the bevels start at the outermost pixel, so four pixels are frame
    // and the fifth is face; for Panel1 it is six and the seventh.
    const std::vector<std::vector<QRgb>> panel2 = {{light, light, shadow, shadow, face},
                                                   {light, light, shadow, shadow, face},
                                                   {shadow, shadow, light, light, face},
                                                   {shadow, shadow, light, light, face}};
    for (int i = 0; i < 4; ++i) {
        const Side s1 = sides(box1)[i], s2 = sides(box2)[i];
        EXPECT_EQ(Walk(image, s1.from, s1.step, 7), panel1[i]) << "Panel1 " << s1.what;
        EXPECT_EQ(Walk(image, s2.from, s2.step, 5), panel2[i]) << "Panel2 " << s2.what;
    }

    // Corners: the top-right and bottom-left pixels of each ring go with its right and bottom sides.
    const auto diagonal = [&](QPoint corner, QPoint step, int count) {
        // A diagonal step crosses exactly one ring, so a walk from a corner reads the corner pixel
        // of each ring in turn.
        return Walk(image, corner, step, count);
    };
    // Three of the four corners share this list, because only the top-left corner of a ring takes
    // the colour of its left and top sides.
    const std::vector<QRgb> panel1Corners = {light, light3d, shadow, shadow, light, light};
    EXPECT_EQ(diagonal(box1.topRight(), {-1, 1}, 6), panel1Corners);
    EXPECT_EQ(diagonal(box1.bottomLeft(), {1, -1}, 6), panel1Corners);
    EXPECT_EQ(diagonal(box1.topLeft(), {1, 1}, 6),
              (std::vector<QRgb>{shadow, dkShadow, light, light, shadow, shadow}));
    EXPECT_EQ(diagonal(box1.bottomRight(), {-1, -1}, 6), panel1Corners);
    const std::vector<QRgb> panel2Corners = {shadow, shadow, light, light};
    EXPECT_EQ(diagonal(box2.topRight(), {-1, 1}, 4), panel2Corners);
    EXPECT_EQ(diagonal(box2.bottomLeft(), {1, -1}, 4), panel2Corners);
    EXPECT_EQ(diagonal(box2.topLeft(), {1, 1}, 4), (std::vector<QRgb>{light, light, shadow, shadow}));
}

int DarkPixels(const QImage& image, const QRect& area) {
    int dark = 0;
    // Meant for the inner area, which holds only the light face and the dark caption; over the
    // frame its dark lines could count as ink.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) dark += qGray(image.pixel(x, y)) < 100;
    return dark;
}

TEST(PanelLook, CaptionCentredOnTheFaceAndHiddenByAPictureThatFillsTheInnerArea) {
    const QRect box(0, 0, 120, 60);
    TestForm bare(TestDescription(120, 60, {PanelDesc("Panel1", box, bsSingle)}));
    const QImage face = bare.GetFormImage();
    // AlignRect is relative to the client area, which starts 2 pixels into a panel placed at the
    // form's origin. The box of 120 by 60 gives an inner area of 108 by 48, starting at (6, 6) in
    // the image.
    const QRect inner = PanelOf(bare, "Panel1")->AlignRect().translated(2, 2);
    const int captionInk = DarkPixels(face, inner);
    EXPECT_GT(captionInk, 20);
    // Takes 81 of the 108 columns off the right and searches the 27 that remain: a caption drawn
    // from the left would put ink there.
    EXPECT_EQ(DarkPixels(face, inner.adjusted(0, 0, -inner.width() * 3 / 4, 0)), 0)
        << "centred, not at the left";
    EXPECT_EQ(face.pixel(inner.topLeft()), ToQColor(clBtnFace).rgb());

    TestForm covered(TestDescription(120, 60, {PanelDesc("Panel1", box, bsSingle)}));
    TPanel* panel = PanelOf(covered, "Panel1");
    // The picture is larger than the inner area in both directions, so it must be cut off at the
    // control's box and still cover the caption completely.
    AddFilling(panel, QSize(200, 200), QColor(0, 0, 255));
    const QImage image = covered.GetFormImage();
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 255)) << x << "," << y;
    EXPECT_EQ(image.pixel(inner.topLeft() - QPoint(1, 1)),
              ToQColor(clBtnShadow).rgb());  // the bevels still show

    // A picture smaller than the inner area is not opaque: the face shows around it.
    TestForm partly(TestDescription(120, 60, {PanelDesc("Panel1", box, bsSingle)}));
    AddFilling(PanelOf(partly, "Panel1"), QSize(10, 10), QColor(0, 0, 255));
    const QImage partial = partly.GetFormImage();
    // The picture is drawn from the top left of its box at its own size, so 10 by 10 reaches that
    // corner and comes nowhere near the opposite one.
    EXPECT_EQ(partial.pixel(inner.topLeft()), qRgb(0, 0, 255));
    EXPECT_EQ(partial.pixel(inner.bottomRight()), ToQColor(clBtnFace).rgb());
}

// The frame is copied from a picture the panel keeps for its size.
TEST(PanelLook, TheFrameFollowsANewSizeAndElementsOverItShow) {
    const QRect small(10, 10, 60, 40), large(10, 10, 90, 45);
    TestForm resized(TestDescription(120, 60, {PanelDesc("Panel1", small, bsSingle)}));
    // Draws once at the small size so that a frame picture exists before the resize; otherwise the
    // test would not show that it is replaced.
    resized.GetFormImage();
    PanelOf(resized, "Panel1")->SetBounds(large);
    TestForm built(TestDescription(120, 60, {PanelDesc("Panel1", large, bsSingle)}));
    EXPECT_EQ(resized.GetFormImage(), built.GetFormImage());

    // An opaque picture at the client area's corner lies over the bevels there.
    TestForm covered(TestDescription(120, 60, {PanelDesc("Panel1", small, bsSingle)}));
    TPanel* panel = PanelOf(covered, "Panel1");
    TImage* picture = AddFilling(panel, QSize(200, 200), QColor(0, 0, 255));
    picture->SetBounds(QRect(0, 0, 8, 8));
    const QImage image = covered.GetFormImage();
    // This is (12, 12) in the image: the panel's origin plus the 2-pixel edge. The picture's box
    // covers offsets 0 to 7 from there, and the bevels take offsets 0 to 3, so offset (7, 7) is
    // face, and (9, 0) is past the picture but still on the raised bevel.
    const QPoint client = small.topLeft() + panel->ClientRect().topLeft();
    EXPECT_EQ(image.pixel(client), qRgb(0, 0, 255)) << "on the raised bevel";
    EXPECT_EQ(image.pixel(client + QPoint(7, 7)), qRgb(0, 0, 255)) << "on the face";
    EXPECT_EQ(image.pixel(client + QPoint(9, 0)), ToQColor(clBtnHighlight).rgb()) << "the bevel beside it";
}

// The panel keeps its composed surface: every change on it must show.
TEST(PanelLook, WhatItsElementsShowIsPaintedAgainAfterEachChange) {
    // Declared before the forms, so it outlives them and can collect the paint errors checked at
    // the end.
    RecordingHost host;
    ElementDesc button = ElementIn(ElementKind::TSpeedButton, "Button", {10, 10, 60, 20});
    button.Caption = "Go";
    button.Flat = true;
    ElementDesc panelDesc = PanelDesc("Panel1", {10, 10, 100, 50}, bsSingle);
    panelDesc.Elements = {button};
    TestForm form(TestDescription(120, 70, {panelDesc}));
    TPanel* panel = PanelOf(form, "Panel1");
    // One place in two systems: the pointer position is relative to the panel, (22, 17), because
    // the panel receives the events itself, while the button's corner is in the form's image, at
    // 10 + 2 + 10 = (22, 22).
    const QPoint onButton = panel->ClientRect().topLeft() + QPoint(20, 15);
    const QPoint buttonCorner = QPoint(10, 10) + panel->ClientRect().topLeft() + QPoint(10, 10);

    const QImage up = form.GetFormImage();
    EXPECT_EQ(up.pixel(buttonCorner + QPoint(1, 1)), ToQColor(clBtnFace).rgb())
        << "the face beneath the button";
    MoveTo(panel, onButton);
    const QImage hover = form.GetFormImage();
    EXPECT_EQ(hover.pixel(buttonCorner), ToQColor(clBtnHighlight).rgb())
        << "the button's edge under the pointer";
    LeaveWindow(panel);
    // The hover edge has to disappear from the kept surface too, leaving the very pixels of the
    // first image.
    EXPECT_EQ(form.GetFormImage(), up);

    // The picture starts at offset (4, 4) of the client area and is 20 by 20, so it reaches over
    // the button's corner at (10, 10).
    AddFilling(panel, QSize(20, 20), QColor(0, 0, 255));  // created last: over the button
    EXPECT_EQ(form.GetFormImage().pixel(buttonCorner + QPoint(1, 1)), qRgb(0, 0, 255)) << "an element added";
    panel->SetBounds(QRect(0, 0, 110, 60));
    TestForm built(TestDescription(120, 70, {panelDesc}));
    // Here the panel is resized before the picture is added, so the picture's control gets a
    // larger box than in the form above. The pixels still agree, because the 20 by 20 picture fits
    // both boxes and starts at the same corner.
    PanelOf(built, "Panel1")->SetBounds(QRect(0, 0, 110, 60));
    AddFilling(PanelOf(built, "Panel1"), QSize(20, 20), QColor(0, 0, 255));
    EXPECT_EQ(form.GetFormImage(), built.GetFormImage()) << "moved and resized";

    // An element whose paint fails inside a panel is reported at each paint,
    // as anywhere else, and the rest of the panel shows.
    TestForm broken(TestDescription(120, 70, {PanelDesc("Panel1", {10, 10, 100, 50}, bsSingle)}));
    TPanel* holder = PanelOf(broken, "Panel1");
    holder->InsertControl(std::make_unique<TImage>(ImageDesc("Bad", {0, 0, 20, 20}), holder,
                                                   std::make_unique<FailingGraphic>(QSize(20, 20))));
    const QImage first = broken.GetFormImage();
    // Lets a report that was queued during the paint arrive before the errors are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.errors, std::vector<std::string>{"cannot draw"});
    EXPECT_EQ(first.pixel(10, 10), ToQColor(clBtnShadow).rgb()) << "the sunken edge";
    EXPECT_EQ(broken.GetFormImage(), first);
    QCoreApplication::processEvents();
    // The second paint adds a second report, so the failure was tried again and not remembered as
    // a finished picture.
    EXPECT_EQ(host.errors.size(), 2u);
}

TEST(PanelInput, NestedElementsReceiveTheMouseInClientCoordinates) {
    TestForm form(TestDescription(120, 60, {PanelDesc("Panel1", {10, 10, 100, 40}, bsSingle)}));
    TPanel* panel = PanelOf(form, "Panel1");
    ElementDesc spot = ImageDesc("Spot", {0, 0, 10, 10});
    spot.OnClick = "SpotClick";
    // The control has no picture, yet it must still take clicks. It goes in before BindHandlers is
    // called, so its handler name is there to be bound.
    panel->InsertControl(std::make_unique<TImage>(spot, panel));
    int clicks = 0;
    form.BindHandlers({{"SpotClick", [&](TObject*) { ++clicks; }}});
    ClickAt(panel, QPoint(1, 1));  // on the sunken edge, outside the client area
    EXPECT_EQ(clicks, 0);
    // Client offset (2, 2) turns this into (0, 0) on the spot, and (11, 11) into (9, 9), its last
    // pixel. The click at (12, 12) lands on (10, 10), just past the box of 10 by 10, and must not
    // count.
    ClickAt(panel, QPoint(2, 2));  // the client area's first pixel
    ClickAt(panel, QPoint(11, 11));
    EXPECT_EQ(clicks, 2);
    ClickAt(panel, QPoint(12, 12));
    EXPECT_EQ(clicks, 2);
}

}  // namespace
