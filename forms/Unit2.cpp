/*
 * Describes a dialog filled by a single picture, and ties that picture to its field.
 */
#include "forms/Unit2.h"

TForm2* Form2 = nullptr;

// The picture has the size of the client area, 1024 by 753, and alClient keeps it filling the
// form; a new picture size means changing both.
const FormDescription& TForm2::Description() {
    static const FormDescription desc{
        .Name = "Form2", .ClassName = "TForm2", .UnitName = "Unit2",
        .Caption = "Scenario",
        .Left = 79, .Top = 80,
        .ClientWidth = 1024, .ClientHeight = 753,
        .BorderStyle = bsDialog,
        .BorderIcons = biSystemMenu,
        .Color = clBlack,
        .Font = {.Name = "MS Sans Serif", .Height = -11, .Style = 0, .Color = clWindowText, .Charset = DEFAULT_CHARSET},
        .Position = poScreenCenter,
        .Anchors = 0, .PixelsPerInch = 96, .TextHeight = 13, .OldCreateOrder = false,
        .Elements = {
            {.Kind = ElementKind::TImage, .Name = "Image1", .Left = 0, .Top = 0, .Width = 1024, .Height = 753,
             .Align = alClient,
             .Hint = "Scenario briefing",
             .Picture = PictureRef{PictureFormat::TJPEGImage, ":/assets/scenario.jpg"}},
        },
    };
    return desc;
}

// The handler list is empty because no element names an OnClick.
TForm2::TForm2() : TForm(Description()) {
    BindHandlers({});
    Bind(Image1, "Image1");
}
