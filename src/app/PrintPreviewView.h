#pragma once

#include "print/PrintInfo.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

// The paper as an outline with a print image laid on it exactly as it will print: turned with
// auto-rotate, fitted or filling the sheet, corrected by the printer's calibration, cropped at the
// sheet's edge. The printable area is drawn as a dashed line when it is smaller than the sheet.
class PrintPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit PrintPreviewView(QWidget* parent = nullptr);

    // The settings, the printable part of the page (in page points) and the calibration to show.
    void setPrint(const PrintInfo& info, const QRectF& printable,
                  const PrinterCalibration& calibration);
    // The picture to lay on the paper; its size in points is its recorded one. A null image shows
    // the paper alone.
    void setImage(const QImage& image);

    // The page as it lies, in points.
    QSizeF pageSize() const;
    // Where the page and the image are drawn in the widget.
    QRectF pageRectInWidget() const;
    QRectF imageRectInWidget() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double scale() const;
    PrintPlacement placement() const;

    PrintInfo info_;
    QRectF printable_;
    PrinterCalibration calibration_;
    QImage image_;
};
