#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRgb>

// A photo with detail, so the codecs do real work: gradients and a shape.
inline QImage samplePhoto(int side, const QColor& accent) {
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            line[x] = qRgb((x * 255) / side, (y * 255) / side, ((x ^ y) & 0xff));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(accent);
    painter.drawEllipse(QRectF(side * 0.2, side * 0.2, side * 0.6, side * 0.6));
    painter.end();
    return image;
}
