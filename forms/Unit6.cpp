#include "forms/Unit6.h"

TForm6* Form6 = nullptr;

const FormDescription& TForm6::Description() {
    static const FormDescription desc{
        .Name = "Form6", .ClassName = "TForm6", .UnitName = "Unit6",
        .Caption = "The Kovrajet Cockpit:",
        .Left = 125, .Top = 132,
        .ClientWidth = 1024, .ClientHeight = 753,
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

TForm6::TForm6() : TForm(Description()) { BindHandlers({}); }
