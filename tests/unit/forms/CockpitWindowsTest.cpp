// The two cockpit diagram windows: their elements, where the pictures lie,
// and every label inside the white interior of its call-out box as the
// chosen typefaces size it.
#include <gtest/gtest.h>

#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "tests/unit/ModelTestSupport.h"

namespace {

struct Callout {
    const char* label;
    const char* caption;
    QRect interior;  // white interior in picture pixels: first and last column, first and last row
    bool overhangs;  // wider than the interior: its white covers part of the yellow frame, as designed
};

// Both corners are included, as the two-point QRect constructor takes them: columns 552 to 617
// make a width of 66, not 65.
QRect Interior(int x1, int x2, int y1, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

// The blank at the end of "Power " is part of the caption, and the comparison is exact.
const std::vector<Callout> kJetpackCallouts = {
    {"Label1", "Altitude", Interior(552, 617, 14, 33), false},
    {"Label2", "Power ", Interior(44, 109, 402, 421), false},
};

// Labels are found by name because a caption is not unique: "Speed" stands in two boxes. The order
// of the rows does not affect the checks.
const std::vector<Callout> kKovrajetCallouts = {
    {"Label2", "Speed", Interior(123, 173, 66, 85), false},
    {"Label1", "ADF", Interior(217, 267, 39, 58), false},
    {"Label3", "Weapon", Interior(298, 348, 39, 58), false},
    {"Label4", "VOR", Interior(376, 426, 39, 58), false},
    {"Label5", "Altitude", Interior(472, 522, 66, 85), false},
    {"Label6", "Flaps", Interior(58, 109, 278, 297), false},
    {"Label7", "Gear", Interior(59, 110, 310, 329), false},
    {"Label8", "Brakes", Interior(59, 110, 341, 360), false},
    {"Label9", "Airbrakes", Interior(59, 110, 373, 392), true},
    {"Label10", "Damage", Interior(159, 209, 277, 296), false},
    {"Label11", "Electric Fail", Interior(158, 249, 312, 332), false},
    {"Label12", "Hydraulic Fail", Interior(158, 250, 343, 363), false},
    {"Label13", "Stall", Interior(455, 505, 279, 298), false},
    {"Label14", "Engine Fail", Interior(410, 506, 314, 335), false},
    {"Label15", "Fuel", Interior(411, 506, 343, 365), false},
    {"Label16", "Speed", Interior(563, 614, 419, 438), false},
    {"Label17", "ADF/DME", Interior(192, 242, 428, 447), true},
    {"Label18", "Horizon", Interior(283, 333, 428, 447), false},
    {"Label19", "Radar", Interior(369, 419, 430, 449), false},
    {"Label20", "HUD", Interior(298, 348, 168, 187), false},
};

void ExpectLabelsInTheirBoxes(TForm& form, QPoint pictureAt, const std::vector<Callout>& callouts) {
    const QImage shown = form.GetFormImage();
    for (const Callout& c : callouts) {
        // When a label is missing, the assertion leaves this helper and skips the remaining
        // callouts, but the calling test goes on.
        const auto* label = dynamic_cast<TLabel*>(form.FindControl(c.label));
        ASSERT_NE(label, nullptr) << c.label;
        EXPECT_EQ(label->Caption(), c.caption);
        // Turns the label's place in the form into picture pixels, to match the table. With the
        // picture at (191, 136), a label at (743, 150) becomes (552, 14), the first pixel of the
        // "Altitude" interior.
        const QRect box = label->BoundsRect().translated(-pictureAt);
        const QRect interior = c.interior;
        if (c.overhangs) {
            // Such a label must really be wider than its interior, or the flag in the table is out
            // of date, and may reach past it by at most 5 pixels a side. "Airbrakes", with columns
            // 59 to 110, may thus span 54 to 115.
            EXPECT_GT(box.width(), interior.width()) << c.caption;
            EXPECT_TRUE(interior.adjusted(-5, -5, 5, 5).contains(box))
                << c.caption << " reaches past its frame";
        } else {
            EXPECT_TRUE(interior.contains(box)) << c.caption << " at " << box.x() << "," << box.y() << " is "
                                                << box.width() << " x " << box.height();
        }
        // On the rendered window the label's text is on white, inside the box.
        int dark = 0;
        // The box is in picture pixels here, so the offset is added back to read from the window's
        // picture.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                dark += qGray(shown.pixel(x + pictureAt.x(), y + pictureAt.y())) < 100;
        EXPECT_GT(dark, 10) << c.caption << " shows no text";
    }
}

TEST(CockpitWindows, JetpackLabelsFillTheirEmptyCallouts) {
    TForm5 form;
    // The conversion in the helper rests on this offset; if the picture lay elsewhere, each label
    // would seem misplaced.
    ASSERT_EQ(form.Image1->DestRect().topLeft(), QPoint(191, 136));
    ExpectLabelsInTheirBoxes(form, {191, 136}, kJetpackCallouts);
}

TEST(CockpitWindows, KovrajetLabelsFillTheirCallouts) {
    TForm6 form;
    ASSERT_EQ(form.Image1->DestRect().topLeft(), QPoint(192, 136));
    ExpectLabelsInTheirBoxes(form, {192, 136}, kKovrajetCallouts);
}

TEST(CockpitWindows, CreationOrderAndSettings) {
    TForm6 six;
    std::vector<std::string> names;
    for (const auto& control : six.Controls()) names.push_back(control->Name());
    // Label2 comes before Label1, and from Label3 on the numbers run in order. The comparison is
    // of the whole list, so an added or moved control fails it as well.
    std::vector<std::string> expected = {"Image1", "Label2", "Label1"};
    for (int i = 3; i <= 20; ++i) expected.push_back("Label" + std::to_string(i));
    expected.push_back("SpeedButton1");
    EXPECT_EQ(names, expected);
    for (const Callout& c : kKovrajetCallouts) {
        const TControl* label = six.FindControl(c.label);
        EXPECT_EQ(label->Font().Name, "MS Sans Serif");
        EXPECT_EQ(label->Font().Height, -11);
        // Compared as a whole value, so bold must be set and no other style with it.
        EXPECT_EQ(label->Font().Style, unsigned(fsBold));
        EXPECT_EQ(label->Color(), clWhite);
    }
    TForm5 five;
    names.clear();
    for (const auto& control : five.Controls()) names.push_back(control->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Image1", "Label1", "Label2", "SpeedButton1"}));
    EXPECT_EQ(five.Label1->Font().Name, "Arial");
    for (TForm* form : std::initializer_list<TForm*>{&five, &six}) {
        const TControl* button = form->FindControl("SpeedButton1");
        EXPECT_EQ(button->BoundsRect(), QRect(471, 8, 81, 25));
        // The name from the description and the bound handler are checked apart, since a name
        // alone does not show that something answers the click.
        EXPECT_EQ(button->OnClickName(), "SpeedButton1Click");
        EXPECT_TRUE(bool(button->OnClick));
    }
}

TEST(CockpitWindows, PicturesCentredOnBlackWithTheButtonInTheBandAbove) {
    TForm5 five;
    TForm6 six;
    struct Row {
        TForm* form;
        QRect picture;
    };
    // The odd width explains the different left sides: 191 + 641 + 192 = 1024, while 192 + 640 +
    // 192 = 1024 splits evenly.
    for (const Row& row : {Row{&five, QRect(191, 136, 641, 480)}, Row{&six, QRect(192, 136, 640, 480)}}) {
        const QImage image = row.form->GetFormImage();
        // Four of the points lie one pixel outside each side of the picture, such as row 136 + 480
        // = 616 below it, and two near the window's corners.
        for (QPoint p :
             {QPoint(row.picture.left() - 1, 300), QPoint(row.picture.right() + 1, 300), QPoint(500, 135),
              QPoint(500, row.picture.bottom() + 1), QPoint(5, 5), QPoint(1023, 752)})
            EXPECT_EQ(image.pixel(p), qRgb(0, 0, 0)) << p.x() << "," << p.y();
        // The button's face, centred: columns 471 to 551 around 511.5.
        EXPECT_NE(image.pixel(473, 20), qRgb(0, 0, 0));
        EXPECT_NE(image.pixel(549, 20), qRgb(0, 0, 0));
        // 471 + 81 - 1 = 551 is the button's last column, so 470 and 552 are its nearest
        // neighbours outside and must be black.
        EXPECT_EQ(image.pixel(470, 20), qRgb(0, 0, 0));
        EXPECT_EQ(image.pixel(552, 20), qRgb(0, 0, 0));
    }
}

}  // namespace
