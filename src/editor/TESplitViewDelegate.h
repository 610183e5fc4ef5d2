#pragma once

#include <QMap>

// The rules of the editor's three-pane splitter (0: add-layer and page controls, 1: the canvas,
// 2: the layers and their attributes): each pane keeps a minimum length (150, 500, 250) and the
// canvas pane's becomes 63 % of the editor window's width after every resize. A divider thus
// stays between its left pane's origin plus that pane's minimum and its right pane's far edge
// less that pane's minimum; the window hands the lengths to the panes as minimum widths, which
// the splitter keeps while dragging, and makes no pane collapsible.
class TESplitViewDelegate {
public:
    TESplitViewDelegate();

    // The pane's minimum length (0 for an unknown pane).
    double minimumLength(int index) const { return lengthsByViewIndex_.value(index, 0.0); }
    // The canvas pane's minimum from the window's new width.
    void windowDidResize(double windowWidth);

private:
    QMap<int, double> lengthsByViewIndex_;
};
