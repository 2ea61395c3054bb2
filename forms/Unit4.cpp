#include "forms/Unit4.h"

TForm4* Form4 = nullptr;

const FormDescription& TForm4::Description() {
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
        .Elements = {},
    };
    return desc;
}

TForm4::TForm4() : TForm(Description()) { BindHandlers({}); }
