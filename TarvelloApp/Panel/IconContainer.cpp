/*
 * Reads the dimensions of the pictures in an icon container straight from their headers, without
 * decoding them. storedSizes() walks the directory and follows an entry's offset to a PNG or
 * bitmap header; withinPixels() compares the results with a limit. Reads go through at(), which
 * answers null outside the bytes.
 */
#include "Panel/IconContainer.h"

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace tarvello::IconContainer {
namespace {

constexpr qsizetype directoryBytes = 6;
constexpr qsizetype entryBytes = 16;

const uchar* at(const QByteArray& bytes, qsizetype offset, qsizetype length) {
    // Subtracting from the size, rather than adding offset and length, keeps the check free of
    // overflow.
    if (offset < 0 || length < 0 || offset > bytes.size() || bytes.size() - offset < length) return nullptr;
    return reinterpret_cast<const uchar*>(bytes.constData()) + offset;
}

} // namespace

std::vector<QSize> storedSizes(const QByteArray& bytes) {
    std::vector<QSize> sizes;
    const uchar* directory = at(bytes, 0, directoryBytes);
    if (!directory) return sizes;
    const quint16 reserved = qFromLittleEndian<quint16>(directory);
    const quint16 type = qFromLittleEndian<quint16>(directory + 2);
    const quint16 count = qFromLittleEndian<quint16>(directory + 4);
    if (reserved != 0 || (type != 1 && type != 2)) return sizes;
    for (quint16 i = 0; i < count; ++i) {
        const uchar* entry = at(bytes, directoryBytes + qsizetype(i) * entryBytes, entryBytes);
        // A directory cut short ends the walk, and the sizes found so far are kept.
        if (!entry) break;
        const qsizetype offset = qsizetype(qFromLittleEndian<quint32>(entry + 12));
        if (const uchar* png = at(bytes, offset, 24);
            png && QByteArray::fromRawData(reinterpret_cast<const char*>(png), 8) ==
                       QByteArray("\x89PNG\r\n\x1a\n", 8)) {
            // The first chunk, IHDR: width and height, big-endian.
            sizes.emplace_back(int(std::min<quint32>(qFromBigEndian<quint32>(png + 16), INT_MAX)),
                               int(std::min<quint32>(qFromBigEndian<quint32>(png + 20), INT_MAX)));
        } else if (const uchar* bitmap = at(bytes, offset, 12)) {
            // A bitmap's info header: its height counts the picture and its mask.
            const qint64 width = std::llabs(qint64(qFromLittleEndian<qint32>(bitmap + 4)));
            // A stored height of 64 means a picture of 32; the sign, negative for rows stored top
            // down, is dropped.
            const qint64 height = std::llabs(qint64(qFromLittleEndian<qint32>(bitmap + 8))) / 2;
            sizes.emplace_back(int(std::min<qint64>(width, INT_MAX)), int(std::min<qint64>(height, INT_MAX)));
        }
    }
    return sizes;
}

bool withinPixels(const QByteArray& bytes, qint64 maxPixels) {
    // The product is taken in 64 bits, which holds even INT_MAX squared. With no readable size the
    // answer is true.
    for (const QSize& size : storedSizes(bytes))
        if (qint64(size.width()) * size.height() > maxPixels) return false;
    return true;
}

} // namespace tarvello::IconContainer
