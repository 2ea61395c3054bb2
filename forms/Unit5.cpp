/*
 * Describes a fixed-size dialog as one static table and builds the window from it. The constructor
 * hands the table to TForm, then ties the click handler and the control pointers to its entries by
 * name, so each string there must match a name in the table. A click on the button runs the
 * handler, which calls Print().
 */
#include "forms/Unit5.h"

TForm5* Form5 = nullptr;

namespace {
const TFontDesc kLabelFont{.Name = "Arial", .Height = -11, .Style = fsBold, .Color = clWindowText, .Charset = ANSI_CHARSET};
}  // namespace

// OnClick holds only a name, so a form that lists this element must bind its own
// "SpeedButton1Click", as TForm5 and TForm6 both do. The position suits a client width of 1024:
// 471 + 81 = 552, which leaves 471 pixels on the left and 472 on the right.
ElementDesc TForm5::PrintButton() {
    return {.Kind = ElementKind::TSpeedButton, .Name = "SpeedButton1", .Left = 471, .Top = 8, .Width = 81,
            .Height = 25, .OnClick = "SpeedButton1Click", .ParentFont = false,
            .Font = {.Name = "MS Sans Serif", .Height = -13, .Style = fsBold, .Color = clWindowText,
                     .Charset = DEFAULT_CHARSET},
            .Caption = "Print", .Flat = false};
}

const FormDescription& TForm5::Description() {
    static const FormDescription desc{
        .Name = "Form5", .ClassName = "TForm5", .UnitName = "Unit5",
        .Caption = "The Jetpack Helmet:",
        .Left = 204, .Top = 60,
        .ClientWidth = 1024, .ClientHeight = 753,
        .BorderStyle = bsDialog,
        .BorderIcons = biSystemMenu,
        .Color = clBlack,
        .Font = {.Name = "MS Sans Serif", .Height = -11, .Style = 0, .Color = clWindowText, .Charset = DEFAULT_CHARSET},
        .Position = poScreenCenter,
        .Anchors = 0, .PixelsPerInch = 96, .TextHeight = 13, .OldCreateOrder = false,
        .DesignSize = std::pair(1024, 753),
        .Elements = {
            {.Kind = ElementKind::TImage, .Name = "Image1", .Left = 0, .Top = 0, .Width = 1024, .Height = 753,
             .Anchors = 0,
             .Hint = "Jetpack helmet diagram",
             .Picture = PictureRef{PictureFormat::TJPEGImage, ":/assets/jetpack_cockpit.jpg"},
             .Center = true},
            {.Kind = ElementKind::TLabel, .Name = "Label1", .Left = 756, .Top = 152, .Width = 43, .Height = 14,
             .ParentFont = false, .Font = kLabelFont, .ParentColor = false, .Color = clWhite,
             .Caption = "Altitude"},
            {.Kind = ElementKind::TLabel, .Name = "Label2", .Left = 244, .Top = 540, .Width = 39, .Height = 14,
             .ParentFont = false, .Font = kLabelFont, .ParentColor = false, .Color = clWhite,
             .Caption = "Power ", .WordWrap = true},
            PrintButton(),
        },
    };
    return desc;
}

// The pointer fields have no initial value, so a control added to the table needs its own Bind
// before its field is used.
TForm5::TForm5() : TForm(Description()) {
    BindHandlers({On("SpeedButton1Click", this, &TForm5::SpeedButton1Click)});
    Bind(Image1, "Image1");
    Bind(Label1, "Label1");
    Bind(Label2, "Label2");
    Bind(SpeedButton1, "SpeedButton1");
}

void TForm5::SpeedButton1Click(TObject*) { Print(); }
