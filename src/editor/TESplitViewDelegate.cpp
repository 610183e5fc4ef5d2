/*
 * Pane minimum lengths; each window resize sets pane 1's to 63% of the width.
 */
#include "editor/TESplitViewDelegate.h"

TESplitViewDelegate::TESplitViewDelegate()
    : lengthsByViewIndex_{{0, 150.0}, {1, 500.0}, {2, 250.0}} {}

void TESplitViewDelegate::windowDidResize(double windowWidth) {
    lengthsByViewIndex_[1] = windowWidth * 63.0 / 100.0;
}
