/*
 * Describes the main menu as data and connects its hot spots to their actions. The constructor
 * hands the description to TForm, then registers the click handlers by name and ties the fields to
 * their elements. Three spots open another form and one ends the program.
 */
#include "forms/Unit1.h"

#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "forms/Unit4.h"
#include "graphics/PictureTexts.h"
#include "ui/Application.h"

// The other forms' pointers are used without a test in the click handlers, so those forms must
// exist before the menu can be clicked.
TForm1* Form1 = nullptr;

const FormDescription& TForm1::Description() {
    // Built at the first call and then kept. The hot spots must not overlap if each click is to
    // have one meaning: Image4 ends at 216 + 145 = 361, above Image5's top at 392, although both
    // cover x from 616 to 641.
    static const FormDescription desc{
        .Name = "Form1", .ClassName = "TForm1", .UnitName = "Unit1",
        .Caption = "Form1",
        .Left = 335, .Top = 132,
        .ClientWidth = 1024, .ClientHeight = 753,
        .BorderStyle = bsNone,
        .BorderIcons = biHelp,
        .Color = clBlack,
        .Font = {.Name = "MS Sans Serif", .Height = -11, .Style = 0, .Color = clWindowText, .Charset = DEFAULT_CHARSET},
        .Position = poScreenCenter,
        .AutoSize = true,
        .Anchors = 0, .PixelsPerInch = 96, .TextHeight = 13, .OldCreateOrder = false,
        .Elements = {
            {.Kind = ElementKind::TImage, .Name = "Image1", .Left = 0, .Top = 0, .Width = 1024, .Height = 753,
             .Align = alClient,
             .Picture = PictureRef{PictureFormat::TJPEGImage, ":/assets/main_menu.jpg"}},
            // Hot spots: no picture, so the menu picture shows through them.
            {.Kind = ElementKind::TImage, .Name = "Image2", .Left = 408, .Top = 192, .Width = 105, .Height = 105,
             .OnClick = "Image2Click", .Hint = picture_text::kIntroSphere},
            {.Kind = ElementKind::TImage, .Name = "Image3", .Left = 760, .Top = 432, .Width = 113, .Height = 105,
             .OnClick = "Image3Click", .Hint = picture_text::kQuitSphere},
            {.Kind = ElementKind::TImage, .Name = "Image4", .Left = 616, .Top = 216, .Width = 169, .Height = 145,
             .OnClick = "Image4Click", .Hint = picture_text::kControlsSphere},
            {.Kind = ElementKind::TImage, .Name = "Image5", .Left = 448, .Top = 392, .Width = 193, .Height = 169,
             .OnClick = "Image5Click", .Hint = picture_text::kFlySphere},
        },
    };
    return desc;
}

// Description() is static, so it can be called before the form itself is built. The names given to
// On must match the OnClick texts there.
TForm1::TForm1() : TForm(Description()) {
    BindHandlers({
        On("Image2Click", this, &TForm1::Image2Click),
        On("Image3Click", this, &TForm1::Image3Click),
        On("Image4Click", this, &TForm1::Image4Click),
        On("Image5Click", this, &TForm1::Image5Click),
    });
    Bind(Image1, "Image1");
    Bind(Image2, "Image2");
    Bind(Image3, "Image3");
    Bind(Image4, "Image4");
    Bind(Image5, "Image5");
}

void TForm1::Image2Click(TObject*) { Form2->Show(); }

void TForm1::Image3Click(TObject*) { Application->Terminate(); }

void TForm1::Image4Click(TObject*) { Form3->Show(); }

void TForm1::Image5Click(TObject*) { Form4->Show(); }
