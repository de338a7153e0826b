#include "Panel/RowIcons.h"

#include "Actions/SystemCommands.h"
#include "Panel/Glyphs.h"
#include "Panel/IconTheme.h"
#include "Support/FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QTextStream>

#include <optional>
#include <string>
#include <type_traits>

namespace tarvello {
namespace {

using Glyphs::Glyph;

constexpr std::size_t maxDesktopFile = 256 * 1024;

bool loadableImage(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    return QImageReader::supportedImageFormats().contains(info.suffix().toLower().toLatin1());
}

} // namespace

RowIcons::RowIcons(QColor tint, QColor secondary) : tint_(tint), secondary_(secondary) {
    IconTheme::ensureUsable();
}

QString RowIcons::desktopEntryIcon(const QString& desktopFilePath) {
    // Read as the other readers of desktop files read them: a pipe that carries the name
    // is never opened.
    const std::optional<std::string> bytes =
        fileio::readRegularFileStart(QFile::encodeName(desktopFilePath).toStdString(), maxDesktopFile + 1);
    if (!bytes || bytes->size() > maxDesktopFile) return QString();
    QString text = QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));
    QTextStream in(&text, QIODevice::ReadOnly);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith('[')) {
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (inEntry && line.startsWith(QStringLiteral("Icon"))) {
            const QString rest = line.mid(4).trimmed();
            if (rest.startsWith('=')) return rest.mid(1).trimmed();
        }
    }
    return QString();
}

QIcon RowIcons::themed(const QString& name) {
    if (name.isEmpty()) return QIcon();
    const QString key = QStringLiteral("theme:") + name;
    if (const auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
    const QIcon icon = QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon();
    cache_.insert(key, icon);
    return icon;
}

QIcon RowIcons::fileIcon(const FileRecord& record) {
    const QString path = QString::fromStdString(record.path);
    if (record.kind == FileKind::app || path.endsWith(QStringLiteral(".desktop"))) {
        const QString key = QStringLiteral("app:") + path;
        if (const auto it = cache_.constFind(key); it != cache_.constEnd()) return *it;
        const QString name = desktopEntryIcon(path);
        QIcon icon;
        if (name.startsWith('/'))
            icon = loadableImage(name) ? QIcon(name) : QIcon();
        else
            icon = themed(name);
        if (icon.isNull()) icon = themed(QStringLiteral("application-x-executable"));
        if (icon.isNull()) icon = Glyphs::icon(Glyph::application, tint_);
        cache_.insert(key, icon);
        return icon;
    }
    if (record.kind == FileKind::folder) {
        QIcon icon = themed(QStringLiteral("folder"));
        return icon.isNull() ? Glyphs::icon(Glyph::folder, tint_.lighter(130)) : icon;
    }
    static const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    QIcon icon = themed(type.iconName());
    if (icon.isNull()) icon = themed(type.genericIconName());
    if (icon.isNull()) icon = themed(QStringLiteral("text-x-generic"));
    return icon.isNull() ? Glyphs::icon(Glyph::document, secondary_) : icon;
}

QIcon RowIcons::icon(const Suggestion& row) {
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
