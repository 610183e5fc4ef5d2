/*
 * Constructs a page size from its width, height and menu text.
 */
#include "templates/TemplateSize.h"

#include <utility>

TemplateSize::TemplateSize(qint64 width, qint64 height, QString displayValue)
    : width_(width), height_(height), displayValue_(std::move(displayValue)) {}
