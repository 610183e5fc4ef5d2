#pragma once

#include <QString>
#include <QtGlobal>

// One entry of the template size menu: a page size in template pixels and its menu text.
class TemplateSize {
public:
    TemplateSize() = default;
    TemplateSize(qint64 width, qint64 height, QString displayValue);

    qint64 width() const { return width_; }
    qint64 height() const { return height_; }
    const QString& displayValue() const { return displayValue_; }

    void setWidth(qint64 width) { width_ = width; }
    void setHeight(qint64 height) { height_ = height; }
    void setDisplayValue(const QString& displayValue) { displayValue_ = displayValue; }

    bool isPortrait() const { return height_ > width_; }

    friend bool operator==(const TemplateSize&, const TemplateSize&) = default;

private:
    qint64 width_ = 0;
    qint64 height_ = 0;
    QString displayValue_;
};
