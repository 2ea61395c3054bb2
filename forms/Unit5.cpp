#include "forms/Unit5.h"

TForm5* Form5 = nullptr;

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
        .Elements = {},
    };
    return desc;
}

TForm5::TForm5() : TForm(Description()) { BindHandlers({}); }
