#pragma once
// Colours and fonts as the form descriptions give them, and their Qt forms.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <cstdint>
#include <string_view>

// 0x00RRGGBB, or a colour of the desktop's scheme (kSchemeColor set).
using TColor = std::uint32_t;
constexpr TColor kSchemeColor = 0x80000000u;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x800000;
constexpr TColor clRed = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = kSchemeColor | 1;
constexpr TColor clWindow = kSchemeColor | 2;
constexpr TColor clBtnFace = kSchemeColor | 3;
constexpr TColor clBtnHighlight = kSchemeColor | 4;
constexpr TColor clBtnShadow = kSchemeColor | 5;

QColor ToQColor(TColor color);

enum TFontStyle : unsigned { fsBold = 1u << 0 };
using TFontStyles = unsigned;
enum TFontCharset { DEFAULT_CHARSET, ANSI_CHARSET };

struct TFontDesc {
    std::string_view Name = "MS Sans Serif";
    int Height = -11;  // negative: the em height in pixels
    TFontStyles Style = 0;
    TColor Color = clWindowText;
    TFontCharset Charset = DEFAULT_CHARSET;

    bool operator==(const TFontDesc&) const = default;
};

// The built-in face that stands in for a typeface name of the descriptions.
QString SubstituteFamily(std::string_view name);

// The Qt font for a description font, at its pixel height.
QFont ToQFont(const TFontDesc& font);

// Registers the typefaces built into the program; safe to call again.
// ToQFont calls it, so nothing touches fonts before the first text is needed;
// so must whatever shows Qt's own text (a message box) before it.
void LoadBuiltInFonts();
// Makes the built-in typefaces the only ones the program's text uses, message
// boxes included, without reading the system's font configuration. Called
// once Qt runs and before any text; costs nothing measurable.
void UseOnlyBuiltInFonts();

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A built-in picture: its format tag and where its encoded bytes live.
enum class PictureFormat { TJPEGImage, TBitmap };
struct PictureRef {
    PictureFormat Format;
    std::string_view Resource;  // a Qt resource path such as ":/assets/main_menu.jpg"
};
