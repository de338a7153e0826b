// The icons of the panel's rows read from files from outside: an Icon value that names an
// image, on the offscreen platform. Each is read through the program's own open, decoded at
// the size it is drawn, and kept within the cache's bounds.

#include "Panel/IconContainer.h"
#include "Panel/IconImage.h"
#include "Panel/IconLoader.h"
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
#include <QSignalSpy>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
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
    const std::string path = tree.file(name + ".desktop", "[Desktop Entry]\nType=Application\nName=" + name +
                                                              "\nExec=true\nIcon=" + icon + "\n");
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

// The row's icon once it has been looked up.
QIcon settledIcon(RowIcons& icons, const Suggestion& row) {
    icons.icon(row);
    EXPECT_TRUE(testing::processEventsUntil([&] { return icons.settled(row); })) << row.title;
    return icons.icon(row);
}

// What the cache takes beside the images for a row whose icon was read from `file`: an entry
// under the row's key and one under the file's (rows of one file share the latter).
std::size_t appEntry(const Suggestion& row) {
    return IconCache::entryBytes(QStringLiteral("app:") +
                                 QString::fromStdString(std::get<Suggestion::File>(row.payload).record.path));
}
std::size_t fileEntry(const std::string& file) {
    return IconCache::entryBytes(QStringLiteral("file:") + QString::fromStdString(file));
}
std::size_t rowEntries(const Suggestion& row, const std::string& file) {
    return appEntry(row) + fileEntry(file);
}

RowIcons::Options options(int side = 30) {
    RowIcons::Options options;
    options.side = side;
    options.limits.timeLimit = 20; // a guard against a hang; the bound itself is tested apart
    return options;
}

// The themes in `folder`, the only ones searched while this lives, `name` the one used.
class ScopedTheme {
  public:
    ScopedTheme(const std::string& folder, const QString& name)
        : searchPaths_(QIcon::themeSearchPaths()), themeName_(QIcon::themeName()) {
        QIcon::setThemeSearchPaths({QString::fromStdString(folder)});
        QIcon::setThemeName(name);
    }
    ~ScopedTheme() {
        QIcon::setThemeSearchPaths(searchPaths_);
        QIcon::setThemeName(themeName_);
    }
    ScopedTheme(const ScopedTheme&) = delete;
    ScopedTheme& operator=(const ScopedTheme&) = delete;

  private:
    QStringList searchPaths_;
    QString themeName_;
};

// A theme with no icons, the only one searched while this lives.
struct ScopedEmptyTheme {
    explicit ScopedEmptyTheme(const TempTree& tree)
        : theme(tree.folder("empty-icons"), QStringLiteral("Empty")) {
        tree.file("empty-icons/Empty/index.theme", "[Icon Theme]\nName=Empty\nDirectories=\n");
    }
    ScopedTheme theme;
};

TEST(RowIconsTest, AnIconIsDecodedAtTheSizeItIsDrawn) {
    testing::qtTestApp();
    TempTree tree;
    RowIcons icons(Qt::blue, Qt::gray, options(30));
    // Wider than high: drawn 30 wide, its proportions kept.
    const std::string widePng = pngFile(tree, "wide.png", 1000, 500, qRgb(255, 0, 0));
    const Suggestion wideRow = appRow(tree, "wide", widePng);
    const QIcon wide = settledIcon(icons, wideRow);
    EXPECT_EQ(wide.availableSizes(), QList<QSize>{QSize(30, 15)});
    EXPECT_EQ(middle(wide, 30), qRgb(255, 0, 0));
    // A small one is never enlarged.
    const std::string smallPng = pngFile(tree, "small.png", 16, 16, qRgb(0, 0, 255));
    const Suggestion smallRow = appRow(tree, "small", smallPng);
    const QIcon small = settledIcon(icons, smallRow);
    EXPECT_EQ(small.availableSizes(), QList<QSize>{QSize(16, 16)});
    // Only what is drawn is kept, once, and counted with the entries that hold it: one under
    // the row's key, one under the file it was read from.
    EXPECT_EQ(icons.cache().count(), 4u);
    EXPECT_EQ(icons.cache().byteCount(), std::size_t(30 * 15 * 4 + 16 * 16 * 4) +
                                             rowEntries(wideRow, widePng) + rowEntries(smallRow, smallPng));
}

// Twelve rows whose icons are pictures of 5,600 × 5,600 pixels in a few kilobytes each: each
// is refused before it is decoded (the row shows the application icon instead), and nothing
// of them stays, while the panel shows them or after it has closed.
TEST(RowIconsTest, AHugePictureInASmallFileIsRefused) {
    testing::qtTestApp();
    TempTree tree;
    const QByteArray huge = solidPng(5600, 5600, qRgb(255, 0, 0));
    ASSERT_LT(huge.size(), 200'000);
    // The application icon the rows fall back to, from a theme of the test's own.
    const ScopedTheme theme(tree.folder("icons"), QStringLiteral("Test"));
    tree.file("icons/Test/index.theme",
              "[Icon Theme]\nName=Test\nDirectories=64x64/apps\n[64x64/apps]\nSize=64\nType=Fixed\n");
    const std::string standIn =
        pngFile(tree, "icons/Test/64x64/apps/application-x-executable.png", 64, 64, qRgb(0, 0, 255));
    RowIcons icons(Qt::blue, Qt::gray, options(30));
    PanelRows rows(icons);
    std::vector<Suggestion> shown;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "huge" + std::to_string(i);
        shown.push_back(appRow(tree, name, tree.file(name + ".png", huge.toStdString())));
    }
    rows.setRows(shown);
    for (const Suggestion& row : shown)
        ASSERT_TRUE(testing::processEventsUntil([&] { return icons.settled(row); }));
    for (int i = 0; i < 12; ++i) {
        const QIcon icon = rows.data(rows.index(i), Qt::DecorationRole).value<QIcon>();
        for (const QSize& size : icon.availableSizes())
            EXPECT_LE(std::max(size.width(), size.height()), 30) << i;
        EXPECT_EQ(middle(icon, 30), qRgb(0, 0, 255)) << i;
    }
    // The one application icon, drawn small, under the rows' keys and its file's; nothing else.
    std::size_t entries = fileEntry(standIn);
    for (const Suggestion& row : shown)
        entries += appEntry(row);
    EXPECT_EQ(rows.icons().cache().count(), shown.size() + 1);
    EXPECT_EQ(rows.icons().cache().byteCount(), std::size_t(30 * 30 * 4) + entries);
    rows.setRows({});
    EXPECT_EQ(rows.icons().cache().byteCount(), std::size_t(30 * 30 * 4) + entries);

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
    std::vector<Suggestion> rows;
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "app" + std::to_string(i);
        files.push_back(pngFile(tree, name + ".png", 200, 200, qRgb(i, 0, 0)));
        rows.push_back(appRow(tree, name, files.back()));
    }
    bounded.cache.maxBytes = 8 * (oneIcon + rowEntries(rows[10], files[10])); // eight icons
    RowIcons icons(Qt::blue, Qt::gray, bounded);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        settledIcon(icons, rows[i]);
        settledIcon(icons, rows.front()); // the first is used again each time
        EXPECT_LE(icons.cache().byteCount(), bounded.cache.maxBytes) << i;
    }
    // Full: eight icons. The last seven under their rows' keys and their files'; the first
    // under its row's key alone (its file's entry, never used again, was the first to go).
    EXPECT_EQ(icons.cache().count(), 15u);
    std::size_t kept = 8 * oneIcon + appEntry(rows.front());
    for (std::size_t i = 13; i < rows.size(); ++i)
        kept += rowEntries(rows[i], files[i]);
    EXPECT_EQ(icons.cache().byteCount(), kept);
    for (std::size_t i = 1; i < 13; ++i)
        EXPECT_FALSE(icons.settled(rows[i])) << i;
    for (std::size_t i = 13; i < rows.size(); ++i)
        EXPECT_TRUE(icons.settled(rows[i])) << i;
    // Still there: read again, it would come from a file that is gone now.
    ASSERT_EQ(std::remove(files.front().c_str()), 0);
    EXPECT_TRUE(icons.settled(rows.front()));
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
    settledIcon(icons, appRow(tree, "first-png", pngFile(tree, "first.png", 64, 64, qRgb(1, 2, 3))));
    settledIcon(icons, appRow(tree, "first-jpeg", jpegFile("first.jpg")));
    const std::size_t keptBefore = icons.cache().byteCount();
    const std::size_t heldBefore = testing::heapInUse();
    for (const Suggestion& row : rows)
        EXPECT_FALSE(settledIcon(icons, row).isNull());
    const std::size_t held = testing::heapInUse() - heldBefore;
    const std::size_t kept = icons.cache().byteCount() - keptBefore;
    // Each of the 22 under its row's key and its file's.
    EXPECT_EQ(icons.cache().count(), 2 * 22u);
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
    const QIcon shown = settledIcon(icons, appRow(tree, "swapped", icon));
    EXPECT_EQ(shown.availableSizes(), QList<QSize>{QSize(30, 30)});
    EXPECT_EQ(middle(shown, 30), qRgb(0, 128, 0));
    ASSERT_TRUE(writer.has_value());
    EXPECT_TRUE(writer->stillWaiting()) << "the pipe that now carries the name was opened";
    EXPECT_EQ(reads, 1);

    // A pipe there from the start is never opened either.
    testing::WaitingPipeWriter fromTheStart(tree.path("pipe.png"));
    ASSERT_TRUE(fromTheStart.started());
    const QIcon fallback = settledIcon(icons, appRow(tree, "piped", fromTheStart.path()));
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
    const QIcon folderIcon = settledIcon(icons, Suggestion{"f", "Some Folder", "", Suggestion::File{folder}});
    EXPECT_EQ(folderIcon.availableSizes(), QList<QSize>{QSize(30, 30)});
    EXPECT_EQ(middle(folderIcon, 30), qRgb(200, 100, 0));

    FileRecord text;
    text.path = tree.path("notes.txt");
    text.kind = FileKind::document;
    const QIcon textIcon = settledIcon(icons, Suggestion{"t", "notes.txt", "", Suggestion::File{text}});
    EXPECT_FALSE(textIcon.isNull());
    middle(textIcon, 30); // drawn
    EXPECT_TRUE(pipe.stillWaiting());

    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
}

// Readings (or lookups) held until the test releases them. A guard against a hang releases
// each after 20 seconds and notes it: a window thread that waited for one shows as that.
class Gate {
  public:
    void pass() {
        std::unique_lock held(lock_);
        ++entered_;
        changed_.notify_all();
        if (!changed_.wait_for(held, std::chrono::seconds(20), [&] { return released_; })) timedOut_ = true;
    }
    void release() {
        {
            std::lock_guard held(lock_);
            released_ = true;
        }
        changed_.notify_all();
    }
    int entered() const {
        std::lock_guard held(lock_);
        return entered_;
    }
    bool timedOut() const {
        std::lock_guard held(lock_);
        return timedOut_;
    }

  private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    int entered_ = 0;
    bool released_ = false;
    bool timedOut_ = false;
};

QRgb shownColour(const PanelRows& rows, int row) {
    return middle(rows.data(rows.index(row), Qt::DecorationRole).value<QIcon>(), 30);
}

// The rows are shown at once with stand-ins while their icons are still being read (by a
// reader that waits for the test); when the icons arrive, the rows are drawn again with them.
TEST(RowIconsTest, RowsAreShownAtOnceAndDrawnAgainWhenTheirIconsArrive) {
    testing::qtTestApp();
    TempTree tree;
    const QRgb colours[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
    std::vector<Suggestion> shown;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "slow" + std::to_string(i);
        shown.push_back(appRow(tree, name, pngFile(tree, name + ".png", 64, 64, colours[i])));
    }
    Gate gate;
    IconImage::testing::ScopedBeforeRead hold([&](const std::string&) { gate.pass(); });
    RowIcons::Options patient = options(30);
    patient.limits.timeLimit = 3600; // only the gate holds the readings
    PanelRows rows(RowIcons(Qt::blue, Qt::gray, patient));
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    rows.setRows(shown);

    ASSERT_EQ(rows.rowCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(shownColour(rows, i), colours[i]) << i;
    ASSERT_TRUE(testing::processEventsUntil([&] { return gate.entered() > 0; }));
    EXPECT_FALSE(gate.timedOut()) << "the rows waited for their icons";
    gate.release();

    EXPECT_TRUE(testing::processEventsUntil([&] {
        for (int i = 0; i < 3; ++i)
            if (shownColour(rows, i) != colours[i]) return false;
        return true;
    }));
    bool iconsChanged = false;
    for (const QList<QVariant>& signal : changed)
        iconsChanged = iconsChanged || signal.at(2).value<QList<int>>().contains(Qt::DecorationRole);
    EXPECT_TRUE(iconsChanged);
    EXPECT_FALSE(gate.timedOut());
}

// A theme that lists thousands of folders, each there: the lookups of its names are held
// (on the loader's thread) while the rows are shown; once they go on, the icons arrive.
TEST(RowIconsTest, AThemeOfThousandsOfFoldersIsSearchedAwayFromTheWindowThread) {
    testing::qtTestApp();
    TempTree tree;
    const ScopedTheme crowded(tree.folder("icons"), QStringLiteral("Crowded"));
    std::string description = "[Icon Theme]\nName=Crowded\nDirectories=";
    std::string groups;
    constexpr int folders = 1500; // past the most searched
    for (int i = 0; i < folders; ++i) {
        const std::string folder = "f" + std::to_string(i) + "/apps";
        description += (i ? "," : "") + folder;
        groups += "[" + folder + "]\nSize=" + std::to_string(16 + i % 200) + "\nType=Fixed\n";
        tree.folder("icons/Crowded/" + folder);
    }
    tree.file("icons/Crowded/index.theme", description + "\n" + groups);
    pngFile(tree, "icons/Crowded/f14/apps/crowded-app.png", 30, 30, qRgb(10, 120, 200)); // size 30

    Gate gate;
    const IconLoaderTesting::ScopedBeforeLookup hold([&](const QString&) { gate.pass(); });
    RowIcons icons(Qt::blue, Qt::gray, options(30));
    PanelRows rows(icons);
    const Suggestion app = appRow(tree, "crowded", "crowded-app");
    rows.setRows({app});
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_NE(shownColour(rows, 0), qRgb(10, 120, 200));
    ASSERT_TRUE(testing::processEventsUntil([&] { return gate.entered() > 0; }));
    EXPECT_FALSE(gate.timedOut()) << "the row waited for its lookup";
    gate.release();
    EXPECT_TRUE(testing::processEventsUntil([&] { return shownColour(rows, 0) == qRgb(10, 120, 200); }));
    EXPECT_FALSE(gate.timedOut());
}

// Readings that hang: no more than the cap of them ever wait at once; the icons held back
// meanwhile are not given up for good but read once the hanging readings end (with nobody
// asking again), and those given up for their time are shown when they end at last.
TEST(RowIconsTest, WhileReadingsHangNoMoreStartAndTheIconsHeldBackArriveOnceTheyEnd) {
    testing::qtTestApp();
    TempTree tree;
    const ScopedEmptyTheme empty(tree);
    Gate gate;
    IconImage::testing::ScopedBeforeRead hold([&](const std::string&) { gate.pass(); });
    RowIcons::Options quick = options(30);
    quick.limits.timeLimit = 0.05; // given up on soon: the cap, not the time, is what holds them
    RowIcons icons(Qt::blue, Qt::gray, quick);
    constexpr int count = 10;
    std::vector<Suggestion> shown;
    for (int i = 0; i < count; ++i) {
        const std::string name = "held" + std::to_string(i);
        shown.push_back(appRow(tree, name, pngFile(tree, name + ".png", 40, 40, qRgb(100 + i, 50, 0))));
    }
    // An icon that no theme holds, read from nowhere.
    const Suggestion last = appRow(tree, "nowhere", "no-such-icon-anywhere");
    shown.push_back(last);
    for (auto row = shown.rbegin(); row != shown.rend(); ++row)
        EXPECT_NE(middle(icons.icon(*row), 30), qRgb(100, 50, 0));
    // Asked for once: from here on the test only looks at what has arrived.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return icons.settled(last) &&
               icons.heldBack() == std::size_t(count - IconImage::hangingReadingsAtMost);
    }));
    EXPECT_EQ(gate.entered(), IconImage::hangingReadingsAtMost);
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(icons.settled(shown[std::size_t(i)])) << i;

    gate.release();
    EXPECT_TRUE(testing::processEventsUntil([&] {
        return std::all_of(shown.begin(), shown.end(),
                           [&](const Suggestion& row) { return icons.settled(row); });
    }));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(middle(icons.icon(shown[std::size_t(i)]), 30), qRgb(100 + i, 50, 0)) << i;
    EXPECT_EQ(gate.entered(), count);
    EXPECT_FALSE(gate.timedOut());
}

// An icon container whose directory speaks of a 256 × 256 picture but holds a PNG of
// 4,000 × 4,000: refused from what it holds; one that holds what it says is drawn.
TEST(RowIconsTest, AnIconContainerIsBoundedByThePicturesItHolds) {
    testing::qtTestApp();
    const auto container = [](const QByteArray& png) {
        QByteArray ico(6 + 16, '\0');
        qToLittleEndian<quint16>(1, ico.data() + 2); // an icon
        qToLittleEndian<quint16>(1, ico.data() + 4); // one picture
        ico[6] = 0;                                  // 256 wide
        ico[7] = 0;                                  // 256 high
        qToLittleEndian<quint16>(1, ico.data() + 6 + 4);
        qToLittleEndian<quint16>(32, ico.data() + 6 + 6);
        qToLittleEndian<quint32>(quint32(png.size()), ico.data() + 6 + 8);
        qToLittleEndian<quint32>(quint32(ico.size()), ico.data() + 6 + 12);
        return ico + png;
    };
    const QByteArray hidden = container(solidPng(4000, 4000, qRgb(255, 0, 0)));
    ASSERT_LT(hidden.size(), 400'000);
    EXPECT_EQ(IconContainer::storedSizes(hidden), std::vector<QSize>{QSize(4000, 4000)});
    EXPECT_TRUE(IconImage::decode(hidden, "ico", 30).isNull());
    const QByteArray honest = container(solidPng(256, 256, qRgb(0, 255, 0)));
    const QImage drawn = IconImage::decode(honest, "ico", 30);
    EXPECT_EQ(drawn.size(), QSize(30, 30));
    EXPECT_EQ(drawn.pixel(15, 15), qRgb(0, 255, 0));
}

// A reading that does not end within its time is given up: the lookups go on meanwhile, the
// row keeps its stand-in, and shows its icon once the reading ends.
TEST(RowIconsTest, AReadingThatHangsIsGivenUpAndShownWhenItEnds) {
    testing::qtTestApp();
    TempTree tree;
    const ScopedEmptyTheme empty(tree);
    const std::string icon = pngFile(tree, "slow.png", 64, 64, qRgb(0, 0, 200));
    Gate gate;
    IconImage::testing::ScopedBeforeRead hold([&](const std::string&) { gate.pass(); });
    RowIcons::Options quick = options(30);
    quick.limits.timeLimit = 0.2;
    RowIcons icons(Qt::blue, Qt::gray, quick);
    const Suggestion row = appRow(tree, "slow", icon);
    EXPECT_NE(middle(icons.icon(row), 30), qRgb(0, 0, 200));
    ASSERT_TRUE(testing::processEventsUntil([&] { return gate.entered() > 0; }));
    // Asked for while the reading hangs: looked up once the loader has given up waiting.
    const Suggestion after = appRow(tree, "after", "no-such-icon-anywhere");
    icons.icon(after);
    ASSERT_TRUE(testing::processEventsUntil([&] { return icons.settled(after); }));
    EXPECT_FALSE(icons.settled(row));
    EXPECT_NE(middle(icons.icon(row), 30), qRgb(0, 0, 200));
    gate.release();
    EXPECT_TRUE(testing::processEventsUntil([&] { return middle(icons.icon(row), 30) == qRgb(0, 0, 200); }));
    EXPECT_FALSE(gate.timedOut());
}

} // namespace
} // namespace tarvello
