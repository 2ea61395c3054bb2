#include "Art.h"
#include "FlightArt.h"

// The Jetpack: the pilot in profile, facing right, a blocky low-polygon
// figure on the blue field, flat shaded so the field keeps its exact colour.

namespace {

const QColor kMargin(17, 17, 255);
const QColor kField(0, 0, 255);
const QColor kBody(21, 23, 21);
const QColor kLit(38, 42, 38);
const QColor kShade(10, 11, 10);
const QColor kOrange(236, 128, 24);
const QColor kRed(204, 32, 22);

struct Facet {
    QPolygon shape;
    QColor colour;
};

// Back to front: the far leg and arm first, the pack, then the near side.
const QVector<Facet>& Figure() {
    static const QVector<Facet> facets = {
        // Far leg, a shade darker.
        {QPolygon({{194, 116}, {208, 116}, {214, 138}, {206, 140}}), kShade},
        {QPolygon({{206, 138}, {214, 138}, {218, 160}, {210, 162}}), kShade},
        {QPolygon({{210, 158}, {218, 158}, {230, 164}, {228, 168}, {209, 168}}), kShade},
        // Far arm.
        {QPolygon({{206, 70}, {216, 68}, {230, 78}, {224, 86}}), kShade},
        // Pack with its nozzles and exhaust.
        {QPolygon({{160, 64}, {186, 62}, {188, 118}, {162, 120}}), kBody},
        {QPolygon({{160, 64}, {186, 62}, {184, 70}, {163, 72}}), kLit},
        {QPolygon({{163, 66}, {182, 65}, {182, 69}, {163, 70}}), kRed},
        {QPolygon({{152, 74}, {160, 72}, {162, 112}, {153, 110}}), kLit},
        {QPolygon({{165, 120}, {173, 120}, {171, 129}, {166, 129}}), kLit},
        {QPolygon({{176, 120}, {184, 120}, {182, 129}, {177, 129}}), kLit},
        {QPolygon({{165, 129}, {172, 129}, {168, 146}}), kOrange},
        {QPolygon({{176, 129}, {183, 129}, {179, 143}}), kOrange},
        {QPolygon({{166, 129}, {171, 129}, {168, 137}}), kRed},
        {QPolygon({{177, 129}, {182, 129}, {179, 136}}), kRed},
        // Torso and near leg.
        {QPolygon({{186, 64}, {212, 64}, {220, 98}, {212, 118}, {188, 118}, {184, 94}}), kBody},
        {QPolygon({{212, 64}, {220, 98}, {214, 100}, {206, 68}}), kLit},
        {QPolygon({{188, 110}, {212, 110}, {212, 118}, {188, 118}}), kShade},
        {QPolygon({{188, 118}, {206, 118}, {204, 142}, {192, 142}}), kBody},
        {QPolygon({{192, 140}, {204, 140}, {206, 162}, {196, 164}}), kLit},
        {QPolygon({{194, 160}, {206, 159}, {222, 164}, {221, 169}, {193, 169}}), kBody},
        {QPolygon({{206, 160}, {222, 164}, {221, 166}, {206, 163}}), kRed},
        // Near arm, held forward; the hands at the front.
        {QPolygon({{196, 68}, {210, 66}, {222, 86}, {212, 92}}), kLit},
        {QPolygon({{212, 84}, {232, 80}, {234, 88}, {214, 94}}), kBody},
        {QPolygon({{230, 79}, {235, 80}, {235, 88}, {231, 89}}), kOrange},
        // Neck and the square helmet with its visor.
        {QPolygon({{200, 58}, {212, 58}, {212, 66}, {200, 66}}), kShade},
        {QPolygon({{194, 37}, {222, 37}, {222, 61}, {194, 61}}), kBody},
        {QPolygon({{194, 37}, {222, 37}, {218, 41}, {197, 41}}), kLit},
        {QPolygon({{214, 44}, {223, 44}, {223, 53}, {214, 53}}), kOrange},
        {QPolygon({{214, 53}, {223, 53}, {223, 55}, {214, 55}}), kRed},
        {QPolygon({{194, 56}, {222, 56}, {222, 61}, {194, 61}}), kShade},
    };
    return facets;
}

}  // namespace

QImage PaintJetpackCraft() {
    QImage image(441, 210, QImage::Format_RGB32);
    image.fill(kMargin);
    QPainter p(&image);
    p.fillRect(QRect(QPoint(86, 12), QPoint(353, 197)), kField);
    for (const Facet& f : Figure()) FlightFlat(p, f.shape, f.colour);
    return image;
}
