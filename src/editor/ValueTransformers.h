#pragma once

#include <QString>
#include <QVariant>

class UserDefaults;

// The panels' conversion between a stored number and the number shown, by a ratio setting:
// shown = stored / ratio, stored = shown × ratio, each taken to the nearest half and then up to
// the next whole number (10.2 → 10, 10.25 → 11, 10.7 → 11). A ratio that is absent, zero,
// negative or not a number counts as 1. A value that is absent or not a number gives nothing.
class RatioValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const;
    QVariant reverseTransformedValue(const QVariant& value) const;

    // The rounding of both directions: t to the nearest half (halves away from zero), then the
    // ceiling in single precision.
    static qint64 roundedUp(double t);

protected:
    // `defaults` must outlive the transformer. `absentShown` is what an absent value shows as.
    RatioValueTransformer(UserDefaults& defaults, const QString& ratioKey,
                          const QVariant& absentShown);

private:
    double ratio() const;

    UserDefaults& defaults_;
    QString ratioKey_;
    QVariant absentShown_;
};

// Widths, by "CUREENT_WIDTH_RATIO".
class TEWidthTransformer : public RatioValueTransformer {
public:
    static const QString kName;
    explicit TEWidthTransformer(UserDefaults& defaults);
};

// Heights, by "CUREENT_HEIGHT_RATIO". An absent value shows as the empty string.
class TEHeightTransformer : public RatioValueTransformer {
public:
    static const QString kName;
    explicit TEHeightTransformer(UserDefaults& defaults);
};
