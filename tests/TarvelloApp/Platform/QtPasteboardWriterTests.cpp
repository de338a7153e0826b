/*
 * Checks, on the application's clipboard, that a write has raised the change count by the time it
 * returns, and what a concealed copy and a clear leave there.
 */
#include "Platform/QtPasteboardWriter.h"

#include "Platform/QtPasteboard.h"
#include "Shell/ClipboardCopier.h"
#include "TarvelloApp/Support/QtTestApp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace tarvello {
namespace {

TEST(QtPasteboardWriter, TheCountHasGrownWhenAWriteReturnsSoTheMarkNamesThatWrite) {
    testing::qtTestApp();
    auto counter = std::make_shared<QtPasteboard>();
    QtPasteboardWriter writer(counter);
    const std::int64_t before = writer.changeCount();
    writer.writeText("plain", {});
    // No event loop turn comes between write and check: the count must be up already, by exactly
    // one per write.
    EXPECT_EQ(writer.changeCount(), before + 1);
    EXPECT_EQ(counter->text(), "plain");
    writer.writeText("plain", {});
    EXPECT_EQ(writer.changeCount(), before + 2); // the same text again is a new content
}

TEST(QtPasteboardWriter, AConcealedCopyOffersThePasswordManagerMarkers) {
    testing::qtTestApp();
    QtPasteboardWriter writer(std::make_shared<QtPasteboard>());
    writer.writeText("k7#Vq9!xPz2m", ClipboardCopier::concealedExtras());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "k7#Vq9!xPz2m");
    EXPECT_TRUE(data->hasFormat("org.nspasteboard.ConcealedType"));
    // An absent format gives empty data too, so this line proves something only together with the
    // hasFormat check before it.
    EXPECT_TRUE(data->data("org.nspasteboard.ConcealedType").isEmpty());
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), QByteArray("secret"));

    const std::int64_t before = writer.changeCount();
    writer.clear();
    EXPECT_GT(writer.changeCount(), before);
    const QMimeData* cleared = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // An emptied clipboard may give no data object or one without text; both pass.
    EXPECT_TRUE(!cleared || cleared->text().isEmpty());
}

} // namespace
} // namespace tarvello
