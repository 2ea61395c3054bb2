/*
 * Describes the form where the player picks a craft, and starts the flight program with the
 * arguments for that choice. Two buttons open a cockpit or helmet view and leave this form as it
 * is. The other two go through FirstLaunch, start fly.exe and end this program. Both share the
 * flag launched_, so the first choice is final.
 */
#include "forms/Unit4.h"

#include "forms/Unit5.h"
#include "forms/Unit6.h"
#include "shell/FmxUtils.h"
#include "ui/Application.h"

TForm4* Form4 = nullptr;

namespace {

// For elements that set ParentFont to false and bring their own font. A negative height measures
// the characters without their leading, as in Windows fonts: -16 at 96 pixels per inch is 16 * 72
// / 96 = 12 points.
constexpr TFontDesc ArialBold(int height, TColor color) {
    return {.Name = "Arial", .Height = height, .Style = fsBold, .Color = color, .Charset = ANSI_CHARSET};
}

// Shared by the two memos under the craft pictures, so that they stay alike.
constexpr TFontDesc kMemoFont{
    .Name = "MS Sans Serif", .Height = -13, .Style = 0, .Color = clWindowText, .Charset = DEFAULT_CHARSET};

}  // namespace

const FormDescription& TForm4::Description() {
    // Elements inside a panel are placed from the panel's corner, not the form's. The picture
    // sizes follow from the edges: in Panel2 the bevels take 4 on each side, 441 - 8 = 433 and 210
    // - 8 = 202. The single border of Panel1 takes 2 more on each side, which gives 429 and 198.
    static const FormDescription desc{
        .Name = "Form4", .ClassName = "TForm4", .UnitName = "Unit4",
        .Caption = "Fly",
        .Left = 204, .Top = 62,
        .ClientWidth = 1024, .ClientHeight = 749,
        .BorderStyle = bsDialog,
        .BorderIcons = biSystemMenu,
        .Color = clBlack,
        .Font = {.Name = "MS Sans Serif", .Height = -11, .Style = 0, .Color = clWindowText, .Charset = DEFAULT_CHARSET},
        .Position = poScreenCenter,
        .Anchors = 0, .PixelsPerInch = 96, .TextHeight = 13, .OldCreateOrder = false,
        .Elements = {
            {.Kind = ElementKind::TSpeedButton, .Name = "SpeedButton1", .Left = 683, .Top = 496, .Width = 153, .Height = 33,
             .OnClick = "SpeedButton1Click", .ParentFont = false, .Font = ArialBold(-13, clRed),
             .Caption = "View Jetpack Helmet", .Flat = true},
            {.Kind = ElementKind::TSpeedButton, .Name = "SpeedButton2", .Left = 669, .Top = 608, .Width = 180, .Height = 60,
             .OnClick = "SpeedButton2Click", .ParentFont = false, .Font = ArialBold(-19, clRed),
             .Caption = "Fly Jetpack", .Flat = true},
            {.Kind = ElementKind::TSpeedButton, .Name = "SpeedButton3", .Left = 192, .Top = 496, .Width = 153, .Height = 33,
             .OnClick = "SpeedButton3Click", .ParentFont = false, .Font = ArialBold(-13, clRed),
             .Caption = "View Kovrajet Cockpit", .Flat = true},
            {.Kind = ElementKind::TSpeedButton, .Name = "SpeedButton4", .Left = 178, .Top = 600, .Width = 180, .Height = 60,
             .OnClick = "SpeedButton4Click", .ParentFont = false, .Font = ArialBold(-19, clRed),
             .Caption = "Fly Kovrajet", .Flat = true},
            {.Kind = ElementKind::TPanel, .Name = "Panel1", .Left = 539, .Top = 112, .Width = 441, .Height = 210,
             .TabOrder = 0, .Caption = "Panel1",
             .BevelInner = bvLowered, .BevelWidth = 2, .BorderStyle = bsSingle,
             .Elements = {
                 {.Kind = ElementKind::TImage, .Name = "Image1", .Left = 4, .Top = 4, .Width = 429, .Height = 198,
                  .Align = alClient,
                  .Hint = "Jetpack",
                  .Picture = PictureRef{PictureFormat::TBitmap, ":/assets/jetpack_craft.bmp"}},
             }},
            {.Kind = ElementKind::TPanel, .Name = "Panel2", .Left = 40, .Top = 112, .Width = 441, .Height = 210,
             .TabOrder = 1, .Caption = "Panel2",
             .BevelInner = bvLowered, .BevelWidth = 2,
             .Elements = {
                 {.Kind = ElementKind::TImage, .Name = "Image2", .Left = 4, .Top = 4, .Width = 433, .Height = 202,
                  .Align = alClient,
                  .Hint = "Kovrajet",
                  .Picture = PictureRef{PictureFormat::TBitmap, ":/assets/kovrajet_craft.bmp"}},
             }},
            {.Kind = ElementKind::TMemo, .Name = "Memo1", .Left = 56, .Top = 31, .Width = 937, .Height = 42,
             .ParentFont = false, .Font = ArialBold(-16, clMaroon), .TabOrder = 2,
             .Lines = {"Do not be concerned about relative sizes - both the jetpack and the kovrajet are fully "
                       "competitive and equally potent!"},
             .ReadOnly = true},
            {.Kind = ElementKind::TMemo, .Name = "Memo2", .Left = 640, .Top = 336, .Width = 234, .Height = 81,
             .ParentFont = false, .Font = kMemoFont, .TabOrder = 3,
             .Alignment = taCenter,
             .Lines = {"The Jetpack is based at Arden", "Arden Home Base: 500.00/109.00", "",
                       "Enemy base at Zexis: 501.00/108.00"},
             .ReadOnly = true},
            {.Kind = ElementKind::TMemo, .Name = "Memo3", .Left = 144, .Top = 336, .Width = 234, .Height = 81,
             .ParentFont = false, .Font = kMemoFont, .TabOrder = 4,
             .Alignment = taCenter,
             .Lines = {"The Kovrajet is based at Zexis", "Zexis Home Base: 501.00/108.00", "",
                       "Enemy base at Arden: 500.00/109.00"},
             .ReadOnly = true},
        },
    };
    return desc;
}

// Each name must match its text in the description, both for the handlers and for the fields. The
// pictures inside the panels are bound by their bare names too, so a name must be unique in the
// whole form, not just in its panel.
TForm4::TForm4() : TForm(Description()) {
    BindHandlers({
        On("SpeedButton1Click", this, &TForm4::SpeedButton1Click),
        On("SpeedButton3Click", this, &TForm4::SpeedButton3Click),
        On("SpeedButton2Click", this, &TForm4::SpeedButton2Click),
        On("SpeedButton4Click", this, &TForm4::SpeedButton4Click),
    });
    Bind(SpeedButton1, "SpeedButton1");
    Bind(SpeedButton2, "SpeedButton2");
    Bind(SpeedButton3, "SpeedButton3");
    Bind(SpeedButton4, "SpeedButton4");
    Bind(Panel1, "Panel1");
    Bind(Image1, "Image1");
    Bind(Panel2, "Panel2");
    Bind(Image2, "Image2");
    Bind(Memo1, "Memo1");
    Bind(Memo2, "Memo2");
    Bind(Memo3, "Memo3");
}

// True for the first call only, and nothing here sets the flag back. A second click that still
// arrives while the program is ending, on the same button or on the other one, therefore starts
// nothing.
bool TForm4::FirstLaunch() {
    if (launched_) return false;
    launched_ = true;
    return true;
}

void TForm4::SpeedButton1Click(TObject*) { Form5->Show(); }

void TForm4::SpeedButton3Click(TObject*) { Form6->Show(); }

// The flag is taken before the launch, so no further click can get past it. Terminate comes last
// and does not depend on how the launch went.
void TForm4::SpeedButton2Click(TObject*) {
    if (!FirstLaunch()) return;
    LaunchFile("fly.exe", "-pJETPACK -kc3", "C:\\Kovra", SW_SHOW);
    Application->Terminate();
}

// Differs from the jetpack's launch in its arguments, which have no -p part. The leading blank and
// the small k in the directory differ as well, so code that compares these texts must accept both
// spellings.
void TForm4::SpeedButton4Click(TObject*) {
    if (!FirstLaunch()) return;
    LaunchFile("fly.exe", " -kc3", "C:\\kovra", SW_SHOW);
    Application->Terminate();
}
