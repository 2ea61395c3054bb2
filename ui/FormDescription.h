#pragma once
// A window as data: its settings and its elements in creation order. The
// generic model (TForm) turns a description into a window; the form units
// hold one description each and nothing but a few handlers besides.

#include <optional>
#include <string_view>
#include <vector>

#include "graphics/Graphics.h"

enum class ElementKind { TImage, TSpeedButton, TLabel, TMemo, TPanel };

enum TAlign { alNone, alClient };
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
enum TAlignment { taLeftJustify, taCenter };
// Panels use bsNone and bsSingle; windows bsNone and bsDialog.
enum TBorderStyle { bsNone, bsSingle, bsDialog };
enum TBorderIcon : unsigned { biSystemMenu = 1, biHelp = 2 };
using TBorderIcons = unsigned;
enum TPosition { poDesigned, poScreenCenter };

struct ElementDesc {
    ElementKind Kind = ElementKind::TImage;
    std::string_view Name;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    TAlign Align = alNone;
    TAnchors Anchors = akLeft | akTop;
    std::string_view OnClick;  // the handler's name; empty: none
    bool ParentFont = true;
    TFontDesc Font{};
    bool ParentColor = true;
    std::optional<TColor> Color;  // none: the kind's own default
    int TabOrder = -1;
    std::string_view Caption;
    // What an assistive tool calls the element where neither its caption nor its picture's text names it.
    std::string_view Hint;

    // TImage
    std::optional<PictureRef> Picture;
    bool Center = false;
    bool Stretch = false;
    bool Proportional = false;
    std::optional<bool> Transparent;  // none: the kind's default
    std::optional<bool> AutoSize;     // none: the kind's default

    // TSpeedButton
    bool Flat = false;

    // TLabel, TMemo
    TAlignment Alignment = taLeftJustify;
    std::optional<bool> WordWrap;  // none: the kind's default
    std::vector<std::string_view> Lines;
    bool ReadOnly = false;

    // TPanel
    TBevelCut BevelInner = bvNone;
    TBevelCut BevelOuter = bvRaised;
    int BevelWidth = 1;
    int BorderWidth = 0;
    TBorderStyle BorderStyle = bsNone;
    std::vector<ElementDesc> Elements;  // a panel's nested elements, in creation order
};

struct FormDescription {
    std::string_view Name;       // Form1 .. Form6
    std::string_view ClassName;  // TForm1 .. TForm6
    std::string_view UnitName;   // Unit1 .. Unit6
    std::string_view Caption;
    int Left = 0, Top = 0;  // designed position; the first showing replaces it
    int ClientWidth = 0, ClientHeight = 0;
    TBorderStyle BorderStyle = bsDialog;
    TBorderIcons BorderIcons = biSystemMenu;
    TColor Color = clBtnFace;
    TFontDesc Font{};
    TPosition Position = poDesigned;
    bool AutoSize = false;
    TAnchors Anchors = 0;
    int PixelsPerInch = 96;
    int TextHeight = 13;
    bool OldCreateOrder = false;
    std::optional<std::pair<int, int>> DesignSize;
    std::vector<ElementDesc> Elements;
};

// The kinds' defaults for the settings whose default depends on the kind.
bool DefaultTransparent(ElementKind kind);
bool DefaultAutoSize(ElementKind kind);
bool DefaultWordWrap(ElementKind kind);
// The colour an element of this kind has when its description stores none.
TColor DefaultColor(ElementKind kind, TColor parentColor);
bool IsWindowedKind(ElementKind kind);
