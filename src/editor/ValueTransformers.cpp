/*
 * Converts numbers between their stored and shown forms using a ratio setting. The ratio is read
 * from user defaults on each conversion, so a changed setting applies to the next value without
 * rebuilding the transformer. numberOf is the shared gate: it turns invalid, null, non-numeric,
 * infinite and NaN values into nothing before any arithmetic.
 */
#include "editor/ValueTransformers.h"

#include "platform/UserDefaults.h"
#include "utils/SettingsKeys.h"

#include <cmath>
#include <optional>

namespace {

std::optional<double> numberOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

} // namespace

RatioValueTransformer::RatioValueTransformer(UserDefaults& defaults, const QString& ratioKey,
                                             const QVariant& absentShown)
    : defaults_(defaults), ratioKey_(ratioKey), absentShown_(absentShown) {}

double RatioValueTransformer::ratio() const {
    const std::optional<double> stored = numberOf(defaults_.objectForKey(ratioKey_));
    // Reads the setting anew on each call.
    return stored && *stored > 0.0 ? *stored : 1.0;
}

qint64 RatioValueTransformer::roundedUp(double t) {
    // Example: -10.7 doubles to -21.4, rounds to -21, halves to -10.5, and the ceiling gives -10.
    const double halves = std::round(2.0 * t);
    return static_cast<qint64>(std::ceil(static_cast<float>(halves * 0.5)));
}

QVariant RatioValueTransformer::transformedValue(const QVariant& value) const {
    const std::optional<double> number = numberOf(value);
    if (!number) {
        // The two directions differ here: forward returns the subclass's absent value, reverse an
        // invalid QVariant.
        return absentShown_;
    }
    return roundedUp(*number / ratio());
}

QVariant RatioValueTransformer::reverseTransformedValue(const QVariant& value) const {
    const std::optional<double> number = numberOf(value);
    if (!number) {
        return {};
    }
    return roundedUp(*number * ratio());
}

const QString TEWidthTransformer::kName = QStringLiteral("TEWidthTransformer");

TEWidthTransformer::TEWidthTransformer(UserDefaults& defaults)
    : RatioValueTransformer(defaults, SettingsKeys::CUREENT_WIDTH_RATIO, QVariant()) {}

const QString TEHeightTransformer::kName = QStringLiteral("TEHeightTransformer");

TEHeightTransformer::TEHeightTransformer(UserDefaults& defaults)
    : RatioValueTransformer(defaults, SettingsKeys::CUREENT_HEIGHT_RATIO, QStringLiteral("")) {}
