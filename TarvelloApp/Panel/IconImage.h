#pragma once
// Reading an icon's image from a file the program did not make (the Icon value of a desktop
// entry, a theme's icon): read through the program's own open (fileio::openRegularFile: a
// pipe or device is never opened, and the file read is the one looked at, opened once),
// within a size and a time bound, and decoded from the bytes read at the size it is drawn.
// An image larger than an icon could need (in pixels as stored, or in bytes) is refused
// before it is decoded, so a small file that unpacks to a huge picture costs nothing; what a
// file carries beside its pixels (text chunks, profiles, a compressed SVG's expansion) is
// taken out or expanded within the file bound first (PictureBytes), so no decoding costs more
// than its pixels and bytes; and the image returned holds its pixels alone.

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvello::IconImage {

struct Limits {
    std::size_t maxFileBytes = 4 << 20;
    // Of the image as stored; a vector image is drawn at the size asked for whatever it says.
    qint64 maxPixels = 2048LL * 2048;
    // Of an SVG (counted by its "<"): the toolkit keeps a few kilobytes for each while it
    // draws, so a file of plain text within the byte bound could take a gigabyte. Icons hold a
    // few hundred; large themes' illustrations a few thousand.
    qsizetype maxVectorElements = 16384;
    // For reading and decoding one file, after which the caller stops waiting for it.
    double timeLimit = 0.5;
    // For a reading given up on that goes on alone (readWithin): after this it stops too.
    double aloneTimeLimit = 30;
};

// The largest memory, in megabytes, the toolkit may take to decode one image: set for the
// whole program (images are decoded only for icons), so that even a lookup made elsewhere
// cannot unpack a huge picture. Call once on the main thread before any icon is read.
constexpr int decodingMegabytesAtMost = 64;
void limitDecoding();

// The image in `bytes` (of `format`, such as "png" or "svg") at most `side` pixels wide and
// high, its proportions kept (a raster image is never enlarged; a vector one is drawn to
// fill the side), as a fresh ARGB32 (premultiplied) image without text or colour space; a
// null image when the bytes are no such image or break the limits (a compressed SVG counts
// by the size it expands to).
QImage decode(const QByteArray& bytes, const QByteArray& format, int side, const Limits& limits = {});

// The image format a file's extension names, when the toolkit can decode it; empty otherwise.
QByteArray formatOf(const std::string& path);

// The formats the toolkit can decode here, as file extensions ("png", "svg" when its SVG
// support is installed, …): asked at run time, as the support is a plugin of its own.
std::vector<std::string> drawableFormats();

// The image of the file at `path`, read and decoded as above on this thread.
QImage read(const std::string& path, int side, const Limits& limits = {});

// Readings given up on that still wait for their file: while this many do, no other starts.
constexpr int hangingReadingsAtMost = 4;

// What a reading on a thread of its own gave.
struct Reading {
    QImage image; // null when the file gave no image (or not in time)
    // Not tried, because as many readings as are allowed still hang: worth trying again once
    // one of them ends (never to be kept as a failure).
    bool deferred = false;
    // Not ended in time: it goes on alone, and what it reads comes to `ended`.
    bool givenUp = false;
};

// The same, read on a thread of its own: waits at most `limits.timeLimit`, after which the
// reading is given up (it goes on alone until its file answers). `ended` is called on the
// reading's thread when it ends: with what it read when it had been given up (so that a late
// icon can still be shown), with nothing otherwise. Waits: never to be called on the window
// thread.
Reading readWithin(const std::string& path, int side, const Limits& limits = {},
                   std::function<void(std::optional<QImage> late)> ended = {});

namespace testing {
// While one lives, `before(path)` is called each time an icon file has been opened, just
// before it is read: for tests that change what the path names in between.
class ScopedBeforeRead {
  public:
    explicit ScopedBeforeRead(std::function<void(const std::string& path)> before);
    ~ScopedBeforeRead();
    ScopedBeforeRead(const ScopedBeforeRead&) = delete;
    ScopedBeforeRead& operator=(const ScopedBeforeRead&) = delete;
};
} // namespace testing

} // namespace tarvello::IconImage
