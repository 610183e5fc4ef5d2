#pragma once

#include <QImage>
#include <QString>

// Decoded template pictures, kept by path while the file stays unchanged (same modification time
// and size), so every print does not decode the same frame again. Pixel data is shared with the
// callers' copies. Safe to use from any thread.
namespace PictureCache {

// The picture at `path`, or a null image (and a log line) when it cannot be decoded.
QImage load(const QString& path);
// Forgets every picture (tests, and memory pressure).
void clear();

} // namespace PictureCache
