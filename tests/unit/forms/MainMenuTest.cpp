// The main menu window as built from its description, and the start-up cost
// of building all six windows.
#include <gtest/gtest.h>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "tests/unit/ModelTestSupport.h"

namespace {

// Compares the built controls by index, so both the order of Controls() and each control's values
// are checked.
TEST(MainMenu, ElementsInCreationOrderWithTheirBoxesAndHandlers) {
    TForm1 form;
    struct Row {
        const char* name;
        QRect box;
        const char* handler;
    };
    const std::vector<Row> rows = {
        {"Image1", {0, 0, 1024, 753}, ""},
        {"Image2", {408, 192, 105, 105}, "Image2Click"},
        {"Image3", {760, 432, 113, 105}, "Image3Click"},
        {"Image4", {616, 216, 169, 145}, "Image4Click"},
        {"Image5", {448, 392, 193, 169}, "Image5Click"},
    };
    // An assertion rather than an expectation: the loop below indexes both lists with one counter,
    // so a shorter control list must end the test here.
    ASSERT_EQ(form.Controls().size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const TControl& control = *form.Controls()[i];
        EXPECT_EQ(control.Name(), rows[i].name);
        EXPECT_EQ(control.BoundsRect(), rows[i].box) << rows[i].name;
        EXPECT_EQ(control.OnClickName(), rows[i].handler);
        // An empty handler string begins with its terminating zero, so Image1's row expects
        // OnClick to be unset while "Image2Click" expects it bound. The check above compares only
        // the handler's name, which could be stored without anything being connected.
        EXPECT_EQ(bool(control.OnClick), *rows[i].handler != 0);
    }
    EXPECT_EQ(form.ClientRect().size(), QSize(1024, 753));
    EXPECT_EQ(form.BorderStyle(), bsNone);
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    // The picture is 15 rows taller than the 753-row box that shows it.
    EXPECT_EQ(form.Image1->Picture()->Size(), QSize(1024, 768));
    EXPECT_TRUE(form.Image1->Opaque());
    EXPECT_EQ(form.Image2->Picture(), nullptr);
}

TEST(MainMenu, ThePictureShowsUnchangedThroughTheHotSpots) {
    TForm1 form;
    const QImage shown = form.GetFormImage();
    // The cast is unchecked, so it holds only while Image1 carries a TJPEGImage. The reference
    // points into the form's picture and needs the form alive.
    const QImage& picture = static_cast<TJPEGImage*>(form.Image1->Picture())->DecodedImage();
    EXPECT_EQ(shown, picture.copy(0, 0, 1024, 753));  // rows 753 to 767 cut off, nothing drawn over it
}

TEST(StartupCost, BuildingAllSixWindowsDecodesNoPicture) {
    // The count belongs to the class, not to a form, so decodes from tests run earlier in the
    // process are included; only differences from this value mean anything.
    const int before = TJPEGImage::DecodeCount();
    TForm1 f1;
    TForm2 f2;
    TForm3 f3;
    TForm4 f4;
    TForm5 f5;
    TForm6 f6;
    EXPECT_EQ(TJPEGImage::DecodeCount(), before);
    // Nothing that needs text has run yet: that waits for the first showing or drawing.
    for (TForm* form : std::initializer_list<TForm*>{&f1, &f2, &f3, &f4, &f5, &f6})
        EXPECT_FALSE(form->IsLoaded());
    EXPECT_EQ(f6.FindControl("Label12")->BoundsRect(), QRect(357, 480, 78, 13));  // still the stored box
    f1.GetFormImage();
    EXPECT_EQ(TJPEGImage::DecodeCount(), before + 1);
    f1.GetFormImage();
    f1.GetFormImage();
    EXPECT_EQ(TJPEGImage::DecodeCount(), before + 1);  // later paints copy the decoded picture
    // Another window's picture adds its own decode: f1's three paints left the count at before +
    // 1, and this one takes it to before + 2.
    f3.GetFormImage();
    EXPECT_EQ(TJPEGImage::DecodeCount(), before + 2);
}

// TForm1 is left out because its border is bsNone, as the first test checks, while these five are
// dialogs.
TEST(WindowHeaders, EveryWindowHasItsCaptionSizeAndStyle) {
    TForm2 f2;
    TForm3 f3;
    TForm4 f4;
    TForm5 f5;
    TForm6 f6;
    struct Row {
        TForm* form;
        const char* caption;
        QSize client;
    };
    const std::vector<Row> rows = {
        {&f2, "Scenario", {1024, 753}},
        {&f3, "Controls", {1024, 753}},
        {&f4, "Fly", {1024, 749}},
        {&f5, "The Jetpack Helmet:", {1024, 753}},
        {&f6, "The Kovrajet Cockpit:", {1024, 753}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.form->Caption(), row.caption);
        EXPECT_EQ(row.form->windowTitle().toStdString(), row.caption);
        EXPECT_EQ(row.form->ClientRect().size(), row.client) << row.caption;
        EXPECT_EQ(row.form->BorderStyle(), bsDialog);
        EXPECT_EQ(row.form->Position(), poScreenCenter);
        EXPECT_EQ(row.form->Color(), clBlack);
        const Qt::WindowFlags flags = row.form->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << row.caption;
        // The mask joins both hints, so either one being set fails the check.
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << row.caption;
        EXPECT_FALSE(row.form->isVisible());
    }
    // DesignSize is optional: TForm5 states one and TForm6 does not, yet both have the same client
    // size in the rows above.
    EXPECT_EQ(TForm5::Description().DesignSize, std::pair(1024, 753));
    EXPECT_FALSE(TForm6::Description().DesignSize.has_value());
}

TEST(BriefingWindows, ScenarioCutToItsBoxControlsFramedInBlack) {
    TForm2 scenario;
    EXPECT_EQ(scenario.Image1->BoundsRect(), QRect(0, 0, 1024, 753));
    // The drawing rectangle runs past the box, 768 rows against 753, so the picture is cut at the
    // bottom instead of squeezed.
    EXPECT_EQ(scenario.Image1->DestRect(), QRect(0, 0, 1024, 768));
    TForm3 controls;
    // Centred in 1024 x 753: (1024 - 1000) / 2 gives 12 columns on each side, and the 93 spare
    // rows split into 47 above and 46 below.
    EXPECT_EQ(controls.Image1->DestRect(), QRect(12, 47, 1000, 660));
    const QImage image = controls.GetFormImage();
    const QImage& sheet = static_cast<TJPEGImage*>(controls.Image1->Picture())->DecodedImage();
    // QImage equality includes the size, so this also shows that the sheet is drawn unscaled.
    EXPECT_EQ(image.copy(12, 47, 1000, 660), sheet);
    // The four bands are what the sheet leaves free, from row 47 + 660 = 707 down and from column
    // 12 + 1000 = 1012 rightwards. Every fifth pixel is sampled, and the assertion stops at the
    // first that is not black.
    for (const QRect& band :
         {QRect(0, 0, 1024, 47), QRect(0, 707, 1024, 46), QRect(0, 0, 12, 753), QRect(1012, 0, 12, 753)})
        for (int y = band.top(); y <= band.bottom(); y += 5)
            for (int x = band.left(); x <= band.right(); x += 5) ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0));
}

}  // namespace
