/*
 * Builds a fixed-size diagram dialog in which a picture, its captions and a button come from one
 * static table. A local helper supplies what the captions share, leaving name, place, width and
 * text to the table, and the button is the element that TForm5 defines. The constructor passes the
 * table to TForm and then binds the handler and the fields by name; clicking the button calls
 * Print() on this form.
 */
#include "forms/Unit6.h"

#include "forms/Unit5.h"

TForm6* Form6 = nullptr;

namespace {

// Every label of this window: centred, white, in the bold interface face.
ElementDesc Label(std::string_view name, int left, int top, int width, std::string_view caption) {
    // The text is centred in the given width: "Speed" at left 322 with width 37 takes 322 up to
    // 359. ParentFont and ParentColor are off so that the font and the white given here apply
    // instead of the form's regular face and black. The text colour comes from the font, not from
    // Color.
    return {.Kind = ElementKind::TLabel, .Name = name, .Left = left, .Top = top, .Width = width, .Height = 13,
            .ParentFont = false,
            .Font = {.Name = "MS Sans Serif", .Height = -11, .Style = fsBold, .Color = clWindowText,
                     .Charset = DEFAULT_CHARSET},
            .ParentColor = false, .Color = clWhite, .Caption = caption, .Alignment = taCenter};
}

}  // namespace

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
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
        .Elements = {
            {.Kind = ElementKind::TImage, .Name = "Image1", .Left = 0, .Top = 0, .Width = 1024, .Height = 753,
             .Align = alClient,
             .Hint = "Kovrajet cockpit diagram",
             .Picture = PictureRef{PictureFormat::TBitmap, ":/assets/kovrajet_cockpit.bmp"},
             .Center = true},
            // Label2 is created before Label1.
            Label("Label2", 322, 204, 37, "Speed"),
            Label("Label1", 423, 180, 25, "ADF"),
            Label("Label3", 491, 180, 48, "Weapon"),
            Label("Label4", 578, 180, 27, "VOR"),
            Label("Label5", 668, 204, 44, "Altitude"),
            Label("Label6", 257, 416, 31, "Flaps"),
            Label("Label7", 258, 450, 28, "Gear"),
            Label("Label8", 256, 480, 40, "Brakes"),
            Label("Label9", 252, 510, 54, "Airbrakes"),
            Label("Label10", 352, 416, 47, "Damage"),
            Label("Label11", 362, 450, 68, "Electric Fail"),
            Label("Label12", 357, 480, 78, "Hydraulic Fail"),
            Label("Label13", 658, 418, 26, "Stall"),
            Label("Label14", 618, 454, 64, "Engine Fail"),
            Label("Label15", 637, 488, 25, "Fuel"),
            Label("Label16", 762, 556, 37, "Speed"),
            Label("Label17", 382, 566, 58, "ADF/DME"),
            Label("Label18", 479, 566, 44, "Horizon"),
            Label("Label19", 570, 566, 35, "Radar"),
            Label("Label20", 498, 308, 28, "HUD"),
            TForm5::PrintButton(),
        },
    };
    return desc;
}

// Binding goes by name, so the table may list Label2 before Label1 while these lines run in number
// order. The handler's name is set in TForm5::PrintButton(); renaming it there means changing the
// string here too.
TForm6::TForm6() : TForm(Description()) {
    BindHandlers({On("SpeedButton1Click", this, &TForm6::SpeedButton1Click)});
    Bind(Image1, "Image1");
    Bind(Label1, "Label1");
    Bind(Label2, "Label2");
    Bind(Label3, "Label3");
    Bind(Label4, "Label4");
    Bind(Label5, "Label5");
    Bind(Label6, "Label6");
    Bind(Label7, "Label7");
    Bind(Label8, "Label8");
    Bind(Label9, "Label9");
    Bind(Label10, "Label10");
    Bind(Label11, "Label11");
    Bind(Label12, "Label12");
    Bind(Label13, "Label13");
    Bind(Label14, "Label14");
    Bind(Label15, "Label15");
    Bind(Label16, "Label16");
    Bind(Label17, "Label17");
    Bind(Label18, "Label18");
    Bind(Label19, "Label19");
    Bind(Label20, "Label20");
    Bind(SpeedButton1, "SpeedButton1");
}

void TForm6::SpeedButton1Click(TObject*) { Print(); }
