// Draws the pictures of the shipped templates: frames, ornaments, confetti and balloons, all made
// from paths and gradients here, so every picture is our own and can be regenerated at will.
//
//   quillary-template-art resources/templates
//
// writes the pictures into the template folders below the given folder. The drawing is
// deterministic (fixed random seeds), so running it again gives the same files.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QString>
#include <QTransform>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Every picture except the balloons starts from this canvas. It uses premultiplied ARGB and is
// filled with transparent, so any pixel left unpainted keeps alpha 0 and the template's page shows
// through it.
QImage transparentCanvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Render hints belong to the active painter, so this is called right after each QPainter is bound
// to its image and before anything is drawn.
void beginPainting(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// QSaveFile writes to a temporary file and only replaces the target on commit(), so a failed open,
// PNG encode or commit leaves any earlier file at that path untouched. On success the path goes to
// stdout, and on failure a message goes to stderr. The result is folded into main's exit code.
bool writePng(const QImage& image, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        std::fprintf(stderr, "quillary-template-art: can't write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// A metallic gold along the line from `from` to `to`.
QLinearGradient goldGradient(QPointF from, QPointF to) {
    // The six stops run dark, bright, highlight, bright, dark and light. ReflectSpread mirrors the
    // ramp past both ends. A gradient line shorter than the shape, such as (0,0)→(900,600) on an
    // 1800×1200 page, therefore sweeps back and forth instead of clamping to the last colour.
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0.0, QColor(0x8a, 0x6a, 0x2f));
    gradient.setColorAt(0.22, QColor(0xd4, 0xaf, 0x37));
    gradient.setColorAt(0.45, QColor(0xf7, 0xe3, 0x8f));
    gradient.setColorAt(0.62, QColor(0xd4, 0xaf, 0x37));
    gradient.setColorAt(0.85, QColor(0xa7, 0x82, 0x34));
    gradient.setColorAt(1.0, QColor(0xe9, 0xcf, 0x6e));
    gradient.setSpread(QGradient::ReflectSpread);
    return gradient;
}

QPen goldPen(double width, QPointF from, QPointF to) {
    // Round caps and joins keep the ends and corners of gold strokes free of square spikes.
    QPen pen(QBrush(goldGradient(from, to)), width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// ---------------------------------------------------------------------------------------------
// Botanical ornaments

// A leaf lying along the x axis from the origin, `length` long and `width` wide.
QPainterPath leafPath(double length, double width) {
    // Two cubics run from the base at the origin to the tip at (length, 0) and back again. The
    // upper control points pull the edge about 0.6–0.75·width above the axis, and the lower ones
    // about 0.55–0.7·width below it, so the leaf is slightly asymmetric.
    QPainterPath path;
    path.moveTo(0, 0);
    path.cubicTo(length * 0.25, -width * 0.75, length * 0.7, -width * 0.6, length, 0);
    path.cubicTo(length * 0.7, width * 0.55, length * 0.25, width * 0.7, 0, 0);
    return path;
}

void drawLeaf(QPainter& painter, QPointF base, double angleDegrees, double length, double width,
              const QColor& dark, const QColor& light) {
    // save/restore keeps the translate and rotate local to this leaf, so callers such as drawVine
    // can pass stem coordinates directly.
    painter.save();
    painter.translate(base);
    painter.rotate(angleDegrees);
    // The gradient runs diagonally across the leaf's own box in the rotated local coordinates, so
    // every leaf shades the same way relative to its own axis.
    QLinearGradient fill(0, -width * 0.5, length, width * 0.5);
    fill.setColorAt(0.0, dark);
    fill.setColorAt(1.0, light);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(leafPath(length, width));
    // The midrib is at least 1 px wide. At width 29.4, for example, 29.4·0.06 ≈ 1.76.
    QPen rib(light.lighter(125), std::max(1.0, width * 0.06));
    rib.setCapStyle(Qt::RoundCap);
    painter.setPen(rib);
    QPainterPath midrib;
    midrib.moveTo(length * 0.06, 0);
    midrib.quadTo(length * 0.5, -width * 0.08, length * 0.9, 0);
    // The brush still holds the leaf gradient. Without NoBrush the open midrib curve would be
    // filled as a sliver.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(midrib);
    painter.restore();
}

// A stem along `stem` with leaves on alternating sides, smaller towards the tip.
void drawVine(QPainter& painter, const QPainterPath& stem, int leaves, double leafLength,
              const QColor& stemColor, const QColor& dark, const QColor& light) {
    // The stem pen is at least 2 px. For leafLength 70 it is 4.9.
    QPen pen(stemColor, std::max(2.0, leafLength * 0.07));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(stem);
    for (int i = 0; i < leaves; ++i) {
        // Leaves are spread from 12% to 98% of the stem's length. With 9 leaves the step is 0.86/8
        // = 0.1075. max(1, leaves−1) keeps a single leaf from dividing by zero and places it at t
        // = 0.12.
        const double t = 0.12 + 0.86 * i / std::max(1, leaves - 1);
        const QPointF at = stem.pointAtPercent(t);
        // angleAtPercent counts counter-clockwise with y up; the painter rotates clockwise.
        const double along = -stem.angleAtPercent(t);
        // Even-numbered leaves lean 48° to one side of the stem and odd-numbered ones 48° to the
        // other.
        const double side = (i % 2 == 0) ? -48.0 : 48.0;
        // Leaves shrink towards the tip. At t = 0.12 the scale is 0.946, and at t = 0.98 it is
        // 0.559.
        const double scale = 1.0 - 0.45 * t;
        drawLeaf(painter, at, along + side, leafLength * scale, leafLength * 0.42 * scale, dark,
                 light);
    }
    // A smaller leaf at the very end continues the stem's direction and caps the tip.
    drawLeaf(painter, stem.pointAtPercent(1.0), -stem.angleAtPercent(1.0), leafLength * 0.55,
             leafLength * 0.24, dark, light);
}

void drawBlossom(QPainter& painter, QPointF centre, double radius, double turnDegrees,
                 const QColor& petal, const QColor& heart) {
    // The translate and rotate are undone at the end, so the blossom can be placed in any caller's
    // coordinates.
    painter.save();
    painter.translate(centre);
    painter.rotate(turnDegrees);
    // The petal outline is a darker shade of the petal, at least 1 px wide.
    painter.setPen(QPen(petal.darker(118), std::max(1.0, radius * 0.03)));
    // Five petals sit 72° apart. Each runs from the centre up to −0.92·radius, and its radial
    // gradient is centred on its upper half, so the petal is white there and fades to the petal
    // colour at its rim.
    for (int i = 0; i < 5; ++i) {
        painter.save();
        painter.rotate(i * 72.0);
        QRadialGradient fill(QPointF(0, -radius * 0.35), radius * 0.75);
        fill.setColorAt(0.0, QColor(255, 255, 255));
        fill.setColorAt(0.55, petal.lighter(112));
        fill.setColorAt(1.0, petal);
        painter.setBrush(fill);
        QPainterPath shape;
        shape.moveTo(0, 0);
        shape.cubicTo(-radius * 0.55, -radius * 0.35, -radius * 0.5, -radius * 1.0, 0,
                      -radius * 0.92);
        shape.cubicTo(radius * 0.5, -radius * 1.0, radius * 0.55, -radius * 0.35, 0, 0);
        painter.drawPath(shape);
        painter.restore();
    }
    // The heart has no outline. It is a disc of 0.2·radius, lit up-left, with eight darker dots at
    // 45° steps on a circle of 0.3·radius.
    painter.setPen(Qt::NoPen);
    QRadialGradient middle(QPointF(-radius * 0.05, -radius * 0.05), radius * 0.24);
    middle.setColorAt(0.0, heart.lighter(140));
    middle.setColorAt(1.0, heart);
    painter.setBrush(middle);
    painter.drawEllipse(QPointF(0, 0), radius * 0.2, radius * 0.2);
    painter.setBrush(heart.darker(130));
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4.0;
        painter.drawEllipse(QPointF(std::cos(a) * radius * 0.3, std::sin(a) * radius * 0.3),
                            radius * 0.035, radius * 0.035);
    }
    painter.restore();
}

void drawBud(QPainter& painter, QPointF at, double radius, const QColor& colour) {
    // The highlight's centre is offset 0.3·radius up and left of the bud's centre. The function
    // does not save the painter, so it leaves NoPen and this brush set for whatever is drawn next.
    QRadialGradient fill(at - QPointF(radius * 0.3, radius * 0.3), radius);
    fill.setColorAt(0.0, colour.lighter(135));
    fill.setColorAt(1.0, colour);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(at, radius, radius);
}

// ---------------------------------------------------------------------------------------------
// Garden Wedding: a double gold rule with leafy sprays and blossoms, and a divider.

// `mirrored` flips the spray across its first axis.
void drawGardenSpray(QPainter& painter, QPointF origin, double rotation, double scale,
                     bool mirrored) {
    const QColor stem(0x6f, 0x7f, 0x5a);
    const QColor dark(0x5c, 0x7a, 0x55);
    const QColor light(0xa9, 0xc2, 0x93);
    const QColor sage(0x86, 0x9e, 0x7a);
    const QColor sageLight(0xc9, 0xd8, 0xb6);
    const QColor blush(0xee, 0xb4, 0xb0);
    const QColor peach(0xf4, 0xc7, 0xa1);
    const QColor gold(0xc9, 0xa9, 0x6e);

    // The transforms apply in reverse order to the spray's coordinates: scale, then rotate, then
    // move to origin. Negating only the y scale flips the spray across its own x axis before it is
    // rotated.
    painter.save();
    painter.translate(origin);
    painter.rotate(rotation);
    painter.scale(scale, mirrored ? -scale : scale);

    // Two long sprays reaching out along the axes and a short one between them.
    QPainterPath along;
    along.moveTo(0, 0);
    along.cubicTo(120, -30, 260, 10, 380, -40);
    // The paint order sets the stacking. Vines go first, buds over them, and blossoms last, so the
    // blossoms hide the point where all the stems meet at the origin.
    drawVine(painter, along, 9, 70, stem, dark, light);

    QPainterPath down;
    down.moveTo(0, 0);
    down.cubicTo(-20, 120, 20, 250, -30, 360);
    drawVine(painter, down, 8, 64, stem, sage, sageLight);

    QPainterPath middle;
    middle.moveTo(0, 0);
    middle.cubicTo(60, 50, 120, 90, 190, 170);
    drawVine(painter, middle, 5, 56, stem, dark, sageLight);

    QPainterPath fern;
    fern.moveTo(0, 0);
    fern.cubicTo(-60, -20, -120, -10, -160, -70);
    drawVine(painter, fern, 5, 44, stem, sage, light);

    // Gold buds near the tips of the long sprays and one blush bud on the middle spray.
    drawBud(painter, QPointF(250, -70), 11, gold);
    drawBud(painter, QPointF(282, -58), 8, gold);
    drawBud(painter, QPointF(-70, 215), 10, gold);
    drawBud(painter, QPointF(150, 150), 9, blush.darker(110));

    // The largest blossom sits just off the origin, with three smaller ones around it.
    drawBlossom(painter, QPointF(70, 40), 62, 10, blush, gold);
    drawBlossom(painter, QPointF(-10, -30), 44, 40, peach, gold);
    drawBlossom(painter, QPointF(24, 118), 40, -20, QColor(0xf6, 0xe1, 0xdc), gold);
    drawBlossom(painter, QPointF(170, -16), 30, 25, blush.lighter(108), gold);
    painter.restore();
}

QImage drawGardenFrame() {
    // The frame is landscape, 1800×1200.
    QImage image = transparentCanvas(1800, 1200);
    QPainter painter(&image);
    beginPainting(painter);

    painter.setBrush(Qt::NoBrush);
    // The outer rule is 5 px wide and inset 40. The inner rule, drawn next, is 2 px wide and inset
    // 56. The inner rule's gradient covers only half the diagonal, so the reflected ramp repeats
    // across it.
    painter.setPen(goldPen(5, QPointF(0, 0), QPointF(1800, 1200)));
    painter.drawRect(QRectF(40, 40, 1720, 1120));
    painter.setPen(goldPen(2, QPointF(0, 0), QPointF(900, 600)));
    painter.drawRect(QRectF(56, 56, 1688, 1088));
    // A small diamond where the rules meet in each corner.
    for (const QPointF corner :
         {QPointF(48, 48), QPointF(1752, 48), QPointF(48, 1152), QPointF(1752, 1152)}) {
        QPainterPath diamond;
        diamond.moveTo(corner + QPointF(0, -16));
        diamond.lineTo(corner + QPointF(16, 0));
        diamond.lineTo(corner + QPointF(0, 16));
        diamond.lineTo(corner + QPointF(-16, 0));
        diamond.closeSubpath();
        painter.setPen(Qt::NoPen);
        // Each diamond is centred at 48, midway between the two rules at 40 and 56. Its gradient
        // spans the diamond's own 32×32 box.
        painter.setBrush(goldGradient(corner - QPointF(16, 16), corner + QPointF(16, 16)));
        painter.drawPath(diamond);
    }

    // Sprays tucked behind the photo's corners (the photo mat covers their origins) and a
    // small one in the top right corner of the page.
    drawGardenSpray(painter, QPointF(1080, 120), -90, 0.95, false);
    // With rotation 0 and a mirrored y axis, the spray's "along" stem runs right along the bottom
    // edge and its "down" stem runs up the left side from (95, 1105).
    drawGardenSpray(painter, QPointF(95, 1105), 0, 1.0, true);
    // The same spray at about a third of the size, turned 135°, fills the top right corner.
    drawGardenSpray(painter, QPointF(1745, 55), 135, 0.36, false);
    return image;
}

// A symmetric flourish: a central blossom-diamond and scrolls running out to both sides.
QImage drawScrollDivider(int width, int height, const std::function<QBrush(QRectF)>& brush,
                         bool blossom) {
    // The brush callback receives the area it must cover. A gradient brush can then span the whole
    // strip for the scrolls and only the diamond's box for the diamond, while a solid brush
    // ignores the area.
    QImage image = transparentCanvas(width, height);
    QPainter painter(&image);
    beginPainting(painter);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    // The scrolls stop 8 px short of each end. For width 480, cx = 240 and half = 232.
    const double half = cx - 8;
    QPen pen(brush(QRectF(0, 0, width, height)), 3.2);
    pen.setCapStyle(Qt::RoundCap);
    // The painter mirrors the x axis for side −1, so one right-hand scroll path is drawn twice,
    // symmetric about the centre.
    for (const double side : {-1.0, 1.0}) {
        painter.save();
        painter.translate(cx, cy);
        painter.scale(side, 1.0);
        QPainterPath scroll;
        scroll.moveTo(26, 0);
        // The scroll starts 26 px from the centre, waves out to 0.8·half and curls back on itself
        // near 0.93·half. For half 232 the curl sits around x = 216 from the centre.
        scroll.cubicTo(half * 0.3, -cy * 0.8, half * 0.55, cy * 0.8, half * 0.8, 0);
        scroll.cubicTo(half * 0.88, -cy * 0.45, half * 0.98, -cy * 0.2, half * 0.93, cy * 0.12);
        scroll.cubicTo(half * 0.9, cy * 0.32, half * 0.84, cy * 0.18, half * 0.86, cy * 0.02);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(scroll);
        QPainterPath line;
        // A thin straight line runs beside the scroll from 30 px out to 0.74·half, which is about
        // 172 px for half 232.
        line.moveTo(30, 0);
        line.lineTo(half * 0.74, 0);
        QPen thin = pen;
        thin.setWidthF(1.4);
        painter.setPen(thin);
        painter.drawPath(line);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush(QRectF(0, 0, width, height)));
        // Two dots sit on the axis at 0.42·half and 0.62·half, which are 97 and 144 px for half
        // 232.
        painter.drawEllipse(QPointF(half * 0.42, 0), 4.5, 4.5);
        painter.drawEllipse(QPointF(half * 0.62, 0), 3.0, 3.0);
        painter.restore();
    }
    if (blossom) {
        // The blossom radius is capped at 26 and at cy−2 so it fits the strip's height. For height
        // 60, cy = 30 and the radius is 26. It covers the scrolls' inner ends, which start 26 px
        // from the centre.
        drawBlossom(painter, QPointF(cx, cy), std::min(26.0, cy - 2), 0, QColor(0xee, 0xb4, 0xb0),
                    QColor(0xc9, 0xa9, 0x6e));
    } else {
        QPainterPath diamond;
        diamond.moveTo(cx, cy - 18);
        diamond.lineTo(cx + 18, cy);
        diamond.lineTo(cx, cy + 18);
        diamond.lineTo(cx - 18, cy);
        diamond.closeSubpath();
        painter.setPen(Qt::NoPen);
        // The diamond's half-size of 18 leaves a gap of about 8 px to the scroll starts at 26.
        painter.setBrush(brush(QRectF(cx - 18, cy - 18, 36, 36)));
        painter.drawPath(diamond);
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Confetti Party: confetti, streamers and stars on a transparent page.

const std::vector<QColor>& partyPalette() {
    // The static palette is built once and shared. drawConfetti indexes it directly from 0 to 5,
    // so it must keep at least six colours.
    static const std::vector<QColor> palette = {
        QColor(0xff, 0x5f, 0xa2), QColor(0xff, 0xd2, 0x3f), QColor(0x2e, 0xc4, 0xb6),
        QColor(0x9b, 0x5d, 0xe5), QColor(0xff, 0x9f, 0x1c), QColor(0x5b, 0xc0, 0xeb),
    };
    return palette;
}

QPainterPath starPath(double outer, double inner, int points) {
    // The star has 2·points vertices, alternating between the outer and inner radius. The first
    // vertex points straight up at −π/2, and each step turns π/points. For five points that is 36°
    // per vertex, with the tips 72° apart.
    QPainterPath path;
    for (int i = 0; i < points * 2; ++i) {
        const double radius = (i % 2 == 0) ? outer : inner;
        const double angle = -kPi / 2 + i * kPi / points;
        const QPointF at(std::cos(angle) * radius, std::sin(angle) * radius);
        if (i == 0) {
            path.moveTo(at);
        } else {
            path.lineTo(at);
        }
    }
    path.closeSubpath();
    return path;
}

void drawConfettiPiece(QPainter& painter, QRandomGenerator& random, QPointF at, double size) {
    const auto& palette = partyPalette();
    // Each piece draws from the generator in a fixed order: colour, rotation, shape. Any added or
    // removed draw shifts every later piece and changes the whole picture.
    const QColor colour = palette[random.bounded(static_cast<int>(palette.size()))];
    painter.save();
    painter.translate(at);
    painter.rotate(random.bounded(360.0));
    painter.setPen(Qt::NoPen);
    // bounded(5) gives 0–4, so the strip, dot, squiggle, star and triangle are equally likely. The
    // default branch is the triangle.
    switch (random.bounded(5)) {
    case 0: { // a paper strip, shaded as if it were turning
        QLinearGradient shade(0, -size, 0, size);
        shade.setColorAt(0.0, colour.lighter(125));
        shade.setColorAt(1.0, colour.darker(115));
        painter.setBrush(shade);
        // The strip is 1.8·size by 0.7·size, centred on the piece.
        painter.drawRect(QRectF(-size * 0.9, -size * 0.35, size * 1.8, size * 0.7));
        break;
    }
    case 1: // a dot
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(0, 0), size * 0.5, size * 0.5);
        break;
    case 2: { // a squiggle
        QPainterPath wave;
        wave.moveTo(-size * 1.2, 0);
        wave.cubicTo(-size * 0.6, -size * 0.8, -size * 0.2, size * 0.8, size * 0.3, 0);
        wave.cubicTo(size * 0.6, -size * 0.6, size * 0.9, size * 0.3, size * 1.2, 0);
        // The squiggle is stroked, not filled. Its pen width is 0.28·size, so a piece of size 20
        // draws a 5.6 px line about 48 px long.
        QPen pen(colour, size * 0.28);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(wave);
        break;
    }
    case 3: // a star
        painter.setBrush(colour);
        painter.drawPath(starPath(size * 0.75, size * 0.32, 5));
        break;
    default: { // a triangle
        QPainterPath triangle;
        triangle.moveTo(0, -size * 0.6);
        triangle.lineTo(size * 0.55, size * 0.4);
        triangle.lineTo(-size * 0.55, size * 0.4);
        triangle.closeSubpath();
        painter.setBrush(colour);
        painter.drawPath(triangle);
        break;
    }
    }
    painter.restore();
}

void drawStreamer(QPainter& painter, QPointF from, QPointF to, double amplitude, int turns,
                  const QColor& colour, double width) {
    // The streamer is 120 straight segments along from→to, each pushed sideways along the unit
    // normal by a sine wave. from and to must differ, because the normal divides by their
    // distance. For (−20,260)→(260,−20), delta is (280,−280), the length is about 396 and the
    // normal is (0.707, 0.707).
    QPainterPath path;
    path.moveTo(from);
    const int steps = 120;
    const QPointF delta = to - from;
    const double length = std::hypot(delta.x(), delta.y());
    const QPointF normal(-delta.y() / length, delta.x() / length);
    for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        // turns counts full sine periods over the whole length. The amplitude grows from 40% at
        // the start to 100% at the end.
        const double wave = std::sin(t * turns * 2 * kPi) * amplitude * (0.4 + 0.6 * t);
        path.lineTo(from + delta * t + normal * wave);
    }
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void drawSparkle(QPainter& painter, QPointF at, double size, const QColor& colour) {
    painter.save();
    painter.translate(at);
    // The glow reaches 1.4·size and fades from white at alpha 170 to fully transparent.
    QRadialGradient glow(QPointF(0, 0), size * 1.4);
    glow.setColorAt(0.0, QColor(255, 255, 255, 170));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(QPointF(0, 0), size * 1.4, size * 1.4);
    painter.setBrush(colour);
    // The star is four-pointed with an inner radius of 0.16·size, which gives thin cross-shaped
    // rays.
    painter.drawPath(starPath(size, size * 0.16, 4));
    painter.restore();
}

QImage drawConfetti() {
    // The page is portrait, 1200×1800.
    constexpr int width = 1200;
    constexpr int height = 1800;
    QImage image = transparentCanvas(width, height);
    QPainter painter(&image);
    beginPainting(painter);
    // The fixed seed makes every bounded() draw, and so every confetti position, colour and shape,
    // identical on each run.
    QRandomGenerator random(20250614);

    // A soft glow behind the photo card and the title.
    QRadialGradient glow(QPointF(600, 700), 820);
    // The purple glow is centred at (600,700) with radius 820 and fades from alpha 120 to 0.
    glow.setColorAt(0.0, QColor(0x6a, 0x4c, 0xc2, 120));
    glow.setColorAt(1.0, QColor(0x6a, 0x4c, 0xc2, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawRect(0, 0, width, height);

    const auto& palette = partyPalette();
    // Each streamer starts and ends 20 px beyond the page edges, so it seems to enter from outside
    // the page near a corner.
    drawStreamer(painter, QPointF(-20, 260), QPointF(260, -20), 26, 5, palette[0], 12);
    drawStreamer(painter, QPointF(-20, 420), QPointF(420, -20), 22, 6, palette[2], 10);
    drawStreamer(painter, QPointF(1220, 240), QPointF(940, -20), 26, 5, palette[1], 12);
    drawStreamer(painter, QPointF(1220, 400), QPointF(800, -20), 20, 6, palette[3], 10);
    drawStreamer(painter, QPointF(-20, 1560), QPointF(140, 1820), 22, 4, palette[4], 10);
    drawStreamer(painter, QPointF(1220, 1540), QPointF(1040, 1820), 22, 4, palette[5], 10);

    // Dense along the edges, sparse where the card and the texts go.
    const QRectF card(110, 190, 980, 1120);
    const QRectF texts(110, 1330, 980, 420);
    const QRectF title(200, 20, 800, 170);
    int placed = 0;
    // This is rejection sampling. A point in the card is dropped 96% of the time, and a point in
    // the texts or title 88% of the time. Points outside them are always kept, so the loop ends
    // after exactly 420 drawn pieces. The extra bounded(100) draw happens only for points inside a
    // rectangle, and the seed keeps that reproducible too.
    while (placed < 420) {
        const QPointF at(random.bounded(static_cast<double>(width)),
                         random.bounded(static_cast<double>(height)));
        const bool inCard = card.contains(at);
        const bool inTexts = texts.contains(at) || title.contains(at);
        if ((inCard && random.bounded(100) < 96) || (inTexts && random.bounded(100) < 88)) {
            continue;
        }
        // Each piece's size is 10 to just under 28.
        drawConfettiPiece(painter, random, at, 10 + random.bounded(18.0));
        ++placed;
    }
    // The sparkles are drawn after the confetti so they sit on top of it.
    for (const QPointF at : {QPointF(90, 560), QPointF(1120, 760), QPointF(70, 1220),
                             QPointF(1130, 1300), QPointF(1080, 120), QPointF(150, 1760)}) {
        drawSparkle(painter, at, 34, QColor(0xff, 0xf1, 0xb8));
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Golden Gala: an art deco border with stepped corners and sunburst fans.

void drawFan(QPainter& painter, QPointF centre, double radius, double fromDegrees,
             double spanDegrees, int rays) {
    painter.save();
    painter.translate(centre);
    // One gold gradient spans the fan's 2·radius box in the local coordinates centred on the fan.
    const QBrush gold = goldGradient(QPointF(-radius, -radius), QPointF(radius, radius));
    // i runs from 0 to rays inclusive, so both edges of the span get a ray. With an even count
    // both edges are long. Twelve rays over 90° are 7.5° apart. Even rays reach radius and are 3
    // px wide; odd rays reach 0.78·radius and are 1.6 px wide. All rays start at 0.28·radius.
    for (int i = 0; i <= rays; ++i) {
        const double a = (fromDegrees + spanDegrees * i / rays) * kPi / 180.0;
        const double inner = radius * 0.28;
        const double outer = (i % 2 == 0) ? radius : radius * 0.78;
        QPen pen(gold, (i % 2 == 0) ? 3.0 : 1.6);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(std::cos(a) * inner, std::sin(a) * inner),
                         QPointF(std::cos(a) * outer, std::sin(a) * outer));
    }
    painter.setPen(QPen(gold, 3.0));
    painter.setBrush(Qt::NoBrush);
    // The inner arc at 0.22·radius sits just inside the rays' starts at 0.28·radius. The outer arc
    // at 1.06·radius sits just beyond the longest rays.
    const QRectF innerArc(-radius * 0.22, -radius * 0.22, radius * 0.44, radius * 0.44);
    const QRectF outerArc(-radius * 1.06, -radius * 1.06, radius * 2.12, radius * 2.12);
    // Qt counts arc angles counter-clockwise in sixteenths of a degree.
    painter.drawArc(innerArc, static_cast<int>(-fromDegrees * 16),
                    static_cast<int>(-spanDegrees * 16));
    painter.drawArc(outerArc, static_cast<int>(-fromDegrees * 16),
                    static_cast<int>(-spanDegrees * 16));
    painter.restore();
}

// A rectangle whose corners step inwards twice, as art deco frames do.
QPainterPath steppedRect(const QRectF& rect, double step) {
    // The path has 20 vertices, giving each corner two square notches of size step. The straight
    // edges run from 2·step to 2·step short of each end, so each side of rect must be longer than
    // 4·step.
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    QPainterPath path;
    path.moveTo(l + 2 * step, t);
    path.lineTo(r - 2 * step, t);
    path.lineTo(r - 2 * step, t + step);
    path.lineTo(r - step, t + step);
    path.lineTo(r - step, t + 2 * step);
    path.lineTo(r, t + 2 * step);
    path.lineTo(r, b - 2 * step);
    path.lineTo(r - step, b - 2 * step);
    path.lineTo(r - step, b - step);
    path.lineTo(r - 2 * step, b - step);
    path.lineTo(r - 2 * step, b);
    path.lineTo(l + 2 * step, b);
    path.lineTo(l + 2 * step, b - step);
    path.lineTo(l + step, b - step);
    path.lineTo(l + step, b - 2 * step);
    path.lineTo(l, b - 2 * step);
    path.lineTo(l, t + 2 * step);
    path.lineTo(l + step, t + 2 * step);
    path.lineTo(l + step, t + step);
    path.lineTo(l + 2 * step, t + step);
    path.closeSubpath();
    return path;
}

QImage drawDecoFrame() {
    // The page is landscape, 2400×1800.
    constexpr int width = 2400;
    constexpr int height = 1800;
    QImage image = transparentCanvas(width, height);
    QPainter painter(&image);
    beginPainting(painter);

    // A faint sheen across the page.
    QRadialGradient sheen(QPointF(1700, 500), 1500);
    sheen.setColorAt(0.0, QColor(0x3a, 0x4a, 0x6e, 110));
    sheen.setColorAt(1.0, QColor(0x3a, 0x4a, 0x6e, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sheen);
    painter.drawRect(0, 0, width, height);

    // Three nested stepped rules are drawn at insets 60, 92 and 112, with steps 34, 30 and 26 and
    // widths 7, 2.5 and 1.5. The shorter gradient lines on the inner two make their reflected gold
    // repeat more often.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(goldPen(7, QPointF(0, 0), QPointF(width, height)));
    painter.drawPath(steppedRect(QRectF(60, 60, width - 120, height - 120), 34));
    painter.setPen(goldPen(2.5, QPointF(0, 0), QPointF(width / 2.0, height / 2.0)));
    painter.drawPath(steppedRect(QRectF(92, 92, width - 184, height - 184), 30));
    painter.setPen(goldPen(1.5, QPointF(0, 0), QPointF(width / 3.0, height / 3.0)));
    painter.drawPath(steppedRect(QRectF(112, 112, width - 224, height - 224), 26));

    // Each corner fan is centred on a corner of the innermost rule, and its 90° sector points into
    // the page. At the top left it runs from +x clockwise to +y. The other three corners start at
    // 90°, 270° and 180°.
    drawFan(painter, QPointF(112, 112), 170, 0, 90, 12);
    drawFan(painter, QPointF(width - 112, 112), 170, 90, 90, 12);
    drawFan(painter, QPointF(112, height - 112), 170, 270, 90, 12);
    drawFan(painter, QPointF(width - 112, height - 112), 170, 180, 90, 12);
    // The two half fans at x = 860 span 180°. The top one opens downwards (0° to 180°) and the
    // bottom one upwards (180° to 360°).
    drawFan(painter, QPointF(860, 112), 130, 0, 180, 18);
    drawFan(painter, QPointF(860, height - 112), 130, 180, 180, 18);

    // Rules between the photo and the texts, with a diamond in the middle.
    painter.setPen(goldPen(2.5, QPointF(1500, 300), QPointF(1500, 1500)));
    painter.drawLine(QPointF(1500, 330), QPointF(1500, 820));
    painter.drawLine(QPointF(1500, 980), QPointF(1500, 1470));
    painter.setPen(goldPen(1.2, QPointF(1515, 300), QPointF(1515, 1500)));
    painter.drawLine(QPointF(1516, 380), QPointF(1516, 840));
    painter.drawLine(QPointF(1516, 960), QPointF(1516, 1420));
    QPainterPath diamond;
    diamond.moveTo(1508, 850);
    diamond.lineTo(1558, 900);
    diamond.lineTo(1508, 950);
    diamond.lineTo(1458, 900);
    diamond.closeSubpath();
    painter.setPen(goldPen(3, QPointF(1458, 850), QPointF(1558, 950)));
    painter.drawPath(diamond);
    painter.setPen(Qt::NoPen);
    painter.setBrush(goldGradient(QPointF(1480, 880), QPointF(1536, 920)));
    // The chain maps each point p to (1508,900) + 0.45·(p − (1508,900)). That shrinks the outlined
    // diamond about its own centre, so the top vertex (1508,850) lands at (1508, 877.5), giving a
    // filled core of half-size 22.5 inside the outline.
    painter.drawPath(
        QTransform().translate(1508, 900).scale(0.45, 0.45).translate(-1508, -900).map(diamond));
    return image;
}

// ---------------------------------------------------------------------------------------------
// Birthday Balloons: a pastel sky with bunting, balloons on ribbons and a few sprinkles.

void drawBalloon(QPainter& painter, QPointF centre, double radius, const QColor& colour,
                 QPointF stringEnd) {
    // The ribbon first, so the balloon covers its top.
    const QPointF knot = centre + QPointF(0, radius * 1.18);
    // The knot is 1.18·radius below the centre, which is 0.06·radius below the body's bottom point
    // at 1.12·radius. For radius 100 the knot is 118 px down. The control points bow the ribbon
    // one way near the knot and back near stringEnd.
    QPainterPath ribbon;
    ribbon.moveTo(knot);
    const QPointF delta = stringEnd - knot;
    ribbon.cubicTo(knot + QPointF(radius * 0.35, delta.y() * 0.25),
                   knot + QPointF(delta.x() - radius * 0.35, delta.y() * 0.55), stringEnd);
    QPen string(QColor(0x9a, 0x8c, 0xa8), 2.6);
    painter.setPen(string);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ribbon);

    // Two mirrored cubics from the top point around to the bottom make a slightly pointed,
    // egg-shaped body.
    QPainterPath body;
    body.moveTo(centre + QPointF(0, -radius));
    body.cubicTo(centre + QPointF(radius * 1.05, -radius),
                 centre + QPointF(radius * 1.05, radius * 0.55),
                 centre + QPointF(0, radius * 1.12));
    body.cubicTo(centre + QPointF(-radius * 1.05, radius * 0.55),
                 centre + QPointF(-radius * 1.05, -radius), centre + QPointF(0, -radius));
    // The fill is lit from the upper left. Its radius of 1.5·radius keeps the darkest stop just
    // outside the body.
    QRadialGradient fill(centre + QPointF(-radius * 0.35, -radius * 0.4), radius * 1.5);
    fill.setColorAt(0.0, colour.lighter(150));
    fill.setColorAt(0.45, colour);
    fill.setColorAt(1.0, colour.darker(135));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(body);

    // A small triangle around the knot, in a darker shade, covers the joint between the ribbon and
    // the body.
    QPainterPath tie;
    tie.moveTo(knot + QPointF(0, -radius * 0.08));
    tie.lineTo(knot + QPointF(radius * 0.1, radius * 0.08));
    tie.lineTo(knot + QPointF(-radius * 0.1, radius * 0.08));
    tie.closeSubpath();
    painter.setBrush(colour.darker(125));
    painter.drawPath(tie);

    // A highlight where the light falls.
    painter.save();
    // The highlight is a narrow ellipse tilted −35°, placed in the lit upper left. save/restore
    // keeps the tilt from reaching the next balloon.
    painter.translate(centre + QPointF(-radius * 0.42, -radius * 0.45));
    painter.rotate(-35);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.drawEllipse(QPointF(0, 0), radius * 0.13, radius * 0.28);
    painter.restore();
}

void drawBunting(QPainter& painter, double width, double y, double sag, int flags) {
    QPainterPath cord;
    // The quadratic's control point is at y + 2·sag, so the cord's middle hangs exactly sag below
    // y. With y 30 and sag 45, the lowest point is at 75. The cord starts and ends 10 px beyond
    // the page edges.
    cord.moveTo(-10, y);
    cord.quadTo(width / 2.0, y + sag * 2, width + 10, y);
    painter.setPen(QPen(QColor(0x7d, 0x6b, 0x8d), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(cord);
    const std::vector<QColor> colours = {QColor(0xff, 0x8f, 0xab), QColor(0xff, 0xd1, 0x66),
                                         QColor(0x7f, 0xd6, 0xc2), QColor(0x9a, 0xb8, 0xff),
                                         QColor(0xc7, 0x9b, 0xf2)};
    for (int i = 0; i < flags; ++i) {
        // pointAtPercent measures along the cord's length. Each flag takes the middle 76% of its
        // 1/flags share, which leaves gaps between neighbours. Its tip hangs 96 px below the
        // midpoint of its top edge.
        const double t0 = (i + 0.12) / flags;
        const double t1 = (i + 0.88) / flags;
        const QPointF a = cord.pointAtPercent(t0);
        const QPointF b = cord.pointAtPercent(t1);
        const QPointF mid = (a + b) / 2.0;
        const QPointF tip = mid + QPointF(0, 96);
        QPainterPath flag;
        flag.moveTo(a);
        flag.lineTo(b);
        flag.lineTo(tip);
        flag.closeSubpath();
        // The five colours repeat by index, so nine flags use colours 0–4 and then 0–3.
        const QColor colour = colours[static_cast<size_t>(i) % colours.size()];
        QLinearGradient shade(a, tip);
        shade.setColorAt(0.0, colour.lighter(110));
        shade.setColorAt(1.0, colour.darker(112));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawPath(flag);
        // Stitched dots along the top edge.
        painter.setBrush(QColor(255, 255, 255, 200));
        // Five dots sit at sixths of the top edge, 14 px below it.
        for (int d = 1; d < 6; ++d) {
            const QPointF dot = a + (b - a) * (d / 6.0) + QPointF(0, 14);
            painter.drawEllipse(dot, 3.2, 3.2);
        }
    }
}

QImage drawBalloons() {
    constexpr int width = 1500;
    constexpr int height = 2100;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    beginPainting(painter);

    // The sky gradient fills the whole image, so unlike the other pictures this one is opaque.
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(0xff, 0xee, 0xf3));
    sky.setColorAt(0.55, QColor(0xfd, 0xf6, 0xee));
    sky.setColorAt(1.0, QColor(0xe6, 0xf1, 0xff));
    painter.fillRect(image.rect(), sky);

    // Faint polka dots.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 150));
    // There are 22 rows by 16 columns at 100 px spacing, with odd rows shifted 50 px. The dots
    // reaching past the 1500 px width or 2100 px height are clipped by the image.
    for (int row = 0; row < 22; ++row) {
        for (int column = 0; column < 16; ++column) {
            const double x = column * 100 + ((row % 2) ? 50 : 0);
            painter.drawEllipse(QPointF(x, row * 100 + 40), 9, 9);
        }
    }

    drawBunting(painter, width, 30, 45, 9);

    const QColor coral(0xff, 0x6b, 0x6b);
    const QColor sun(0xff, 0xc8, 0x3d);
    const QColor mint(0x4e, 0xcd, 0xc4);
    const QColor lilac(0xa2, 0x7c, 0xf0);
    const QColor sky2(0x55, 0xa8, 0xf5);
    const QColor pink(0xff, 0x8f, 0xc7);
    // Left bunch, tied together behind the photo card.
    drawBalloon(painter, QPointF(120, 330), 92, lilac, QPointF(230, 980));
    drawBalloon(painter, QPointF(200, 215), 100, coral, QPointF(230, 980));
    drawBalloon(painter, QPointF(80, 520), 80, mint, QPointF(230, 980));
    // Right bunch.
    drawBalloon(painter, QPointF(1385, 320), 96, sun, QPointF(1270, 980));
    drawBalloon(painter, QPointF(1300, 205), 88, sky2, QPointF(1270, 980));
    drawBalloon(painter, QPointF(1420, 520), 78, pink, QPointF(1270, 980));

    // A fixed seed of its own keeps the sprinkles reproducible, independent of the confetti
    // picture.
    QRandomGenerator random(7);
    const std::vector<QColor> sprinkles = {coral, sun, mint, lilac, sky2, pink};
    // Seventy sprinkles fall in a band from y 1980 to 2090 at the bottom. Their colours cycle by
    // index instead of by random draw. No pen is set here: they rely on the NoPen left by the last
    // drawBalloon.
    for (int i = 0; i < 70; ++i) {
        const QPointF at(random.bounded(static_cast<double>(width)), 1980 + random.bounded(110.0));
        painter.save();
        painter.translate(at);
        painter.rotate(random.bounded(180.0));
        painter.setBrush(sprinkles[static_cast<size_t>(i) % sprinkles.size()]);
        painter.drawRoundedRect(QRectF(-11, -3.5, 22, 7), 3.5, 3.5);
        painter.restore();
    }
    // Thirty-four more run down the sides from y 640 to 1940, each within 130 px of an edge. Even
    // indexes go to the left edge and odd ones to the right.
    for (int i = 0; i < 34; ++i) {
        const double y = 640 + random.bounded(1300.0);
        const double x = (i % 2 == 0) ? random.bounded(130.0) : width - random.bounded(130.0);
        painter.save();
        painter.translate(x, y);
        painter.rotate(random.bounded(180.0));
        painter.setBrush(sprinkles[static_cast<size_t>(i) % sprinkles.size()]);
        painter.drawRoundedRect(QRectF(-11, -3.5, 22, 7), 3.5, 3.5);
        painter.restore();
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the templates folder, is accepted. Any other count prints the usage
    // and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillary-template-art TEMPLATES_FOLDER\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // Each call creates the template's subfolder under the root if needed, then returns the
    // picture's path inside it.
    const auto target = [&](const QString& templateName, const QString& file) {
        root.mkpath(templateName);
        return root.filePath(templateName + QLatin1Char('/') + file);
    };
    // The brush callback for drawScrollDivider. This one stretches the gold gradient across
    // whatever area it is given. warmGold ignores the area and returns one solid colour.
    const auto gold = [](QRectF area) {
        return QBrush(goldGradient(area.topLeft(), area.bottomRight()));
    };
    const auto warmGold = [](QRectF) { return QBrush(QColor(0xb8, 0x93, 0x5a)); };

    // Each result is and-ed into ok instead of returning early, so every picture is attempted even
    // after a failure. Any failure gives exit status 1.
    bool ok = true;
    ok &= writePng(drawGardenFrame(),
                   target(QStringLiteral("Garden Wedding"), QStringLiteral("garden-frame.png")));
    ok &= writePng(drawScrollDivider(480, 60, warmGold, true),
                   target(QStringLiteral("Garden Wedding"), QStringLiteral("divider.png")));
    ok &= writePng(drawConfetti(),
                   target(QStringLiteral("Confetti Party"), QStringLiteral("confetti.png")));
    ok &= writePng(drawDecoFrame(),
                   target(QStringLiteral("Golden Gala"), QStringLiteral("deco-frame.png")));
    ok &= writePng(drawScrollDivider(560, 80, gold, false),
                   target(QStringLiteral("Golden Gala"), QStringLiteral("deco-divider.png")));
    ok &= writePng(drawBalloons(),
                   target(QStringLiteral("Birthday Balloons"), QStringLiteral("balloons.png")));
    return ok ? 0 : 1;
}
