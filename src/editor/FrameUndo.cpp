/*
 * Reads and writes a layer's frame and records frame changes as undo actions that register their
 * own inverse.
 */
#include "editor/FrameUndo.h"

#include "platform/UndoManager.h"
#include "templates/TETemplateDocument.h"
#include "templates/TETemplateLayer.h"

#include <QPointer>

LayerFrame layerFrame(const TETemplateLayer& layer) {
    return {layer.left(), layer.top(), layer.width(), layer.height()};
}

void applyLayerFrame(TETemplateLayer& layer, const LayerFrame& frame) {
    layer.setTop(frame.top);
    layer.setLeft(frame.left);
    layer.setWidth(frame.width);
    layer.setHeight(frame.height);
}

void registerFrameRestore(TETemplateLayer& layer, const LayerFrame& frame) {
    TETemplateDocument* document = layer.document();
    if (document == nullptr || document->undoManager() == nullptr) {
        return;
    }
    // The action does nothing once the layer has been destroyed.
    QPointer<TETemplateLayer> target(&layer);
    document->undoManager()->registerUndo(&layer, [target, frame] {
        if (!target) {
            return;
        }
        // The current frame is registered before the old one is applied, so redo can put it back.
        registerFrameRestore(*target, layerFrame(*target));
        applyLayerFrame(*target, frame);
    });
}
