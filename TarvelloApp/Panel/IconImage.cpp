#include "Panel/IconImage.h"

#include "Panel/IconContainer.h"
#include "Support/FileIO.h"
#include "Support/PictureBytes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace tarvello::IconImage {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> readsUnderWay{0};

std::mutex seamLock;
std::function<void(const std::string&)> beforeRead;

bool vector(const QByteArray& format) {
    return format == "svg" || format == "svgz";
}

Clock::duration seconds(double value) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(value, 0.0)));
}

// At most `maxBytes` + 1 bytes of the open file, stopping at the deadline; nothing when it
// cannot be read, is over `maxBytes` or the deadline passed.
std::optional<QByteArray> readBounded(int fd, std::size_t maxBytes, Clock::time_point deadline) {
    QByteArray bytes;
    constexpr qsizetype chunk = 65536;
    for (;;) {
        if (Clock::now() >= deadline) return std::nullopt;
        const qsizetype held = bytes.size();
        bytes.resize(held + chunk);
        const ssize_t n = ::read(fd, bytes.data() + held, std::size_t(chunk));
        if (n < 0 && errno == EINTR) {
            bytes.resize(held);
            continue;
        }
        if (n < 0) return std::nullopt;
        bytes.resize(held + n);
        if (std::size_t(bytes.size()) > maxBytes) return std::nullopt;
        if (n == 0) return bytes;
    }
}

std::string_view view(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

QByteArray bytesOf(const std::string& bytes) {
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// What a file carries beside its pixels, taken out before a decoder sees it (see
// PictureBytes): a compressed SVG is expanded here within the bound of a file read, as the
// toolkit would expand it without any; a PNG keeps only its pixel chunks, and so does each
// PNG inside an icon folder. Null when the bytes cannot be made so.
QByteArray pixelsOnly(const QByteArray& bytes, const QByteArray& format, const Limits& limits) {
    if (format == "png") {
        const auto kept = picturebytes::pngPixelsOnly(view(bytes));
        return kept ? bytesOf(*kept) : QByteArray();
    }
    if (format == "ico" || format == "cur") {
        const auto kept = picturebytes::iconFolderPixelsOnly(view(bytes), limits.maxPixels);
        return kept ? bytesOf(*kept) : QByteArray();
    }
    return bytes;
}

// A fresh image holding only the pixels of `decoded`: neither its text nor its colour profile
// is kept with what is drawn, and every image kept takes four bytes a pixel.
QImage onlyPixels(const QImage& decoded) {
    const QImage converted = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage fresh(converted.size(), QImage::Format_ARGB32_Premultiplied);
    if (converted.isNull() || fresh.isNull()) return QImage();
    const std::size_t rowBytes = std::size_t(converted.width()) * 4;
    for (int y = 0; y < converted.height(); ++y)
        std::memcpy(fresh.scanLine(y), converted.constScanLine(y), rowBytes);
    return fresh;
}

// The formats the toolkit's plugins read, asked once (first on the window thread, as decoding
// is set up) and kept for the life of the process: a reading that outlives the program's end
// on a thread of its own never asks the plugin loader, which goes with the application.
const QList<QByteArray>& supportedFormats() {
    static const QList<QByteArray>* const formats = [] {
        auto* lowered = new QList<QByteArray>;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            lowered->push_back(format.toLower());
        return lowered;
    }();
    return *formats;
}

// Decodings run on reading threads that may outlive the program's end; the toolkit's image
// plugins go with the application, or with the process's statics. The gate closes before
// either goes: a decoding under way is waited for (it is bounded), and none starts after.
struct DecodingGate {
    std::shared_mutex lock;
    bool closed = false;
};

DecodingGate& decodingGate() {
    static DecodingGate* const gate = new DecodingGate; // kept for the threads still running
    return *gate;
}

void closeDecoding() {
    std::unique_lock hold(decodingGate().lock);
    decodingGate().closed = true;
}

} // namespace

void limitDecoding() {
    QImageReader::setAllocationLimit(decodingMegabytesAtMost);
    supportedFormats();
    static const bool closedAtTheEnd = [] {
        // Registered after the plugins were loaded, so it runs before they are torn down.
        std::atexit(closeDecoding);
        qAddPostRoutine(closeDecoding);
        return true;
    }();
    (void)closedAtTheEnd;
}

QByteArray formatOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return QByteArray();
    const QByteArray format = QByteArray::fromStdString(path.substr(dot + 1)).toLower();
    return supportedFormats().contains(format) ? format : QByteArray();
}

std::vector<std::string> drawableFormats() {
    std::vector<std::string> formats;
    for (const QByteArray& format : supportedFormats())
        formats.push_back(format.toStdString());
    return formats;
}

QImage decode(const QByteArray& bytes, const QByteArray& format, int side, const Limits& limits) {
    std::shared_lock open(decodingGate().lock);
    if (decodingGate().closed) return QImage();
    if (side <= 0 || qint64(side) * side > limits.maxPixels || bytes.isEmpty() ||
        std::size_t(bytes.size()) > limits.maxFileBytes)
        return QImage();
    QByteArray plain = bytes;
    if (picturebytes::isGzip(view(bytes))) {
        // A compressed SVG, expanded here; compressed twice, it is no icon.
        const auto expanded = picturebytes::gunzipAtMost(view(bytes), limits.maxFileBytes);
        if (!expanded || picturebytes::isGzip(*expanded)) return QImage();
        plain = bytesOf(*expanded);
    }
    QBuffer buffer;
    buffer.setData(plain);
    if (!buffer.open(QIODevice::ReadOnly)) return QImage();
    // The content decides the format, as the toolkit's own loader lets it (icons named for
    // another format are common); the name's format serves where the content says nothing.
    // The reader then uses that format alone, so the bounds below are those of the decoder
    // that runs. Whatever was compressed has been expanded above: the toolkit never expands.
    QByteArray actual = QImageReader::imageFormat(&buffer);
    if (actual.isEmpty()) actual = format;
    if (actual == "svgz") actual = "svg";
    if (vector(actual) && plain.count('<') > limits.maxVectorElements) return QImage();
    buffer.close();
    plain = pixelsOnly(plain, actual, limits);
    if (plain.isEmpty()) return QImage();
    buffer.setData(plain);
    if (!buffer.open(QIODevice::ReadOnly)) return QImage();
    QImageReader reader(&buffer, actual);
    reader.setAutoDetectImageFormat(false);
    // A container's directory gives the sizes it claims; the pictures it holds are bounded by
    // their own.
    if ((actual == "ico" || actual == "cur") && !IconContainer::withinPixels(bytes, limits.maxPixels))
        return QImage();
    // The size as stored, from the image's header: checked before anything is decoded.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) return QImage();
    QSize drawn = stored;
    if (vector(actual)) {
        drawn = stored.scaled(side, side, Qt::KeepAspectRatio);
    } else {
        if (qint64(stored.width()) * stored.height() > limits.maxPixels) return QImage();
        if (stored.width() > side || stored.height() > side) drawn = stored.scaled(side, side, Qt::KeepAspectRatio);
    }
    drawn = drawn.expandedTo(QSize(1, 1));
    reader.setScaledSize(drawn);
    QImage image = reader.read();
    if (image.isNull()) return QImage();
    // A decoder that ignored the size asked for is scaled here, so only what is drawn is kept.
    if (image.width() > drawn.width() || image.height() > drawn.height())
        image = image.scaled(drawn, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return onlyPixels(image);
}

QImage read(const std::string& path, int side, const Limits& limits) {
    const Clock::time_point deadline = Clock::now() + seconds(limits.timeLimit);
    const QByteArray format = formatOf(path);
    if (format.isEmpty()) return QImage();
    const int fd = fileio::openRegularFile(path);
    if (fd < 0) return QImage();
    std::function<void(const std::string&)> before;
    {
        std::lock_guard lock(seamLock);
        before = beforeRead;
    }
    if (before) before(path); // outside the lock: readings held there are held side by side
    const std::optional<QByteArray> bytes = readBounded(fd, limits.maxFileBytes, deadline);
    ::close(fd);
    if (!bytes) return QImage();
    return decode(*bytes, format, side, limits);
}

Reading readWithin(const std::string& path, int side, const Limits& limits,
                   std::function<void(std::optional<QImage> late)> ended) {
    struct Shared {
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
        bool givenUp = false;
        QImage image;
    };
    // Taken before the thread starts, so that no two callers can both pass the cap.
    if (++readsUnderWay > hangingReadingsAtMost) {
        --readsUnderWay;
        return Reading{QImage(), true, false};
    }
    auto shared = std::make_shared<Shared>();
    try {
        // The caller stops waiting after its time; the reading itself may take longer, so that a
        // file that answers late is still shown.
        Limits alone = limits;
        alone.timeLimit = std::max(limits.timeLimit, limits.aloneTimeLimit);
        std::thread([shared, path, side, alone, ended = std::move(ended)] {
            QImage image = read(path, side, alone);
            std::optional<QImage> late;
            {
                std::lock_guard lock(shared->lock);
                if (shared->givenUp)
                    late = std::move(image);
                else
                    shared->image = std::move(image);
                shared->done = true;
            }
            shared->finished.notify_all();
            --readsUnderWay;
            if (ended) ended(std::move(late));
        }).detach();
    } catch (...) {
        --readsUnderWay;
        return Reading{};
    }
    std::unique_lock lock(shared->lock);
    if (!shared->finished.wait_for(lock, seconds(limits.timeLimit), [&] { return shared->done; })) {
        shared->givenUp = true;
        return Reading{QImage(), false, true};
    }
    return Reading{std::move(shared->image), false, false};
}

namespace testing {

ScopedBeforeRead::ScopedBeforeRead(std::function<void(const std::string& path)> before) {
    std::lock_guard lock(seamLock);
    beforeRead = std::move(before);
}

ScopedBeforeRead::~ScopedBeforeRead() {
    std::lock_guard lock(seamLock);
    beforeRead = nullptr;
}

} // namespace testing

} // namespace tarvello::IconImage
