#include "editor/RotationAccumulator.h"

#include <cmath>

namespace {

// Sums of fractions such as ten tenths fall a hair short of the whole number they make.
constexpr double kTolerance = 1e-9;

} // namespace

double RotationAccumulator::add(double amount) {
    if (!std::isfinite(amount)) {
        return 0.0;
    }
    pending_ += amount;
    const double whole = std::trunc(pending_ + std::copysign(kTolerance, pending_));
    pending_ -= whole;
    return whole;
}
