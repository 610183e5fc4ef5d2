#pragma once

// Adds up rotation amounts that come in fractions (touchpad scrolls, the rotation gesture) and
// hands them on only as whole amounts, keeping the remainder. Whole amounts are taken toward
// zero, so small movements one way and the other turn the layer alike.
class RotationAccumulator {
public:
    // Adds `amount`; returns the whole amount now due (0 while less than one has gathered).
    double add(double amount);
    // Drops the remainder.
    void reset() { pending_ = 0.0; }
    double pending() const { return pending_; }

private:
    double pending_ = 0.0;
};
