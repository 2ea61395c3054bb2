/*
 * Describes a dialog that shows one picture with a margin around it, and ties the picture to its
 * field.
 */
#include "forms/Unit3.h"

TForm3* Form3 = nullptr;

// Without an Align the picture stays at its place: 1024 - 12 - 1000 leaves 12 on the right and 753
// - 47 - 660 leaves 46 below, where the black form shows.
const FormDescription& TForm3::Description() {
    static const FormDescription desc{
        .Name = "Form3", .ClassName = "TForm3", .UnitName = "Unit3",
        .Caption = "Controls",
        .Left = 204, .Top = 60,
        .ClientWidth = 1024, .ClientHeight = 753,
        .BorderStyle = bsDialog,
        .BorderIcons = biSystemMenu,
        .Color = clBlack,
        .Font = {.Name = "MS Sans Serif", .Height = -11, .Style = 0, .Color = clWindowText, .Charset = DEFAULT_CHARSET},
        .Position = poScreenCenter,
        .Anchors = 0, .PixelsPerInch = 96, .TextHeight = 13, .OldCreateOrder = false,
        .Elements = {
            {.Kind = ElementKind::TImage, .Name = "Image1", .Left = 12, .Top = 47, .Width = 1000, .Height = 660,
             .Hint = "Controls sheet",
             .Picture = PictureRef{PictureFormat::TJPEGImage, ":/assets/controls.jpg"}},
        },
    };
    return desc;
}

TForm3::TForm3() : TForm(Description()) {
    BindHandlers({});
    Bind(Image1, "Image1");
}
