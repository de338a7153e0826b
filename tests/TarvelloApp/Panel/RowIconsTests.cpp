// The icons of the panel's rows read from files from outside: an Icon value that names an
// image, on the offscreen platform. Each is read through the program's own open, decoded at
// the size it is drawn, and kept within the cache's bounds.

#include "Panel/IconImage.h"
#include "Panel/PanelRows.h"
#include "Panel/RowIcons.h"
#include "TarvelloApp/Panel/CommentedJpeg.h"
#include "TarvelloApp/Support/QtTestApp.h"
#include "TarvelloCore/Indexing/TempTree.h"
#include "TarvelloCore/Support/HeapInUse.h"
#include "TarvelloCore/Support/PngFixture.h"
#include "TarvelloCore/Support/WaitingPipeWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

namespace tarvello {
namespace {

using testing::TempTree;

// A PNG of one colour, written row by row so that a picture of any size costs a few bytes
// of memory here and a few kilobytes on disk (its rows compress to almost nothing).
QByteArray solidPng(int width, int height, QRgb colour) {
    const std::uint32_t rgba = std::uint32_t(qRed(colour)) << 24 | std::uint32_t(qGreen(colour)) << 16 |
                               std::uint32_t(qBlue(colour)) << 8 | std::uint32_t(qAlpha(colour));
    const std::string png = testing::solidPng(width, height, rgba);
    return QByteArray(png.data(), qsizetype(png.size()));
}

// A desktop entry whose Icon names `icon`.
Suggestion appRow(const TempTree& tree, const std::string& name, const std::string& icon) {
    const std::string path =
        tree.file(name + ".desktop", "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\nIcon=" +
                                         icon + "\n");
    FileRecord record;
    record.path = path;
    record.name = name + ".desktop";
    record.kind = FileKind::app;
    return Suggestion{name, name, "", Suggestion::File{record}};
}

std::string pngFile(const TempTree& tree, const std::string& name, int width, int height, QRgb colour) {
    const QByteArray bytes = solidPng(width, height, colour);
    return tree.file(name, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// The colour at the middle of the icon as it is drawn.
QRgb middle(const QIcon& icon, int side) {
    const QImage image = icon.pixmap(QSize(side, side)).toImage();
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

RowIcons::Options options(int side = 30) {
    RowIcons::Options options;
    options.side = side;
    options.limits.timeLimit = 20; // a guard against a hang; the bound itself is tested apart
    return options;
}

TEST(RowIconsTest, AnIconIsDecodedAtTheSizeItIsDrawn) {
    testing::qtTestApp();
    TempTree tree;
    RowIcons icons(Qt::blue, Qt::gray, options(30));
    // Wider than high: drawn 30 wide, its proportions kept.
    const Suggestion wideRow = appRow(tree, "wide", pngFile(tree, "wide.png", 1000, 500, qRgb(255, 0, 0)));
    const QIcon wide = icons.icon(wideRow);
    EXPECT_EQ(wide.availableSizes(), QList<QSize>{QSize(30, 15)});
    EXPECT_EQ(middle(wide, 30), qRgb(255, 0, 0));
    // A small one is never enlarged.
    const Suggestion smallRow = appRow(tree, "small", pngFile(tree, "small.png", 16, 16, qRgb(0, 0, 255)));
    const QIcon small = icons.icon(smallRow);
    EXPECT_EQ(small.availableSizes(), QList<QSize>{QSize(16, 16)});
    // Only what is drawn is kept, and counted with the entries that hold it.
    const auto entry = [](const Suggestion& row) {
        return IconCache::entryBytes(
            QStringLiteral("app:") +
            QString::fromStdString(std::get<Suggestion::File>(row.payload).record.path));
    };
    EXPECT_EQ(icons.cache().byteCount(),
              std::size_t(30 * 15 * 4 + 16 * 16 * 4) + entry(wideRow) + entry(smallRow));
}

// Twelve rows whose icons are pictures of 5,600 × 5,600 pixels in a few kilobytes each: each
// is refused before it is decoded (the row shows the application icon instead), and nothing
// of them stays, while the panel shows them or after it has closed.
TEST(RowIconsTest, AHugePictureInASmallFileIsRefused) {
    testing::qtTestApp();
    TempTree tree;
    const QByteArray huge = solidPng(5600, 5600, qRgb(255, 0, 0));
    ASSERT_LT(huge.size(), 200'000);
    PanelRows rows(RowIcons(Qt::blue, Qt::gray, options(30)));
    std::vector<Suggestion> shown;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "huge" + std::to_string(i);
        shown.push_back(appRow(tree, name, tree.file(name + ".png", huge.toStdString())));
    }
    rows.setRows(shown);
    for (int i = 0; i < 12; ++i) {
        const QIcon icon = rows.data(rows.index(i), Qt::DecorationRole).value<QIcon>();
        for (const QSize& size : icon.availableSizes())
            EXPECT_LE(std::max(size.width(), size.height()), 30) << i;
        EXPECT_NE(middle(icon, 30), qRgb(255, 0, 0)) << i;
    }
    // At most the one stand-in icon, drawn small, under the rows' keys and its own.
    std::size_t entries = IconCache::entryBytes(QStringLiteral("theme:application-x-executable"));
    for (const Suggestion& row : shown)
        entries += IconCache::entryBytes(
            QStringLiteral("app:") +
            QString::fromStdString(std::get<Suggestion::File>(row.payload).record.path));
    EXPECT_LE(rows.icons().cache().byteCount(), std::size_t(30 * 30 * 4) + entries);
    rows.setRows({});
    EXPECT_LE(rows.icons().cache().byteCount(), std::size_t(30 * 30 * 4) + entries);

    // The decoder refuses it from its header, whatever the caller's bounds; within bounds that
    // allow it, it is decoded at the size asked for.
    EXPECT_TRUE(IconImage::decode(huge, "png", 30).isNull());
    IconImage::Limits roomy;
    roomy.maxPixels = 5600LL * 5600;
    EXPECT_EQ(IconImage::decode(huge, "png", 30, roomy).size(), QSize(30, 30));
}

TEST(RowIconsTest, DecodingKeepsToItsBounds) {
    testing::qtTestApp();
    const QByteArray png = solidPng(64, 32, qRgb(0, 255, 0));
    IconImage::Limits limits;
    struct Case {
        const char* what;
        QByteArray bytes;
        QByteArray format;
        qint64 maxPixels;
        std::size_t maxBytes;
        QSize size; // empty: refused
    } cases[] = {
        {"within the bounds", png, "png", limits.maxPixels, limits.maxFileBytes, QSize(30, 15)},
        {"one pixel too many", png, "png", 64 * 32 - 1, limits.maxFileBytes, QSize()},
        {"one byte too many", png, "png", limits.maxPixels, std::size_t(png.size()) - 1, QSize()},
        {"named as another format: the content decides", png, "svg", limits.maxPixels, limits.maxFileBytes,
         QSize(30, 15)},
        {"named as another format, still bounded", png, "svg", 64 * 32 - 1, limits.maxFileBytes, QSize()},
        {"no image", "not an image at all", "png", limits.maxPixels, limits.maxFileBytes, QSize()},
        {"cut short", png.left(png.size() / 2), "png", limits.maxPixels, limits.maxFileBytes, QSize()},
    };
    for (const Case& c : cases) {
        IconImage::Limits bounds;
        bounds.maxPixels = c.maxPixels;
        bounds.maxFileBytes = c.maxBytes;
        const QImage image = IconImage::decode(c.bytes, c.format, 30, bounds);
        if (c.size.isEmpty())
            EXPECT_TRUE(image.isNull()) << c.what;
        else
            EXPECT_EQ(image.size(), c.size) << c.what;
    }
}

// More icons than the cache keeps: the least recently used go, and the bounds hold.
TEST(RowIconsTest, TheCacheKeepsToItsBounds) {
    testing::qtTestApp();
    TempTree tree;
    RowIcons::Options bounded = options(30);
    bounded.cache.maxEntries = 1000;
    const std::size_t oneIcon = 30 * 30 * 4;
    const std::size_t oneEntry =
        IconCache::entryBytes(QStringLiteral("app:") + QString::fromStdString(tree.path("app10.desktop")));
    bounded.cache.maxBytes = 8 * (oneIcon + oneEntry); // eight icons
    RowIcons icons(Qt::blue, Qt::gray, bounded);
    std::vector<Suggestion> rows;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "app" + std::to_string(i);
        rows.push_back(appRow(tree, name, pngFile(tree, name + ".png", 200, 200, qRgb(i, 0, 0))));
        icons.icon(rows.back());
        icons.icon(rows.front()); // the first is used again each time
        EXPECT_LE(icons.cache().byteCount(), bounded.cache.maxBytes) << i;
    }
    // Full: eight icons (the first's key is a letter shorter).
    EXPECT_EQ(icons.cache().count(), 8u);
    EXPECT_GE(icons.cache().byteCount(), bounded.cache.maxBytes - 8 * sizeof(QChar));
    // Still there: read again, it would come from a file that is gone now.
    ASSERT_EQ(std::remove(tree.path("app0.png").c_str()), 0);
    EXPECT_EQ(middle(icons.icon(rows.front()), 30), qRgb(0, 0, 0));

    IconCache few({3, 1 << 20});
    const auto distinct = [] { return QIcon(QPixmap(2, 2)); };
    const std::size_t entry = IconCache::entryBytes(QStringLiteral("0")); // each key one letter
    for (int i = 0; i < 5; ++i)
        few.insert(QString::number(i), distinct(), 10);
    EXPECT_EQ(few.count(), 3u);
    EXPECT_EQ(few.byteCount(), 30u + 3 * entry);
    EXPECT_FALSE(few.find(QStringLiteral("1")));
    EXPECT_TRUE(few.find(QStringLiteral("4")));
    // One icon under several keys takes its images' bytes once, until the last of them goes.
    const QIcon shared = distinct();
    IconCache once({3, 1 << 20});
    once.insert(QStringLiteral("a"), shared, 10);
    once.insert(QStringLiteral("b"), shared, 10);
    once.insert(QStringLiteral("c"), distinct(), 10);
    EXPECT_EQ(once.byteCount(), 20u + 3 * entry);
    once.insert(QStringLiteral("d"), distinct(), 10); // "a" goes, "b" still holds the icon
    EXPECT_EQ(once.byteCount(), 30u + 3 * entry);
    once.insert(QStringLiteral("e"), distinct(), 10); // "b" goes too
    EXPECT_EQ(once.byteCount(), 30u + 3 * entry);
    EXPECT_EQ(once.count(), 3u);
    // An entry is kept only when its key fits within the bound too.
    IconCache tight({3, 10 + entry});
    tight.insert(QStringLiteral("a"), distinct(), 10);
    tight.insert(QStringLiteral("long key"), distinct(), 10);
    EXPECT_EQ(tight.count(), 1u);
    EXPECT_EQ(tight.byteCount(), 10u + entry);
}

// Twenty rows whose icons carry a megabyte of text each beside their pixels (a PNG of one
// compressed text, a JPEG of comments): what the cache keeps, as the allocator counts it, is
// what it says it keeps.
TEST(RowIconsTest, TheCacheCountsAllItKeeps) {
    testing::qtTestApp();
    TempTree tree;
    const auto jpegFile = [&](const std::string& name) {
        return tree.file(name, testing::commentedJpeg(qRgb(0, 0, 255)).toStdString());
    };
    const std::string text = testing::compressedTextChunk(1 << 20);
    std::vector<Suggestion> rows;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "texts" + std::to_string(i);
        const std::string png = testing::solidPng(64, 64, 0xff000000U | std::uint32_t(i) << 8 | 0xff, {text});
        rows.push_back(appRow(tree, name, i % 2 ? jpegFile(name + ".jpg") : tree.file(name + ".png", png)));
    }
    RowIcons icons(Qt::blue, Qt::gray, options(30));
    // The first of each kind once, so that what the toolkit sets up for a format is not counted.
    icons.icon(appRow(tree, "first-png", pngFile(tree, "first.png", 64, 64, qRgb(1, 2, 3))));
    icons.icon(appRow(tree, "first-jpeg", jpegFile("first.jpg")));
    const std::size_t keptBefore = icons.cache().byteCount();
    const std::size_t heldBefore = testing::heapInUse();
    for (const Suggestion& row : rows)
        EXPECT_FALSE(icons.icon(row).isNull());
    const std::size_t held = testing::heapInUse() - heldBefore;
    const std::size_t kept = icons.cache().byteCount() - keptBefore;
    EXPECT_EQ(icons.cache().count(), 22u);
    EXPECT_LE(held, kept + 64 * 1024) << "kept " << kept;
}

// The icon's file is exchanged for a pipe once it has been opened, before it is read: the
// file opened is the one read (a program waiting to write into the pipe keeps waiting, and
// the row shows the picture that was there).
TEST(RowIconsTest, AnIconFileExchangedForAPipeIsNeverOpened) {
    testing::qtTestApp();
    TempTree tree;
    const std::string icon = pngFile(tree, "icon.png", 64, 64, qRgb(0, 128, 0));
    std::optional<testing::WaitingPipeWriter> writer;
    int reads = 0;
    IconImage::testing::ScopedBeforeRead swap([&](const std::string& path) {
        ++reads;
        if (path != icon) return;
        ASSERT_EQ(std::rename(path.c_str(), (path + ".moved").c_str()), 0);
        writer.emplace(path);
        ASSERT_TRUE(writer->started());
    });
    RowIcons icons(Qt::blue, Qt::gray, options(30));
    const QIcon shown = icons.icon(appRow(tree, "swapped", icon));
    EXPECT_EQ(shown.availableSizes(), QList<QSize>{QSize(30, 30)});
    EXPECT_EQ(middle(shown, 30), qRgb(0, 128, 0));
    ASSERT_TRUE(writer.has_value());
    EXPECT_TRUE(writer->stillWaiting()) << "the pipe that now carries the name was opened";
    EXPECT_EQ(reads, 1);

    // A pipe there from the start is never opened either.
    testing::WaitingPipeWriter fromTheStart(tree.path("pipe.png"));
    ASSERT_TRUE(fromTheStart.started());
    const QIcon fallback = icons.icon(appRow(tree, "piped", fromTheStart.path()));
    EXPECT_FALSE(fallback.isNull()); // the application icon
    EXPECT_TRUE(fromTheStart.stillWaiting());
}

// The theme's icons are found and read by the program too: decoded at the size drawn, and a
// pipe in a theme folder is never opened (the row falls back to the program's own glyph).
TEST(RowIconsTest, ThemeIconsAreReadAsOtherIcons) {
    testing::qtTestApp();
    TempTree tree;
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({QString::fromStdString(tree.folder("icons"))});
    QIcon::setThemeName(QStringLiteral("Test"));
    tree.file("icons/Test/index.theme", "[Icon Theme]\nName=Test\nDirectories=64x64/places,64x64/mimetypes\n"
                                        "[64x64/places]\nSize=64\nType=Fixed\n"
                                        "[64x64/mimetypes]\nSize=64\nType=Fixed\n");
    pngFile(tree, "icons/Test/64x64/places/folder.png", 1000, 1000, qRgb(200, 100, 0));
    tree.folder("icons/Test/64x64/mimetypes");
    testing::WaitingPipeWriter pipe(tree.path("icons/Test/64x64/mimetypes/text-plain.png"));
    ASSERT_TRUE(pipe.started());

    RowIcons icons(Qt::blue, Qt::gray, options(30));
    FileRecord folder;
    folder.path = tree.path("Some Folder");
    folder.kind = FileKind::folder;
    const QIcon folderIcon = icons.icon(Suggestion{"f", "Some Folder", "", Suggestion::File{folder}});
    EXPECT_EQ(folderIcon.availableSizes(), QList<QSize>{QSize(30, 30)});
    EXPECT_EQ(middle(folderIcon, 30), qRgb(200, 100, 0));

    FileRecord text;
    text.path = tree.path("notes.txt");
    text.kind = FileKind::document;
    const QIcon textIcon = icons.icon(Suggestion{"t", "notes.txt", "", Suggestion::File{text}});
    EXPECT_FALSE(textIcon.isNull());
    middle(textIcon, 30); // drawn
    EXPECT_TRUE(pipe.stillWaiting());

    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
}

// A reading that does not end within its time is given up: the row gets the stand-in icon
// while the reading goes on alone.
TEST(RowIconsTest, AReadingThatHangsIsGivenUp) {
    testing::qtTestApp();
    TempTree tree;
    const std::string icon = pngFile(tree, "slow.png", 64, 64, qRgb(0, 0, 200));
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    bool releasedInTime = false;
    std::optional<IconImage::testing::ScopedBeforeRead> hang;
    hang.emplace([&](const std::string&) {
        std::unique_lock held(lock);
        releasedInTime = changed.wait_for(held, std::chrono::seconds(20), [&] { return released; });
    });
    RowIcons::Options quick = options(30);
    quick.limits.timeLimit = 0.2;
    RowIcons icons(Qt::blue, Qt::gray, quick);
    const QIcon shown = icons.icon(appRow(tree, "slow", icon));
    {
        std::lock_guard held(lock);
        released = true;
    }
    changed.notify_all();
    EXPECT_NE(middle(shown, 30), qRgb(0, 0, 200));
    // The reading itself waited for the release, not for the guard's limit.
    testing::processEventsUntil([&] {
        std::lock_guard held(lock);
        return releasedInTime;
    });
    std::lock_guard held(lock);
    EXPECT_TRUE(releasedInTime);
}

} // namespace
} // namespace tarvello
