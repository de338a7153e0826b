/*
 * Picks a row's icon by the type of its payload: files and system commands are looked up in the
 * desktop's theme, the other kinds get a glyph at once. A theme lookup goes from a name to a file
 * and from there to a decoded image, and a null icon at any step means failure, on which the
 * caller tries something more general and ends with a glyph. Looked-up icons go into one cache,
 * under keys whose prefix keeps theme names and application paths apart.
 */
#include "Panel/RowIcons.h"

#include "Actions/SystemCommands.h"
#include "Panel/Glyphs.h"
#include "Panel/IconTheme.h"
#include "Panel/PanelRowDelegate.h"
#include "Support/FileIO.h"

#include <QFile>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QPixmap>
#include <QTextStream>

#include <cmath>

#include <optional>
#include <string>
#include <type_traits>

namespace tarvello {
namespace {

using Glyphs::Glyph;

constexpr std::size_t maxDesktopFile = 256 * 1024;

// The folders of the themes the toolkit would search, in its order (its own resources aside:
// they are no files).
std::vector<std::string> themeFolders() {
    std::vector<std::string> folders;
    for (const QString& folder : QIcon::themeSearchPaths())
        if (!folder.startsWith(QLatin1Char(':'))) folders.push_back(QFile::encodeName(folder).toStdString());
    return folders;
}

} // namespace

RowIcons::RowIcons(QColor tint, QColor secondary) : RowIcons(tint, secondary, Options()) {}

RowIcons::RowIcons(QColor tint, QColor secondary, Options options)
    : tint_(tint), secondary_(secondary), limits_(options.limits),
      cache_(std::make_shared<IconCache>(options.cache)) {
    IconTheme::ensureUsable();
    IconImage::limitDecoding();
    const qreal ratio = qGuiApp ? std::max<qreal>(1, qGuiApp->devicePixelRatio()) : 1;
    scale_ = std::max(1, int(std::ceil(ratio)));
    // The theme is searched with a whole scale while the image is decoded at the exact size: at a
    // ratio of 1.5 scale_ is 2, but side_ is one and a half times the row's icon size.
    side_ = options.side > 0 ? options.side : int(std::ceil(PanelRowDelegate::iconSize * ratio));
    // The theme's name and folders are read once, here, after ensureUsable; later lookups work
    // with these values.
    themeFiles_ = std::make_shared<IconThemeFiles>(themeFolders(), QIcon::themeName().toStdString(),
                                                   std::vector<std::string>{"/usr/share/pixmaps"},
                                                   IconImage::drawableFormats());
}

// An image that cannot be read gives a null icon, not an icon with an empty pixmap, so that
// callers can test isNull() and fall back.
QIcon RowIcons::imageIcon(const std::string& path) {
    const QImage image = IconImage::readWithin(path, side_, limits_);
    if (image.isNull()) return QIcon();
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

// Counts four bytes for each pixel, so one 48 by 48 pixmap costs 9216. A null icon has no sizes
// and costs 0.
std::size_t RowIcons::bytesOf(const QIcon& icon) {
    std::size_t bytes = 0;
    for (const QSize& size : icon.availableSizes())
        bytes += std::size_t(size.width()) * std::size_t(size.height()) * 4;
    return bytes;
}

QString RowIcons::desktopEntryIcon(const QString& desktopFilePath) {
    // Read as the other readers of desktop files read them: a pipe that carries the name
    // is never opened.
    const std::optional<std::string> bytes =
        fileio::readRegularFileStart(QFile::encodeName(desktopFilePath).toStdString(), maxDesktopFile + 1);
    // One byte beyond the limit was asked for, so a file of exactly 262144 bytes passes, while a
    // longer one gives itself away with 262145 and yields no name instead of being parsed cut
    // short.
    if (!bytes || bytes->size() > maxDesktopFile) return QString();
    QString text = QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));
    QTextStream in(&text, QIODevice::ReadOnly);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith('[')) {
            // Other groups, such as those of an application's actions, can hold an Icon key of
            // their own; it must not be taken for the application's.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QStringLiteral("Icon"))) {
            // Spaces around the "=" are allowed: "Icon = editor" gives "editor". "Icon[de]=x" and
            // "IconSize=3" are passed over, since what follows "Icon" does not start with "=". The
            // first match ends the search, even with an empty value.
            const QString rest = line.mid(4).trimmed();
            if (rest.startsWith('=')) return rest.mid(1).trimmed();
        }
    }
    return QString();
}

QIcon RowIcons::themed(const QString& name) {
    if (name.isEmpty()) return QIcon();
    const QString key = QStringLiteral("theme:") + name;
    if (auto kept = cache_->find(key)) return *kept;
    const auto path = themeFiles_->find(name.toStdString(), PanelRowDelegate::iconSize, scale_);
    const QIcon icon = path ? imageIcon(*path) : QIcon();
    // A failed lookup is handed to the cache as well, as a null icon with a cost of 0.
    cache_->insert(key, icon, bytesOf(icon));
    return icon;
}

QIcon RowIcons::fileIcon(const FileRecord& record) {
    const QString path = QString::fromStdString(record.path);
    if (record.kind == FileKind::app || path.endsWith(QStringLiteral(".desktop"))) {
        const QString key = QStringLiteral("app:") + path;
        if (auto kept = cache_->find(key)) return *kept;
        const QString name = desktopEntryIcon(path);
        QIcon icon = name.startsWith('/') ? imageIcon(QFile::encodeName(name).toStdString()) : themed(name);
        if (icon.isNull()) icon = themed(QStringLiteral("application-x-executable"));
        if (icon.isNull()) icon = Glyphs::icon(Glyph::application, tint_);
        cache_->insert(key, icon, bytesOf(icon));
        return icon;
    }
    if (record.kind == FileKind::folder) {
        QIcon icon = themed(QStringLiteral("folder"));
        return icon.isNull() ? Glyphs::icon(Glyph::folder, tint_.lighter(130)) : icon;
    }
    static const QMimeDatabase mimeTypes;
    // Matches by name alone, so the file's content is not opened. "a.png" is image/png, which
    // tries "image-png", then "image-x-generic", then the plain text icon, then the glyph.
    const QMimeType type = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = themed(type.iconName());
    if (icon.isNull()) icon = themed(type.genericIconName());
    if (icon.isNull()) icon = themed(QStringLiteral("text-x-generic"));
    return icon.isNull() ? Glyphs::icon(Glyph::document, secondary_) : icon;
}

QIcon RowIcons::icon(const Suggestion& row) {
    // Each payload type compiles to its own branch; a type that none of them names would get a
    // null icon.
    return std::visit(
        [this](const auto& payload) -> QIcon {
            using P = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<P, Suggestion::Calculation>)
                return Glyphs::icon(Glyph::calculation, tint_);
            if constexpr (std::is_same_v<P, Suggestion::WebSearch>) return Glyphs::icon(Glyph::globe, tint_);
            if constexpr (std::is_same_v<P, Suggestion::Snippet>) return Glyphs::icon(Glyph::snippet, tint_);
            if constexpr (std::is_same_v<P, Suggestion::File>) return fileIcon(payload.record);
            if constexpr (std::is_same_v<P, Suggestion::Clip>) return Glyphs::icon(Glyph::clipboard, tint_);
            if constexpr (std::is_same_v<P, Suggestion::System>) {
                QIcon icon = themed(QString::fromStdString(SystemCommands::symbol(payload.commandId)));
                return icon.isNull() ? Glyphs::icon(Glyph::power, tint_) : icon;
            }
            if constexpr (std::is_same_v<P, Suggestion::Script>)
                return Glyphs::icon(payload.script.kind == UserScript::Kind::appleScript ? Glyph::scroll
                                                                                         : Glyph::terminal,
                                    tint_);
            if constexpr (std::is_same_v<P, Suggestion::Shortcut>) return Glyphs::icon(Glyph::layers, tint_);
            if constexpr (std::is_same_v<P, Suggestion::Hint>) return Glyphs::icon(Glyph::info, secondary_);
            if constexpr (std::is_same_v<P, Suggestion::Command>)
                return Glyphs::icon(Glyph::magnifier, tint_);
            return QIcon();
        },
        row.payload);
}

} // namespace tarvello
