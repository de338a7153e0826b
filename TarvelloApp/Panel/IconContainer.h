#pragma once
// The pictures an icon container (".ico", ".cur") holds, as their own headers give them: the
// container's directory states a size for each (at most 256 × 256), but the picture stored
// there (a PNG or a bitmap) carries its own, which is what a decoder unpacks.

#include <QByteArray>
#include <QSize>

#include <vector>

namespace tarvello::IconContainer {

// The sizes of the pictures held in the container `bytes`, as their own headers give them
// (a picture whose header cannot be read is left out); nothing when `bytes` is no container.
std::vector<QSize> storedSizes(const QByteArray& bytes);

// Whether every picture of the container holds at most `maxPixels`.
bool withinPixels(const QByteArray& bytes, qint64 maxPixels);

} // namespace tarvello::IconContainer
