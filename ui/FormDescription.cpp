/*
 * Supplies the settings that depend on an element's kind, as plain functions without state.
 */
#include "ui/FormDescription.h"

bool DefaultTransparent(ElementKind kind) { return kind == ElementKind::TSpeedButton; }

bool DefaultAutoSize(ElementKind kind) { return kind == ElementKind::TLabel; }

bool DefaultWordWrap(ElementKind kind) { return kind == ElementKind::TMemo; }

// Memos and panels ignore `parentColor`; the other kinds take it over, so the parent's colour must
// be settled first.
TColor DefaultColor(ElementKind kind, TColor parentColor) {
    switch (kind) {
        case ElementKind::TMemo:
            return clWindow;
        case ElementKind::TPanel:
            return clBtnFace;
        default:
            return parentColor;
    }
}

bool IsWindowedKind(ElementKind kind) { return kind == ElementKind::TMemo || kind == ElementKind::TPanel; }
