// Draws the sample photos and profile pictures of the bundled front end: landscapes, party
// scenes, portraits and abstract art, all made from paths and gradients here, so every picture
// is our own and can be regenerated at will.
//
//   quillary-frontend-samples resources/frontend/api/3.4
//
// writes photos/<name>.jpg (1080 x 1080) and profiles/<user>.jpg (150 x 150) below the given
// folder. The drawing is deterministic (fixed random seeds), so running it again gives the same
// files.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Both outputs are square; these sizes become the s argument that every draw function scales its
// coordinates by.
constexpr int kPhotoSize = 1080;
constexpr int kProfileSize = 150;

// QSaveFile writes to a temporary file, and the target is replaced only if opening, JPEG encoding
// at quality 88 and commit all succeed. A failure prints to stderr and returns false; success
// prints the path on stdout.
bool writeJpeg(const QImage& image, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "JPEG", 88) || !file.commit()) {
        std::fprintf(stderr, "quillary-frontend-samples: can't write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Makes an opaque RGB32 square pre-filled with black, so pixels the draw code never touches are
// defined. It turns on antialiasing and passes the size as a double so drawings can use fractions
// of it.
QImage canvas(int size, const std::function<void(QPainter&, double)>& draw) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    draw(painter, size);
    return image;
}

double uniform(QRandomGenerator& random, double from, double to) {
    return from + random.generateDouble() * (to - from);
}

// The colour arrives by value, so the caller's colour keeps its alpha.
QColor withAlpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

// Stop positions run from 0 at area's top to 1 at its bottom. Because the gradient is anchored to
// area rather than the image, a band such as the lake gets the whole stop range within its own
// height.
void fillVertical(QPainter& painter, QRectF area,
                  const std::vector<std::pair<double, QColor>>& stops) {
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    for (const auto& [at, colour] : stops) {
        gradient.setColorAt(at, colour);
    }
    painter.fillRect(area, gradient);
}

// A soft round glow: full colour in the middle, fading out at `radius`.
void drawGlow(QPainter& painter, QPointF centre, double radius, const QColor& colour) {
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0.0, colour);
    glow.setColorAt(1.0, withAlpha(colour, 0));
    // Leaves the pen at NoPen and the radial brush set. Code drawing right after a glow inherits
    // both, which is why the sun discs that follow have no outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius, radius);
}

// A mountain ridge across the whole width, from `baseline` up to peaks of up to `height`.
QPainterPath ridge(QRandomGenerator& random, double width, double baseline, double height,
                   int peaks, double bottom) {
    // Closed outline that starts at bottom on the left edge, climbs, zigzags through one peak and
    // one saddle per slot, and ends at bottom on the right edge, so it always spans 0 to width.
    QPainterPath path;
    path.moveTo(0, bottom);
    path.lineTo(0, baseline - uniform(random, 0.2, 0.5) * height);
    // Each slot is width / peaks wide. With width 1080 and 4 peaks, step is 270, and peak 1 falls
    // between 351 and 459. Peaks rise 55–100% of height and saddles 10–45%. Each ridge uses 1 + 3
    // × peaks random draws.
    const double step = width / peaks;
    for (int i = 0; i < peaks; ++i) {
        const double x = step * (i + uniform(random, 0.3, 0.7));
        path.lineTo(x, baseline - uniform(random, 0.55, 1.0) * height);
        path.lineTo(step * (i + 1), baseline - uniform(random, 0.1, 0.45) * height);
    }
    path.lineTo(width, bottom);
    path.closeSubpath();
    return path;
}

void drawStars(QPainter& painter, QRandomGenerator& random, QRectF area, int count) {
    // The pen is cleared once; each star then takes four draws: x, y, a radius of 0.8–2.6 px and
    // an alpha of 90–255 truncated to int.
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QPointF at(uniform(random, area.left(), area.right()),
                         uniform(random, area.top(), area.bottom()));
        const double radius = uniform(random, 0.8, 2.6);
        painter.setBrush(QColor(255, 255, 240, static_cast<int>(uniform(random, 90, 255))));
        painter.drawEllipse(at, radius, radius);
    }
}

// Out-of-focus lights: translucent discs with a brighter rim.
void drawBokeh(QPainter& painter, QRandomGenerator& random, QRectF area, int count,
               const std::vector<QColor>& palette, double minRadius, double maxRadius) {
    for (int i = 0; i < count; ++i) {
        const QPointF at(uniform(random, area.left(), area.right()),
                         uniform(random, area.top(), area.bottom()));
        const double radius = uniform(random, minRadius, maxRadius);
        // bounded(n) returns an index in [0, n), so every palette entry can be chosen.
        const QColor colour = palette[random.bounded(static_cast<int>(palette.size()))];
        QRadialGradient disc(at, radius);
        // Alpha 60 inside, 90 at 85% of the radius, then 0 at the edge: the peak near the rim
        // gives the brighter ring.
        disc.setColorAt(0.0, withAlpha(colour, 60));
        disc.setColorAt(0.85, withAlpha(colour, 90));
        disc.setColorAt(1.0, withAlpha(colour, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(at, radius, radius);
    }
}

void drawConfetti(QPainter& painter, QRandomGenerator& random, QRectF area, int count,
                  const std::vector<QColor>& palette) {
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        // save/restore keep each piece's translate and rotate from stacking onto the next, and
        // also restore the caller's brush and transform afterwards.
        painter.save();
        painter.translate(uniform(random, area.left(), area.right()),
                          uniform(random, area.top(), area.bottom()));
        painter.rotate(uniform(random, 0, 360));
        painter.setBrush(palette[random.bounded(static_cast<int>(palette.size()))]);
        // bounded(3) is 0 about one time in three, giving a dot of radius 5–10. Otherwise the
        // piece is a strip centred on the origin, w by w / 2.5; w = 20 gives a 20 × 8 rectangle
        // from (-10, -4).
        if (random.bounded(3) == 0) {
            const double r = uniform(random, 5, 10);
            painter.drawEllipse(QPointF(0, 0), r, r);
        } else {
            const double w = uniform(random, 10, 22);
            painter.drawRect(QRectF(-w / 2, -w / 5, w, w / 2.5));
        }
        painter.restore();
    }
}

// A cone of stage light from `source` spreading towards `target`.
void drawBeam(QPainter& painter, QPointF source, QPointF target, double spread,
              const QColor& colour) {
    const QPointF along = target - source;
    const double length = std::hypot(along.x(), along.y());
    // across is the unit normal of source→target scaled by spread, so the far edge is 2 × spread
    // wide. With source (0,0), target (0,100) and spread 10, across is (-10, 0) and the far
    // corners are (-10,100) and (10,100).
    const QPointF across(-along.y() / length * spread, along.x() / length * spread);
    QPolygonF cone;
    cone << source << target + across << target - across;
    QLinearGradient fade(source, target);
    // The fill fades along the beam's axis, from alpha 170 at the source to fully transparent at
    // the far edge.
    fade.setColorAt(0.0, withAlpha(colour, 170));
    fade.setColorAt(1.0, withAlpha(colour, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fade);
    painter.drawPolygon(cone);
}

// A faceless head-and-shoulders figure centred on `centre`.x, head centre at `centre`.
struct Figure {
    // Brace initialisers elsewhere fill these fields by position: skin, hair, top, hair style,
    // glasses, party hat. Reordering the fields changes every figure.
    QColor skin;
    QColor hair;
    QColor top;
    // Selects the cap shape in drawFigure. Long also adds a darker back piece that is drawn before
    // the body so the shoulders cover it.
    enum class Hair { Short, Long, Bun, Curly } hairStyle = Hair::Short;
    // Defaults apply only when an initialiser stops before these fields; every figure shown spells
    // out all six.
    bool glasses = false;
    bool partyHat = false;
};

// Paints back to front, since later fills cover earlier ones: long back hair, body, neck, head,
// hair, then glasses and hat. Every size is a multiple of headRadius, so the same figure scales
// from a 150 px profile to a 1080 px photo.
void drawFigure(QPainter& painter, QPointF centre, double headRadius, const Figure& figure) {
    const double r = headRadius;
    painter.setPen(Qt::NoPen);

    if (figure.hairStyle == Figure::Hair::Long) {
        QPainterPath back;
        // Spans 2.3 r wide, from 0.9 r above the head centre to 2.0 r below it, with rounded
        // corners.
        back.addRoundedRect(QRectF(centre.x() - r * 1.15, centre.y() - r * 0.9, r * 2.3, r * 2.9),
                            r * 0.9, r * 0.9);
        painter.setBrush(figure.hair.darker(115));
        painter.drawPath(back);
    }

    // Shoulders and top.
    QPainterPath body;
    // The outline runs from 5 r below the head centre on the left, over both shoulders to a crest
    // 0.3 r above shoulderY on the centre line, and back down to 5 r on the right.
    const double shoulderY = centre.y() + r * 1.55;
    body.moveTo(centre.x() - r * 2.6, centre.y() + r * 5);
    body.cubicTo(centre.x() - r * 2.6, shoulderY, centre.x() - r * 1.6, shoulderY - r * 0.25,
                 centre.x(), shoulderY - r * 0.3);
    body.cubicTo(centre.x() + r * 1.6, shoulderY - r * 0.25, centre.x() + r * 2.6, shoulderY,
                 centre.x() + r * 2.6, centre.y() + r * 5);
    body.closeSubpath();
    // A diagonal gradient from the upper-left shoulder to the lower-right corner, lighter at the
    // start and darker at the end.
    QLinearGradient cloth(centre.x() - r * 2.6, shoulderY, centre.x() + r * 2.6,
                          centre.y() + r * 5);
    cloth.setColorAt(0.0, figure.top.lighter(125));
    cloth.setColorAt(1.0, figure.top.darker(140));
    painter.setBrush(cloth);
    painter.drawPath(body);

    // Neck.
    painter.setBrush(figure.skin.darker(115));
    // The neck runs from 0.6 r to 1.5 r below centre. Drawn before the head, so the head's lower
    // edge overlaps its top.
    painter.drawRoundedRect(QRectF(centre.x() - r * 0.38, centre.y() + r * 0.6, r * 0.76, r * 0.9),
                            r * 0.2, r * 0.2);

    // Head with a light from the upper left.
    QRadialGradient face(centre - QPointF(r * 0.35, r * 0.4), r * 1.4);
    face.setColorAt(0.0, figure.skin.lighter(115));
    face.setColorAt(1.0, figure.skin.darker(118));
    painter.setBrush(face);
    // The ellipse spans 1.76 r wide and 2.05 r tall from 1 r above centre, so its middle sits
    // 0.025 r below centre.
    painter.drawEllipse(QRectF(centre.x() - r * 0.88, centre.y() - r, r * 1.76, r * 2.05));

    // One hair brush serves every style in the switch below.
    painter.setBrush(figure.hair);
    switch (figure.hairStyle) {
    // Short and Long share a cap. The outer curve goes over the crown, and an asymmetric inner
    // curve returns to the start, leaving the face uncovered.
    case Figure::Hair::Short:
    case Figure::Hair::Long: {
        QPainterPath cap;
        cap.moveTo(centre.x() - r * 0.95, centre.y() + r * 0.1);
        cap.cubicTo(centre.x() - r * 1.05, centre.y() - r * 1.3, centre.x() + r * 1.05,
                    centre.y() - r * 1.3, centre.x() + r * 0.95, centre.y() + r * 0.1);
        cap.cubicTo(centre.x() + r * 0.7, centre.y() - r * 0.55, centre.x() - r * 0.2,
                    centre.y() - r * 0.75, centre.x() - r * 0.95, centre.y() + r * 0.1);
        painter.drawPath(cap);
        break;
    }
    case Figure::Hair::Bun: {
        // The bun is drawn first, 1.25 r above centre; the cap then covers its lower part.
        painter.drawEllipse(QPointF(centre.x(), centre.y() - r * 1.25), r * 0.5, r * 0.45);
        QPainterPath cap;
        cap.moveTo(centre.x() - r * 0.92, centre.y() - r * 0.05);
        cap.cubicTo(centre.x() - r * 0.95, centre.y() - r * 1.25, centre.x() + r * 0.95,
                    centre.y() - r * 1.25, centre.x() + r * 0.92, centre.y() - r * 0.05);
        cap.quadTo(centre.x(), centre.y() - r * 0.75, centre.x() - r * 0.92, centre.y() - r * 0.05);
        painter.drawPath(cap);
        break;
    }
    case Figure::Hair::Curly:
        // Nine circles of radius 0.42 r along an arc: the angle runs from 1.05π to 1.95π in steps
        // of 0.1125π. Sine is negative there and screen y grows downward, so every circle sits on
        // the upper half of the head.
        for (int i = 0; i < 9; ++i) {
            const double a = kPi * (1.05 + 0.9 * i / 8.0);
            painter.drawEllipse(QPointF(centre.x() + std::cos(a) * r * 0.85,
                                        centre.y() - r * 0.1 + std::sin(a) * r * 0.95),
                                r * 0.42, r * 0.42);
        }
        break;
    }

    if (figure.glasses) {
        painter.setBrush(QColor(20, 20, 28, 235));
        const double y = centre.y() + r * 0.05;
        // Two lenses 0.68 r wide on either side of centre, a bridge between them, then a faint
        // highlight on each lens.
        painter.drawRoundedRect(QRectF(centre.x() - r * 0.78, y - r * 0.2, r * 0.68, r * 0.42),
                                r * 0.15, r * 0.15);
        painter.drawRoundedRect(QRectF(centre.x() + r * 0.1, y - r * 0.2, r * 0.68, r * 0.42),
                                r * 0.15, r * 0.15);
        painter.drawRect(QRectF(centre.x() - r * 0.12, y - r * 0.08, r * 0.24, r * 0.07));
        painter.setBrush(QColor(255, 255, 255, 90));
        painter.drawEllipse(QPointF(centre.x() - r * 0.6, y - r * 0.08), r * 0.09, r * 0.05);
        painter.drawEllipse(QPointF(centre.x() + r * 0.28, y - r * 0.08), r * 0.09, r * 0.05);
    }

    if (figure.partyHat) {
        QPolygonF hat;
        hat << QPointF(centre.x() - r * 0.55, centre.y() - r * 0.8)
            << QPointF(centre.x() + r * 0.45, centre.y() - r * 1.02)
            << QPointF(centre.x() + r * 0.15, centre.y() - r * 2.3);
        // With RepeatSpread and a hard step between 0.49 and 0.5, the gradient repeats two-colour
        // bands. setFinalStop sets the period to the start-to-end distance, about 0.38 r, so
        // several bands fit across the hat.
        QLinearGradient stripes(centre.x() - r * 0.5, centre.y() - r, centre.x(),
                                centre.y() - r * 2);
        stripes.setSpread(QGradient::RepeatSpread);
        stripes.setColorAt(0.0, QColor(0xff, 0x4f, 0x8b));
        stripes.setColorAt(0.49, QColor(0xff, 0x4f, 0x8b));
        stripes.setColorAt(0.5, QColor(0xff, 0xd1, 0x4a));
        stripes.setColorAt(1.0, QColor(0xff, 0xd1, 0x4a));
        stripes.setFinalStop(centre.x() - r * 0.35, centre.y() - r * 1.35);
        painter.setBrush(stripes);
        painter.drawPolygon(hat);
        painter.setBrush(QColor(0xff, 0xf4, 0xd6));
        // The pompom sits on the hat polygon's apex at (x + 0.15 r, y − 2.3 r).
        painter.drawEllipse(QPointF(centre.x() + r * 0.15, centre.y() - r * 2.3), r * 0.18,
                            r * 0.18);
    }
}

// ---------------------------------------------------------------------------------------------
// Photos

void lakesideSunset(QPainter& p, double s) {
    // Each picture seeds its own generator with a fixed number, so its output repeats exactly and
    // does not depend on which pictures were drawn before it.
    QRandomGenerator random(11);
    // At 1080 px the horizon falls at about 670 px; the sky fills above it and the lake below.
    const double horizon = s * 0.62;
    fillVertical(p, QRectF(0, 0, s, horizon),
                 {{0.0, QColor(0x2b, 0x1b, 0x4f)},
                  {0.45, QColor(0xb8, 0x3b, 0x6b)},
                  {0.8, QColor(0xf2, 0x7d, 0x4a)},
                  {1.0, QColor(0xfd, 0xc8, 0x6e)}});
    drawGlow(p, QPointF(s * 0.62, horizon - s * 0.07), s * 0.32, QColor(255, 210, 120, 150));
    // No pen is set: drawGlow just left it at NoPen, so the sun has no outline.
    p.setBrush(QColor(0xff, 0xe7, 0xa8));
    p.drawEllipse(QPointF(s * 0.62, horizon - s * 0.07), s * 0.075, s * 0.075);
    const std::vector<QColor> layers{QColor(0x8c, 0x4a, 0x7c), QColor(0x5d, 0x31, 0x66),
                                     QColor(0x37, 0x20, 0x4a)};
    // Three layers drawn back to front. Heights shrink from 0.28 s to 0.21 s to 0.14 s while peaks
    // grow from 4 to 6 to 8, so nearer ridges are lower and busier.
    for (size_t i = 0; i < layers.size(); ++i) {
        p.setBrush(layers[i]);
        p.drawPath(ridge(random, s, horizon + 1, s * (0.28 - 0.07 * i), 4 + 2 * i, horizon + 1));
    }
    // The lake mirrors the sky, darker, with shimmer lines under the sun.
    fillVertical(p, QRectF(0, horizon, s, s - horizon),
                 {{0.0, QColor(0xd9, 0x74, 0x5a)},
                  {0.35, QColor(0x7a, 0x33, 0x62)},
                  {1.0, QColor(0x1d, 0x12, 0x33)}});
    for (int i = 0; i < 40; ++i) {
        // Shimmer lines spread quadratically downward: i = 0 sits 6 px below the horizon, i = 10
        // at 28 px, i = 39 at about 341 px. Alpha falls from 200 to 44, width to 35% of its draw,
        // and sideways jitter grows by 4 px per line.
        const double y = horizon + 6 + i * i * 0.22;
        const double w = uniform(random, 30, 160) * (1.0 - i / 60.0);
        const double x = s * 0.62 + uniform(random, -1, 1) * (20 + i * 4);
        p.setBrush(QColor(255, 225, 160, static_cast<int>(200 - i * 4)));
        p.drawRoundedRect(QRectF(x - w / 2, y, w, 3 + i * 0.08), 2, 2);
    }
    // Reeds in the foreground.
    p.setPen(QPen(QColor(0x14, 0x0c, 0x22), 5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 26; ++i) {
        // Reeds start at random x within the left 30% of the bottom edge and curve up 120–280 px.
        const double x = uniform(random, 0, s * 0.3);
        QPainterPath reed;
        reed.moveTo(x, s);
        reed.quadTo(x + uniform(random, -10, 25), s * 0.9, x + uniform(random, -30, 40),
                    s - uniform(random, 120, 280));
        p.drawPath(reed);
    }
    p.setPen(Qt::NoPen);
}

void cityLights(QPainter& p, double s) {
    QRandomGenerator random(23);
    fillVertical(p, QRectF(0, 0, s, s),
                 {{0.0, QColor(0x05, 0x08, 0x1c)},
                  {0.6, QColor(0x1a, 0x22, 0x5a)},
                  {0.75, QColor(0x5b, 0x3a, 0x7a)},
                  {1.0, QColor(0x0b, 0x0d, 0x22)}});
    drawStars(p, random, QRectF(0, 0, s, s * 0.5), 160);
    drawGlow(p, QPointF(s * 0.78, s * 0.2), s * 0.16, QColor(220, 230, 255, 90));
    p.setBrush(QColor(0xf4, 0xf1, 0xe4));
    p.drawEllipse(QPointF(s * 0.78, s * 0.2), s * 0.06, s * 0.06);
    const double street = s * 0.8;
    // Layer 0 is a taller, lighter skyline (up to 0.5 s). Layer 1 is drawn over it, shorter (up to
    // 0.36 s) and darker.
    for (int layer = 0; layer < 2; ++layer) {
        // Starting at -20 puts the first tower partly off the left edge. The loop stops only once
        // a tower starts at or past s, so the last tower can run past the right edge.
        double x = -20;
        while (x < s) {
            const double w = uniform(random, 60, 150);
            const double h = uniform(random, 0.18, layer == 0 ? 0.5 : 0.36) * s;
            const QRectF tower(x, street - h, w, h);
            p.setBrush(layer == 0 ? QColor(0x17, 0x1a, 0x3a) : QColor(0x0c, 0x0e, 0x22));
            p.drawRect(tower);
            // Window slots every 26 px down from 14 px below the roof and every 20 px across. A
            // slot is lit with 35% chance in layer 0 and 50% in layer 1, and 3 of 4 lit windows
            // get the warm colour.
            for (double wy = tower.top() + 14; wy < street - 20; wy += 26) {
                for (double wx = tower.left() + 10; wx < tower.right() - 14; wx += 20) {
                    if (random.bounded(100) < (layer == 0 ? 35 : 50)) {
                        const bool warm = random.bounded(4) != 0;
                        p.setBrush(warm ? QColor(255, 214, 130, 230) : QColor(150, 220, 255, 200));
                        p.drawRect(QRectF(wx, wy, 9, 13));
                    }
                }
            }
            // A gap of 2–18 px separates neighbouring towers.
            x += w + uniform(random, 2, 18);
        }
    }
    // Wet street with reflected lights.
    fillVertical(p, QRectF(0, street, s, s - street),
                 {{0.0, QColor(0x1b, 0x16, 0x36)}, {1.0, QColor(0x06, 0x06, 0x12)}});
    for (int i = 0; i < 60; ++i) {
        const double x = uniform(random, 0, s);
        const double y = uniform(random, street + 8, s);
        // bounded(2) yields 0 or 1, so the two reflection colours are equally likely.
        const QColor colour = random.bounded(2) ? QColor(255, 190, 110) : QColor(255, 70, 90);
        p.setBrush(withAlpha(colour, 120));
        p.drawRoundedRect(QRectF(x, y, uniform(random, 3, 8), uniform(random, 20, 60)), 3, 3);
    }
}

void confettiDance(QPainter& p, double s) {
    QRandomGenerator random(37);
    // Centred above the middle with radius 0.9 s, the gradient reaches every corner.
    QRadialGradient room(QPointF(s * 0.5, s * 0.35), s * 0.9);
    room.setColorAt(0.0, QColor(0x5a, 0x1d, 0x7a));
    room.setColorAt(1.0, QColor(0x12, 0x05, 0x24));
    p.fillRect(QRectF(0, 0, s, s), room);
    // The three beams start on the top edge and end on the bottom edge, crossing each other.
    drawBeam(p, QPointF(s * 0.1, 0), QPointF(s * 0.55, s), s * 0.14, QColor(0x31, 0xd5, 0xff));
    drawBeam(p, QPointF(s * 0.9, 0), QPointF(s * 0.4, s), s * 0.14, QColor(0xff, 0x3d, 0xa5));
    drawBeam(p, QPointF(s * 0.5, 0), QPointF(s * 0.8, s), s * 0.1, QColor(0xff, 0xd2, 0x4a));
    const std::vector<QColor> lights{QColor(0xff, 0x6b, 0xd6), QColor(0x6b, 0xd8, 0xff),
                                     QColor(0xff, 0xe0, 0x7a), QColor(0xa2, 0x7b, 0xff)};
    drawBokeh(p, random, QRectF(0, 0, s, s * 0.7), 45, lights, 25, 90);
    // Dancers: silhouettes with raised arms.
    p.setBrush(QColor(0x0d, 0x03, 0x18));
    // Seven dancers spaced 0.145 s apart from 0.07 s, each jittered ±20 px; the last centre is
    // near 1015 px at 1080.
    for (int i = 0; i < 7; ++i) {
        const double x = s * (0.07 + i * 0.145) + uniform(random, -20, 20);
        const double top = s * uniform(random, 0.62, 0.72);
        p.drawEllipse(QPointF(x, top), s * 0.045, s * 0.052);
        QPainterPath body;
        body.moveTo(x - s * 0.1, s);
        body.quadTo(x - s * 0.09, top + s * 0.08, x, top + s * 0.07);
        body.quadTo(x + s * 0.09, top + s * 0.08, x + s * 0.1, s);
        p.drawPath(body);
        // Only even-indexed dancers raise arms. The pen is set for the two arm strokes and cleared
        // again so the next head and body have no outline.
        if (i % 2 == 0) {
            QPen arm(QColor(0x0d, 0x03, 0x18), s * 0.026, Qt::SolidLine, Qt::RoundCap);
            p.setPen(arm);
            p.drawLine(QPointF(x - s * 0.055, top + s * 0.1),
                       QPointF(x - s * 0.1, top - s * uniform(random, 0.1, 0.16)));
            p.drawLine(QPointF(x + s * 0.055, top + s * 0.1),
                       QPointF(x + s * 0.11, top - s * uniform(random, 0.08, 0.15)));
            p.setPen(Qt::NoPen);
        }
    }
    // Confetti is drawn last so it lies over the dancers.
    drawConfetti(p, random, QRectF(0, 0, s, s), 260,
                 {QColor(0xff, 0x4f, 0x8b), QColor(0xff, 0xd1, 0x4a), QColor(0x4a, 0xe3, 0xff),
                  QColor(0x9d, 0xff, 0x6b), QColor(0xff, 0xff, 0xff)});
}

void goldenPortrait(QPainter& p, double s) {
    QRandomGenerator random(41);
    fillVertical(p, QRectF(0, 0, s, s),
                 {{0.0, QColor(0xf6, 0xb0, 0x5a)},
                  {0.55, QColor(0xd9, 0x5d, 0x5d)},
                  {1.0, QColor(0x5c, 0x25, 0x5c)}});
    drawBokeh(p, random, QRectF(0, 0, s, s * 0.8), 30,
              {QColor(255, 240, 200), QColor(255, 200, 140), QColor(255, 160, 180)}, 30, 110);
    drawGlow(p, QPointF(s * 0.5, s * 0.45), s * 0.4, QColor(255, 235, 190, 120));
    // By position: Long hair, glasses on, party hat on.
    Figure figure{QColor(0xc6, 0x8b, 0x63),
                  QColor(0x2a, 0x1a, 0x14),
                  QColor(0x1f, 0x6f, 0x8b),
                  Figure::Hair::Long,
                  true,
                  true};
    // headRadius is 0.16 s, so the body bottom at 0.47 s + 5 r = 1.27 s lies below the canvas and
    // the shoulders run off the lower edge.
    drawFigure(p, QPointF(s * 0.5, s * 0.47), s * 0.16, figure);
    // Confetti is confined to the top half, above and around the head.
    drawConfetti(p, random, QRectF(0, 0, s, s * 0.5), 70,
                 {QColor(0xff, 0xf4, 0xd6), QColor(0xff, 0x4f, 0x8b), QColor(0x4a, 0xe3, 0xff)});
}

void beachDay(QPainter& p, double s) {
    QRandomGenerator random(53);
    const double horizon = s * 0.55;
    fillVertical(p, QRectF(0, 0, s, horizon),
                 {{0.0, QColor(0x2f, 0x8f, 0xe0)}, {1.0, QColor(0xa8, 0xe0, 0xff)}});
    drawGlow(p, QPointF(s * 0.22, s * 0.18), s * 0.2, QColor(255, 255, 220, 160));
    p.setBrush(QColor(0xff, 0xf6, 0xc8));
    p.drawEllipse(QPointF(s * 0.22, s * 0.18), s * 0.07, s * 0.07);
    // Clouds.
    p.setBrush(QColor(255, 255, 255, 220));
    // Each cloud is five ellipses spaced 0.045 s apart, with odd-indexed ones raised by 0.02 s.
    for (const QPointF cloud : {QPointF(s * 0.6, s * 0.15), QPointF(s * 0.85, s * 0.3)}) {
        for (int i = 0; i < 5; ++i) {
            p.drawEllipse(cloud + QPointF((i - 2) * s * 0.045, (i % 2) * -s * 0.02), s * 0.05,
                          s * 0.04);
        }
    }
    fillVertical(p, QRectF(0, horizon, s, s * 0.2),
                 {{0.0, QColor(0x0b, 0x6e, 0x9c)}, {1.0, QColor(0x27, 0xc1, 0xc4)}});
    p.setPen(QPen(QColor(255, 255, 255, 150), 4, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 30; ++i) {
        // Wave strokes stay inside the sea band, between 10 px and 0.19 s below the horizon.
        const double y = uniform(random, horizon + 10, horizon + s * 0.19);
        const double x = uniform(random, 0, s);
        p.drawLine(QPointF(x, y), QPointF(x + uniform(random, 20, 70), y));
    }
    p.setPen(Qt::NoPen);
    QPainterPath sand;
    sand.moveTo(0, s * 0.78);
    sand.cubicTo(s * 0.3, s * 0.72, s * 0.7, s * 0.8, s, s * 0.74);
    sand.lineTo(s, s);
    sand.lineTo(0, s);
    sand.closeSubpath();
    QLinearGradient sandFill(0, s * 0.72, 0, s);
    sandFill.setColorAt(0.0, QColor(0xf7, 0xdf, 0xa8));
    sandFill.setColorAt(1.0, QColor(0xe0, 0xb0, 0x72));
    p.setBrush(sandFill);
    p.drawPath(sand);
    // Foam line where the sea meets the sand.
    p.setPen(QPen(QColor(255, 255, 255, 210), 8, Qt::SolidLine, Qt::RoundCap));
    // Without NoBrush the open foam path would be filled as well as stroked.
    p.setBrush(Qt::NoBrush);
    QPainterPath foam;
    foam.moveTo(0, s * 0.775);
    // Same curve as the sand edge, shifted 0.005 s up so the stroke traces the waterline.
    foam.cubicTo(s * 0.3, s * 0.715, s * 0.7, s * 0.795, s, s * 0.735);
    p.drawPath(foam);
    // Palm tree.
    p.setPen(QPen(QColor(0x6b, 0x45, 0x2a), 26, Qt::SolidLine, Qt::RoundCap));
    QPainterPath trunk;
    trunk.moveTo(s * 0.8, s * 0.97);
    // The trunk ends exactly at the crown point where the fronds start.
    trunk.cubicTo(s * 0.78, s * 0.7, s * 0.72, s * 0.5, s * 0.64, s * 0.33);
    p.drawPath(trunk);
    p.setPen(Qt::NoPen);
    const QPointF crown(s * 0.64, s * 0.33);
    // Seven fronds fan out from -160° in 48° steps to 128°, each jittered ±8°. The gradient is set
    // in the rotated frame, so each leaf darkens toward its own base.
    for (int i = 0; i < 7; ++i) {
        p.save();
        p.translate(crown);
        p.rotate(-160 + i * 48 + uniform(random, -8, 8));
        QPainterPath frond;
        frond.moveTo(0, 0);
        frond.cubicTo(s * 0.08, -s * 0.07, s * 0.2, -s * 0.05, s * 0.27, s * 0.04);
        frond.cubicTo(s * 0.18, -s * 0.005, s * 0.09, -s * 0.01, 0, 0);
        QLinearGradient leaf(0, 0, s * 0.27, 0);
        leaf.setColorAt(0.0, QColor(0x1e, 0x7a, 0x3c));
        leaf.setColorAt(1.0, QColor(0x5c, 0xc2, 0x4e));
        p.setBrush(leaf);
        p.drawPath(frond);
        p.restore();
    }
    // A beach ball.
    const QPointF ball(s * 0.3, s * 0.88);
    const double br = s * 0.055;
    const std::vector<QColor> panels{QColor(0xff, 0x4f, 0x5b), QColor(0xff, 0xff, 0xff),
                                     QColor(0x2f, 0x8f, 0xe0), QColor(0xff, 0xd1, 0x4a)};
    for (int i = 0; i < 8; ++i) {
        p.setBrush(panels[i % panels.size()]);
        // Angles are in 1/16 degree; eight 45° wedges cycle twice through the four panel colours.
        p.drawPie(QRectF(ball.x() - br, ball.y() - br, br * 2, br * 2), i * 45 * 16, 45 * 16);
    }
    // The highlight is offset up and to the left of the ball's centre.
    drawGlow(p, ball - QPointF(br * 0.35, br * 0.35), br * 0.5, QColor(255, 255, 255, 140));
}

void concertStage(QPainter& p, double s) {
    QRandomGenerator random(67);
    p.fillRect(QRectF(0, 0, s, s), QColor(0x07, 0x05, 0x10));
    const std::vector<QColor> beams{QColor(0x7c, 0x4d, 0xff), QColor(0x00, 0xe5, 0xff),
                                    QColor(0xff, 0x2e, 0x88), QColor(0xff, 0xc4, 0x00)};
    for (int i = 0; i < 8; ++i) {
        // Eight lamps from 0.08 s to 0.92 s. Targets land anywhere in [-0.1, 1.1] s, so some beams
        // leave through the sides.
        const QPointF source(s * (0.08 + i * 0.12), s * 0.06);
        drawBeam(p, source, QPointF(uniform(random, -0.1, 1.1) * s, s * 0.85), s * 0.09,
                 beams[i % beams.size()]);
        // Each lamp's glow is drawn over its own beam's source.
        drawGlow(p, source, s * 0.05, QColor(255, 255, 255, 220));
    }
    // Haze.
    fillVertical(p, QRectF(0, s * 0.45, s, s * 0.4),
                 {{0.0, QColor(180, 140, 255, 0)}, {1.0, QColor(180, 140, 255, 70)}});
    // Truss.
    p.setBrush(QColor(0x20, 0x1c, 0x2c));
    // The truss band is drawn after the lamp glows, so it covers their upper halves.
    p.drawRect(QRectF(0, s * 0.03, s, s * 0.03));
    // Crowd with hands in the air.
    p.setBrush(QColor(0x03, 0x02, 0x08));
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 12; ++i) {
            // Row 1 is shifted 40 px right and 0.08 s lower and is drawn after row 0, so the
            // nearer row overlaps the first.
            const double x = s * (i / 11.0) + uniform(random, -25, 25) + row * 40;
            const double top = s * (0.78 + row * 0.08) + uniform(random, -15, 15);
            p.drawEllipse(QPointF(x, top), s * 0.035, s * 0.04);
            // The corner radii are fixed at 40 px rather than scaled by s.
            p.drawRoundedRect(QRectF(x - s * 0.07, top + s * 0.04, s * 0.14, s * 0.3), 40, 40);
            // About one person in three raises a hand, with a random reach and height.
            if (random.bounded(3) == 0) {
                p.setPen(QPen(QColor(0x03, 0x02, 0x08), s * 0.018, Qt::SolidLine, Qt::RoundCap));
                const QPointF hand(x + uniform(random, -40, 40),
                                   top - s * uniform(random, 0.12, 0.2));
                p.drawLine(QPointF(x + s * 0.03, top + s * 0.06), hand);
                p.setPen(Qt::NoPen);
                p.drawEllipse(hand, s * 0.014, s * 0.014);
            }
        }
    }
}

void abstractShapes(QPainter& p, double s) {
    p.fillRect(QRectF(0, 0, s, s), QColor(0xf2, 0xe9, 0xdc));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1d, 0x3a, 0x5f));
    p.drawRect(QRectF(0, s * 0.62, s, s * 0.38));
    p.setBrush(QColor(0xe6, 0x4a, 0x3c));
    p.drawEllipse(QPointF(s * 0.34, s * 0.4), s * 0.22, s * 0.22);
    p.setBrush(QColor(0xf2, 0xb7, 0x2f));
    // A half-disc over the upper half: drawPie takes 1/16-degree units, and 0 to 180 × 16 covers
    // the top.
    p.drawPie(QRectF(s * 0.5, s * 0.42, s * 0.4, s * 0.4), 0, 180 * 16);
    p.setBrush(QColor(0x2b, 0x8a, 0x7e));
    QPolygonF triangle;
    triangle << QPointF(s * 0.6, s * 0.1) << QPointF(s * 0.92, s * 0.1)
             << QPointF(s * 0.92, s * 0.4);
    p.drawPolygon(triangle);
    p.setBrush(QColor(0x14, 0x14, 0x1a));
    p.drawRect(QRectF(s * 0.08, s * 0.08, s * 0.04, s * 0.5));
    p.setPen(QPen(QColor(0x14, 0x14, 0x1a), s * 0.012));
    p.setBrush(Qt::NoBrush);
    // The same angles on drawArc stroke only the upper half circle; the brush was cleared just
    // before.
    p.drawArc(QRectF(s * 0.18, s * 0.66, s * 0.4, s * 0.4), 0, 180 * 16);
    p.drawLine(QPointF(s * 0.55, s * 0.88), QPointF(s * 0.95, s * 0.88));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xe9, 0xdc));
    // Dots in the background colour on the dark band, so they read as holes.
    for (int i = 0; i < 5; ++i) {
        p.drawEllipse(QPointF(s * (0.62 + i * 0.07), s * 0.76), s * 0.018, s * 0.018);
    }
    p.setBrush(QColor(0xe6, 0x4a, 0x3c));
    p.drawRect(QRectF(s * 0.7, s * 0.9, s * 0.2, s * 0.05));
    // A light paper grain.
    QRandomGenerator random(71);
    // 5000 2 px squares, each with alpha in [6, 18) from bounded, lightly speckling the whole
    // canvas.
    for (int i = 0; i < 5000; ++i) {
        p.setBrush(QColor(0, 0, 0, random.bounded(6, 18)));
        p.drawRect(QRectF(uniform(random, 0, s), uniform(random, 0, s), 2, 2));
    }
}

void birthdayCake(QPainter& p, double s) {
    QRandomGenerator random(83);
    QRadialGradient room(QPointF(s * 0.5, s * 0.45), s * 0.8);
    room.setColorAt(0.0, QColor(0x4a, 0x2c, 0x3c));
    room.setColorAt(1.0, QColor(0x14, 0x0b, 0x14));
    p.fillRect(QRectF(0, 0, s, s), room);
    // The bokeh stays in the upper 55% of the canvas, behind the cake.
    drawBokeh(p, random, QRectF(0, 0, s, s * 0.55), 35,
              {QColor(255, 210, 140), QColor(255, 180, 120), QColor(255, 240, 200)}, 20, 70);
    // Balloons behind the cake.
    const std::vector<std::pair<QPointF, QColor>> balloons{
        {QPointF(s * 0.15, s * 0.22), QColor(0xff, 0x4f, 0x8b)},
        {QPointF(s * 0.85, s * 0.18), QColor(0x4a, 0xb8, 0xff)},
        {QPointF(s * 0.76, s * 0.32), QColor(0xff, 0xd1, 0x4a)}};
    for (const auto& [at, colour] : balloons) {
        // Each string hangs from the balloon's lower edge, 0.09 s below its centre, and runs 0.36
        // s further down.
        p.setPen(QPen(QColor(255, 255, 255, 120), 2));
        p.drawLine(at + QPointF(0, s * 0.09), at + QPointF(s * 0.02, s * 0.45));
        p.setPen(Qt::NoPen);
        QRadialGradient shine(at - QPointF(s * 0.03, s * 0.03), s * 0.11);
        shine.setColorAt(0.0, colour.lighter(150));
        shine.setColorAt(1.0, colour.darker(120));
        p.setBrush(shine);
        p.drawEllipse(at, s * 0.075, s * 0.09);
    }
    // Table.
    fillVertical(p, QRectF(0, s * 0.8, s, s * 0.2),
                 {{0.0, QColor(0x7a, 0x4a, 0x2e)}, {1.0, QColor(0x3a, 0x20, 0x14)}});
    p.setBrush(QColor(0xf4, 0xf0, 0xe8));
    // A plate ellipse under the lower tier's base.
    p.drawEllipse(QPointF(s * 0.5, s * 0.81), s * 0.34, s * 0.05);
    // Two tiers.
    const auto tier = [&](double centreX, double bottom, double width, double height,
                          const QColor& colour) {
        // A horizontal gradient shades the cylinder's side; both y values are 0 because only x
        // matters for it.
        QLinearGradient side(centreX - width / 2, 0, centreX + width / 2, 0);
        side.setColorAt(0.0, colour.darker(115));
        side.setColorAt(0.4, colour.lighter(110));
        side.setColorAt(1.0, colour.darker(125));
        p.setBrush(side);
        p.drawRect(QRectF(centreX - width / 2, bottom - height, width, height));
        // A bottom ellipse rounds the base; a lighter ellipse at the top then forms the top face.
        p.drawEllipse(QPointF(centreX, bottom), width / 2, width * 0.08);
        p.setBrush(colour.lighter(118));
        p.drawEllipse(QPointF(centreX, bottom - height), width / 2, width * 0.08);
        // Icing drips.
        p.setBrush(QColor(0xff, 0xf8, 0xf0));
        // Nine drips centred at left + width × (i + 0.5) / 9, each hanging from the top edge by
        // 20–45% of the tier height. They draw from the shared generator in tier-call order.
        for (int i = 0; i < 9; ++i) {
            const double x = centreX - width / 2 + width * (i + 0.5) / 9;
            p.drawRoundedRect(QRectF(x - width * 0.03, bottom - height, width * 0.06,
                                     height * uniform(random, 0.2, 0.45)),
                              width * 0.03, width * 0.03);
        }
    };
    // The lower tier's top is at 0.62 s. The upper tier's base at 0.6 s falls inside that top
    // ellipse, so it sits on the face.
    tier(s * 0.5, s * 0.8, s * 0.52, s * 0.18, QColor(0xf3, 0x9a, 0xb8));
    tier(s * 0.5, s * 0.6, s * 0.34, s * 0.14, QColor(0xb8, 0x8c, 0xf0));
    // Candles and flames.
    for (int i = 0; i < 5; ++i) {
        const double x = s * (0.4 + i * 0.05);
        // The upper tier's top is at 0.6 s − 0.14 s = 0.46 s, and even candles span 0.39 s to 0.46
        // s, landing exactly on it. Odd candles start 0.015 s lower.
        const double top = s * 0.39 + (i % 2) * s * 0.015;
        p.setBrush(i % 2 ? QColor(0x7c, 0xd6, 0xff) : QColor(0xff, 0xe0, 0x7a));
        p.drawRect(QRectF(x - 7, top, 14, s * 0.07));
        // Glow radius and flame size are fixed pixels: a flame runs from 42 px to 4 px above the
        // candle top, unscaled by s.
        drawGlow(p, QPointF(x, top - 22), 55, QColor(255, 200, 100, 140));
        QPainterPath flame;
        flame.moveTo(x, top - 42);
        flame.cubicTo(x + 14, top - 20, x + 10, top - 4, x, top - 4);
        flame.cubicTo(x - 10, top - 4, x - 14, top - 20, x, top - 42);
        QRadialGradient hot(QPointF(x, top - 14), 24);
        hot.setColorAt(0.0, QColor(255, 255, 230));
        hot.setColorAt(1.0, QColor(255, 150, 40));
        p.setBrush(hot);
        p.drawPath(flame);
    }
}

void auroraForest(QPainter& p, double s) {
    QRandomGenerator random(97);
    fillVertical(p, QRectF(0, 0, s, s),
                 {{0.0, QColor(0x02, 0x06, 0x17)},
                  {0.7, QColor(0x0b, 0x2a, 0x3a)},
                  {1.0, QColor(0x10, 0x1c, 0x2a)}});
    drawStars(p, random, QRectF(0, 0, s, s * 0.7), 220);
    // Curtains of light: many thin vertical strokes along a wavy line.
    const std::vector<QColor> tones{QColor(0x3d, 0xff, 0xa8), QColor(0x2b, 0xd9, 0xc9),
                                    QColor(0xa0, 0x7b, 0xff)};
    for (int band = 0; band < 3; ++band) {
        const double phase = band * 1.7;
        const double base = s * (0.35 + band * 0.08);
        // Columns are 3 px wide and run up to kPhotoSize, giving 360 per band.
        for (int x = 0; x < kPhotoSize; x += 3) {
            // Two sines set each column's lower edge. At x = 0 in band 0 the phase is 0, so y is
            // 0.35 s and the height 0.18 s.
            const double y = base + std::sin(x / s * 5.5 + phase) * s * 0.07 +
                             std::sin(x / s * 13 + phase * 2) * s * 0.02;
            const double height = s * (0.18 + 0.08 * std::sin(x / s * 9 + phase));
            // Transparent at the top, strongest at the lower edge y, where a lighter tone gives
            // the bright fringe.
            QLinearGradient curtain(0, y - height, 0, y);
            const QColor tone = tones[band];
            curtain.setColorAt(0.0, withAlpha(tone, 0));
            curtain.setColorAt(0.8, withAlpha(tone, 60));
            curtain.setColorAt(1.0, withAlpha(tone.lighter(130), 110));
            p.fillRect(QRectF(x, y - height, 3, height), curtain);
        }
    }
    // Snowy ground and pines.
    QPainterPath ground;
    ground.moveTo(0, s * 0.86);
    ground.cubicTo(s * 0.3, s * 0.82, s * 0.6, s * 0.9, s, s * 0.84);
    ground.lineTo(s, s);
    ground.lineTo(0, s);
    ground.closeSubpath();
    p.setBrush(QColor(0xc8, 0xd8, 0xe8));
    p.drawPath(ground);
    p.setBrush(QColor(0x03, 0x0a, 0x10));
    // Fourteen pines spread evenly across the width with ±20 px jitter, all standing at 0.88 s.
    for (int i = 0; i < 14; ++i) {
        const double x = s * (i / 13.0) + uniform(random, -20, 20);
        const double height = s * uniform(random, 0.18, 0.36);
        const double bottom = s * 0.88;
        QPolygonF tree;
        const int tiers = 4;
        tree << QPointF(x, bottom - height);
        // The outline runs down the right side, then up the left. Each tier adds an outer point at
        // half and a notch at 0.4 × half. For height 300, tier 4 has half 36 + 15 = 51 and its
        // notch at 20.4.
        for (int t = 1; t <= tiers; ++t) {
            const double y = bottom - height + height * t / tiers;
            const double half = height * 0.12 * t / tiers + height * 0.05;
            tree << QPointF(x + half, y) << QPointF(x + half * 0.4, y);
        }
        for (int t = tiers; t >= 1; --t) {
            const double y = bottom - height + height * t / tiers;
            const double half = height * 0.12 * t / tiers + height * 0.05;
            tree << QPointF(x - half * 0.4, y) << QPointF(x - half, y);
        }
        p.drawPolygon(tree);
    }
}

void discoBall(QPainter& p, double s) {
    QRandomGenerator random(101);
    p.fillRect(QRectF(0, 0, s, s), QColor(0x0a, 0x06, 0x16));
    const QPointF centre(s * 0.5, s * 0.3);
    const double radius = s * 0.17;
    // Light specks thrown around the room.
    for (int i = 0; i < 140; ++i) {
        const double a = uniform(random, 0, 2 * kPi);
        const double d = uniform(random, radius * 1.3, s * 0.9);
        // Vertical distance is scaled by 0.8, so specks lie on a flattened ring at least 1.3 ball
        // radii from the centre.
        const QPointF at = centre + QPointF(std::cos(a) * d, std::sin(a) * d * 0.8);
        // A random hue at fixed saturation and value.
        const QColor colour = QColor::fromHsv(random.bounded(360), 120, 255);
        drawGlow(p, at, uniform(random, 4, 14), withAlpha(colour, 200));
    }
    // Dance floor in perspective.
    const double floorTop = s * 0.62;
    const int columns = 8;
    for (int row = 0; row < 6; ++row) {
        const double t0 = row / 6.0;
        const double t1 = (row + 1) / 6.0;
        // Squaring t makes rows taller toward the viewer. At 1080 px the floor is about 410 px
        // high; row 0 covers about 11 px and row 5 about 125 px.
        const double y0 = floorTop + (s - floorTop) * t0 * t0;
        const double y1 = floorTop + (s - floorTop) * t1 * t1;
        for (int c = 0; c < columns; ++c) {
            // Spread widens from 0.4 at the far edge to 1.0 at the near edge. At t = 1, column 0
            // starts at −0.3 s and column 8 ends at 1.3 s, so the nearest row runs past both
            // sides.
            const auto xAt = [&](double t, int column) {
                const double spread = 0.4 + 0.6 * t;
                return s * 0.5 + (column - columns / 2.0) * s / columns * spread * 1.6;
            };
            QPolygonF tile;
            tile << QPointF(xAt(t0, c), y0) << QPointF(xAt(t0, c + 1), y0)
                 << QPointF(xAt(t1, c + 1), y1) << QPointF(xAt(t1, c), y1);
            // Hue steps 50 per row and 37 per column; (row + c) % 2 alternates value 255 and 120
            // in a checkerboard.
            const QColor colour =
                QColor::fromHsv((row * 50 + c * 37) % 360, 200, (row + c) % 2 ? 255 : 120);
            p.setBrush(withAlpha(colour, 200));
            // A thick pen in the background colour leaves gaps between the tiles.
            p.setPen(QPen(QColor(0x0a, 0x06, 0x16), 4));
            p.drawPolygon(tile);
        }
    }
    p.setPen(Qt::NoPen);
    // The ball: a grid of mirror facets shaded like a sphere.
    p.setPen(QPen(QColor(0x55, 0x55, 0x60), 2));
    // The hanging wire runs from the top edge to the ball's top point.
    p.drawLine(QPointF(centre.x(), 0), QPointF(centre.x(), centre.y() - radius));
    p.setPen(Qt::NoPen);
    drawGlow(p, centre, radius * 1.6, QColor(200, 200, 255, 70));
    const int rows = 16;
    for (int r = 0; r < rows; ++r) {
        // Sixteen latitude rows from −π/2 to π/2. Facets per row follow the cosine of the
        // mid-latitude, at least 4. The top row's cosine is about 0.098, and 22 × 0.098 truncates
        // to 2, so max gives 4; the equator rows get 21.
        const double lat0 = -kPi / 2 + kPi * r / rows;
        const double lat1 = -kPi / 2 + kPi * (r + 1) / rows;
        const int facets = std::max(4, static_cast<int>(22 * std::cos((lat0 + lat1) / 2)));
        for (int f = 0; f < facets; ++f) {
            // Only the front hemisphere is drawn. point projects orthographically: x from sin(lon)
            // × cos(lat), y from sin(lat).
            const double lon0 = -kPi / 2 + kPi * f / facets;
            const double lon1 = -kPi / 2 + kPi * (f + 1) / facets;
            const auto point = [&](double lat, double lon) {
                return centre +
                       QPointF(std::sin(lon) * std::cos(lat) * radius, std::sin(lat) * radius);
            };
            QPolygonF facet;
            facet << point(lat0, lon0) << point(lat0, lon1) << point(lat1, lon1)
                  << point(lat1, lon0);
            // A light term peaks to the upper left. grey is 60 + 150 × light ± 30, clamped to [20,
            // 255], and about one facet in 14 is pure white.
            const double light = 0.5 + 0.5 * std::cos((lon0 + 0.6) * 1.2) * std::cos(lat0 + 0.5);
            int grey = static_cast<int>(60 + light * 150 + uniform(random, -30, 30));
            grey = std::clamp(grey, 20, 255);
            p.setBrush(random.bounded(14) == 0 ? QColor(255, 255, 255)
                                               : QColor(grey, grey, std::min(255, grey + 12)));
            p.drawPolygon(facet);
        }
    }
    // The highlight is placed up and to the left, matching the facet shading.
    drawGlow(p, centre + QPointF(-radius * 0.4, -radius * 0.4), radius * 0.35,
             QColor(255, 255, 255, 200));
}

void fireworks(QPainter& p, double s) {
    QRandomGenerator random(113);
    fillVertical(p, QRectF(0, 0, s, s * 0.72),
                 {{0.0, QColor(0x03, 0x03, 0x12)}, {1.0, QColor(0x1c, 0x12, 0x3c)}});
    drawStars(p, random, QRectF(0, 0, s, s * 0.6), 80);
    struct Burst {
        QPointF at;
        double radius;
        QColor colour;
    };
    const std::vector<Burst> bursts{
        {QPointF(s * 0.3, s * 0.28), s * 0.2, QColor(0xff, 0x5c, 0x8a)},
        {QPointF(s * 0.7, s * 0.2), s * 0.16, QColor(0x6b, 0xe3, 0xff)},
        {QPointF(s * 0.62, s * 0.45), s * 0.12, QColor(0xff, 0xd1, 0x4a)},
        {QPointF(s * 0.15, s * 0.52), s * 0.08, QColor(0xb3, 0x8b, 0xff)}};
    // Rays are spaced 2π/48 apart with ±0.04 rad jitter, 75–100% of the radius long, and squash
    // scales their height. Each trail starts a quarter of the way out and fades in toward a white
    // tip dot.
    const auto drawBurst = [&](const Burst& burst, double squash, int alpha) {
        // The glow uses a quarter of the ray alpha: 255 gives 63.
        drawGlow(p, burst.at, burst.radius * 0.6, withAlpha(burst.colour, alpha / 4));
        const int rays = 48;
        for (int i = 0; i < rays; ++i) {
            const double a = 2 * kPi * i / rays + uniform(random, -0.04, 0.04);
            const double length = burst.radius * uniform(random, 0.75, 1.0);
            const QPointF tip =
                burst.at + QPointF(std::cos(a) * length, std::sin(a) * length * squash);
            QLinearGradient trail(burst.at, tip);
            trail.setColorAt(0.0, withAlpha(burst.colour, 0));
            trail.setColorAt(1.0, withAlpha(burst.colour.lighter(130), alpha));
            p.setPen(QPen(QBrush(trail), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(burst.at + (tip - burst.at) * 0.25, tip);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(QColor(255, 255, 255), alpha));
            p.drawEllipse(tip, 3.5, 3.5);
        }
    };
    for (const Burst& burst : bursts) {
        drawBurst(burst, 1.0, 255);
    }
    // Harbour skyline and water with the bursts mirrored.
    const double shore = s * 0.72;
    fillVertical(p, QRectF(0, shore, s, s - shore),
                 {{0.0, QColor(0x12, 0x0c, 0x2a)}, {1.0, QColor(0x02, 0x02, 0x0a)}});
    p.save();
    // Translating by 2 × shore and scaling y by −1 maps y to 2 × shore − y. At 0.72 s shore, a
    // burst at 0.45 s mirrors to 0.99 s, one at 0.28 s to 1.16 s, off the canvas.
    p.translate(0, shore * 2);
    p.scale(1, -1);
    p.setOpacity(0.35);
    // The reflections call drawBurst again, so they take fresh random angles and lengths instead
    // of copying the rays above. restore then undoes the flip and the 0.35 opacity.
    for (const Burst& burst : bursts) {
        drawBurst(burst, 0.5, 180);
    }
    p.restore();
    p.setBrush(QColor(0x05, 0x04, 0x0c));
    double x = 0;
    while (x < s) {
        const double w = uniform(random, 30, 90);
        const double h = uniform(random, 15, 70);
        // Buildings are laid edge to edge until x reaches s; the extra 2 px of height pushes each
        // base below the shoreline.
        p.drawRect(QRectF(x, shore - h, w, h + 2));
        x += w;
    }
    p.setPen(QPen(QColor(255, 255, 255, 40), 2));
    // Faint horizontal strokes between 10 px below the shore and the bottom edge suggest ripples.
    for (int i = 0; i < 40; ++i) {
        const double y = uniform(random, shore + 10, s);
        const double wx = uniform(random, 0, s);
        p.drawLine(QPointF(wx, y), QPointF(wx + uniform(random, 20, 90), y));
    }
}

void friendsSelfie(QPainter& p, double s) {
    QRandomGenerator random(127);
    fillVertical(p, QRectF(0, 0, s, s),
                 {{0.0, QColor(0x3b, 0x1f, 0x6b)}, {1.0, QColor(0xe0, 0x4f, 0x7a)}});
    drawBokeh(p, random, QRectF(0, 0, s, s), 40,
              {QColor(255, 220, 120), QColor(255, 120, 200), QColor(140, 220, 255)}, 20, 80);
    // String lights across the top.
    QPainterPath wire;
    wire.moveTo(0, s * 0.08);
    wire.quadTo(s * 0.5, s * 0.26, s, s * 0.06);
    p.setPen(QPen(QColor(30, 20, 40), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wire);
    p.setPen(Qt::NoPen);
    for (int i = 1; i < 14; ++i) {
        // i runs 1 to 13 of 14, so no bulbs sit at the wire's ends; each hangs 14 px below its
        // point on the curve.
        const QPointF bulb = wire.pointAtPercent(i / 14.0) + QPointF(0, 14);
        drawGlow(p, bulb, 40, QColor(255, 220, 140, 160));
        p.setBrush(QColor(255, 240, 200));
        p.drawEllipse(bulb, 8, 11);
    }
    // Positional figure fields: Bun hair, no glasses, no hat.
    drawFigure(p, QPointF(s * 0.33, s * 0.5), s * 0.13,
               {QColor(0xe8, 0xb8, 0x96), QColor(0xd9, 0x8b, 0x3a), QColor(0xff, 0xc1, 0x3d),
                Figure::Hair::Bun, false, false});
    // Curly hair with glasses; its head is slightly larger and higher than the other figure's.
    drawFigure(p, QPointF(s * 0.67, s * 0.46), s * 0.135,
               {QColor(0x8d, 0x5a, 0x3b), QColor(0x1a, 0x12, 0x10), QColor(0x2e, 0xc4, 0xb6),
                Figure::Hair::Curly, true, false});
    // Confetti is drawn last, over both figures.
    drawConfetti(p, random, QRectF(0, 0, s, s), 120,
                 {QColor(0xff, 0xf4, 0xd6), QColor(0xff, 0xd1, 0x4a), QColor(0x4a, 0xe3, 0xff)});
}

// ---------------------------------------------------------------------------------------------
// Profile pictures

void profile(QPainter& p, double s, const QColor& from, const QColor& to, const Figure& figure) {
    // A diagonal background gradient from the top-left corner to the bottom-right.
    QLinearGradient background(0, 0, s, s);
    background.setColorAt(0.0, from);
    background.setColorAt(1.0, to);
    p.fillRect(QRectF(0, 0, s, s), background);
    // At 150 px the head centre is (75, 66) with r = 28.5, so the body bottom at 66 + 5 r = 208.5
    // falls past the lower edge.
    drawFigure(p, QPointF(s * 0.5, s * 0.44), s * 0.19, figure);
}

} // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the output folder, is required; anything else exits with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillary-frontend-samples PAGE_FOLDER\n");
        return 2;
    }
    // Decoded with the local 8-bit encoding, as command-line arguments are.
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder already exists and creates missing parents.
    if (!root.mkpath(QStringLiteral("photos")) || !root.mkpath(QStringLiteral("profiles"))) {
        std::fprintf(stderr, "quillary-frontend-samples: can't create folders in %s\n", argv[1]);
        return 1;
    }

    using Draw = std::function<void(QPainter&, double)>;
    // Each name becomes photos/<name>.jpg. Order affects only what is printed, because every draw
    // function seeds its own generator.
    const std::vector<std::pair<const char*, Draw>> photos{
        {"lakeside-sunset", lakesideSunset},
        {"city-lights", cityLights},
        {"confetti-dance", confettiDance},
        {"golden-portrait", goldenPortrait},
        {"beach-day", beachDay},
        {"concert-stage", concertStage},
        {"abstract-shapes", abstractShapes},
        {"birthday-cake", birthdayCake},
        {"aurora-forest", auroraForest},
        {"disco-ball", discoBall},
        {"fireworks", fireworks},
        {"friends-selfie", friendsSelfie},
    };

    using Hair = Figure::Hair;
    // user becomes the file name, from and to are the background gradient ends, and figure is
    // drawn on top.
    struct Profile {
        const char* user;
        QColor from;
        QColor to;
        Figure figure;
    };
    const std::vector<Profile> profiles{
        {"maya.lens",
         QColor(0xff, 0x9a, 0x62),
         QColor(0xd9, 0x3d, 0x7a),
         {QColor(0xc6, 0x8b, 0x63), QColor(0x2a, 0x1a, 0x14), QColor(0x1f, 0x6f, 0x8b), Hair::Long,
          false, false}},
        {"jonas_beats",
         QColor(0x2b, 0x2d, 0x8f),
         QColor(0x00, 0xb7, 0xd8),
         {QColor(0xf0, 0xc8, 0xa8), QColor(0xe8, 0xd0, 0x7a), QColor(0x22, 0x22, 0x2a), Hair::Short,
          true, false}},
        {"thelinfamily",
         QColor(0xff, 0xd1, 0x4a),
         QColor(0xff, 0x6b, 0x6b),
         {QColor(0xe8, 0xc0, 0x98), QColor(0x12, 0x10, 0x14), QColor(0xb8, 0x8c, 0xf0), Hair::Bun,
          false, true}},
        {"priya.paints",
         QColor(0x2b, 0x8a, 0x7e),
         QColor(0xf2, 0xb7, 0x2f),
         {QColor(0xa8, 0x72, 0x50), QColor(0x1c, 0x10, 0x0c), QColor(0xe6, 0x4a, 0x3c), Hair::Long,
          false, false}},
        {"sam_on_tour",
         QColor(0x1a, 0x22, 0x5a),
         QColor(0x5b, 0x3a, 0x7a),
         {QColor(0x7a, 0x4c, 0x32), QColor(0x10, 0x0c, 0x0a), QColor(0xf2, 0x7d, 0x4a), Hair::Curly,
          false, false}},
        {"leafy.luca",
         QColor(0x27, 0xc1, 0xc4),
         QColor(0x2f, 0x8f, 0xe0),
         {QColor(0xf2, 0xcd, 0xb0), QColor(0x8a, 0x55, 0x2a), QColor(0x5c, 0xc2, 0x4e), Hair::Short,
          false, false}},
        {"nora.dances",
         QColor(0xa2, 0x7b, 0xff),
         QColor(0xff, 0x6b, 0xd6),
         {QColor(0xe8, 0xb8, 0x96), QColor(0xd9, 0x8b, 0x3a), QColor(0xff, 0xc1, 0x3d), Hair::Bun,
          false, false}},
        {"ollie.k",
         QColor(0x12, 0x0c, 0x2a),
         QColor(0xff, 0x5c, 0x8a),
         {QColor(0xd8, 0xa8, 0x84), QColor(0x3a, 0x2a, 0x22), QColor(0x6b, 0xe3, 0xff), Hair::Short,
          true, false}},
    };

    // &= always evaluates writeJpeg, so one failure does not stop the remaining files; the exit
    // status is 1 if any write failed.
    bool ok = true;
    for (const auto& [name, draw] : photos) {
        ok &= writeJpeg(canvas(kPhotoSize, draw),
                        root.filePath(QStringLiteral("photos/%1.jpg").arg(QLatin1String(name))));
    }
    for (const Profile& entry : profiles) {
        // Capturing entry by reference works because canvas calls draw right away, inside this
        // iteration.
        const auto draw = [&entry](QPainter& painter, double size) {
            profile(painter, size, entry.from, entry.to, entry.figure);
        };
        ok &= writeJpeg(
            canvas(kProfileSize, draw),
            root.filePath(QStringLiteral("profiles/%1.jpg").arg(QLatin1String(entry.user))));
    }
    return ok ? 0 : 1;
}
