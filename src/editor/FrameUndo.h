#pragma once

#include <QtGlobal>

class TETemplateLayer;

// A layer's position and size as its properties hold them.
struct LayerFrame {
    qint64 left = 0;
    qint64 top = 0;
    qint64 width = 0;
    qint64 height = 0;
    bool operator==(const LayerFrame&) const = default;
};

LayerFrame layerFrame(const TETemplateLayer& layer);

// Writes the frame back in the order top, left, width, height.
void applyLayerFrame(TETemplateLayer& layer, const LayerFrame& frame);

// Registers, with the undo manager of the layer's document, an action that puts `frame` back on
// the layer and registers the frame it replaces in turn, so that redo re-applies the change.
// Position and size register nothing of their own; a gesture calls this once with its start
// frame. Nothing is registered without a document or undo manager.
void registerFrameRestore(TETemplateLayer& layer, const LayerFrame& frame);
