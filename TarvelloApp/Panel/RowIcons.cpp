#include "Panel/RowIcons.h"

#include "Actions/SystemCommands.h"
#include "Panel/Glyphs.h"
#include "Panel/IconLoader.h"
#include "Panel/PanelRowDelegate.h"

#include <QGuiApplication>
#include <QHash>
#include <QPair>
#include <QPixmap>

#include <cmath>

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace tarvello {
namespace {

using Glyphs::Glyph;

// What a row's icon is looked up by; the stand-in is drawn meanwhile and wherever nothing
// is found.
struct Wanted {
    IconLoader::Request request;
    QIcon standIn;
};

// What the images of an icon take (nothing for a drawn glyph).
std::size_t bytesOf(const QIcon& icon) {
    std::size_t bytes = 0;
    for (const QSize& size : icon.availableSizes())
        bytes += std::size_t(size.width()) * std::size_t(size.height()) * 4;
    return bytes;
}

} // namespace

struct RowIcons::Shared {
    Shared(QColor tint, QColor secondary, const Options& options)
        : tint(tint), secondary(secondary), limits(options.limits), cache(options.cache) {}

    // The row's icon when it is drawn, never read (a glyph); otherwise what to look up.
    std::variant<QIcon, Wanted> wanted(const Suggestion& row) const;
    QIcon fileStandIn(const FileRecord& record) const;
    // One icon for each glyph and colour, so that a row drawn again keeps the same.
    QIcon glyph(Glyph glyph, const QColor& colour) const;
    void deliver(std::vector<IconLoader::Result> results);

    QColor tint;
    QColor secondary;
    int side = 0;
    int scale = 1;
    IconImage::Limits limits;
    IconCache cache;
    mutable QHash<QPair<int, QRgb>, QIcon> glyphs;
    std::function<void()> arrived;
    std::unique_ptr<IconLoader> loader; // last, so that it goes first: it calls deliver
};

RowIcons::RowIcons(QColor tint, QColor secondary) : RowIcons(tint, secondary, Options()) {}

RowIcons::RowIcons(QColor tint, QColor secondary, Options options)
    : shared_(std::make_shared<Shared>(tint, secondary, options)) {
    IconImage::limitDecoding();
    const qreal ratio = qGuiApp ? std::max<qreal>(1, qGuiApp->devicePixelRatio()) : 1;
    shared_->scale = std::max(1, int(std::ceil(ratio)));
    shared_->side = options.side > 0 ? options.side : int(std::ceil(PanelRowDelegate::iconSize * ratio));
    IconLoader::Setup setup;
    // The toolkit's theme as it stands: known without reading anything. Which theme is usable
    // is found out on the loader's thread.
    setup.themeSearchPaths = QIcon::themeSearchPaths();
    setup.themeName = QIcon::themeName();
    setup.size = PanelRowDelegate::iconSize;
    setup.scale = shared_->scale;
    setup.side = shared_->side;
    setup.limits = shared_->limits;
    Shared* shared = shared_.get();
    shared_->loader =
        std::make_unique<IconLoader>(std::move(setup), [shared](std::vector<IconLoader::Result> results) {
            shared->deliver(std::move(results));
        });
}

void RowIcons::setArrived(std::function<void()> arrived) {
    shared_->arrived = std::move(arrived);
}

const IconCache& RowIcons::cache() const {
    return shared_->cache;
}

std::size_t RowIcons::heldBack() const {
    return shared_->loader->heldBack();
}

int RowIcons::side() const {
    return shared_->side;
}

QIcon RowIcons::Shared::glyph(Glyph glyph, const QColor& colour) const {
    const QPair<int, QRgb> key(int(glyph), colour.rgba());
    if (const auto kept = glyphs.constFind(key); kept != glyphs.constEnd()) return *kept;
    return glyphs[key] = Glyphs::icon(glyph, colour);
}

QIcon RowIcons::Shared::fileStandIn(const FileRecord& record) const {
    const QString path = QString::fromStdString(record.path);
    if (record.kind == FileKind::app || path.endsWith(QStringLiteral(".desktop")))
        return glyph(Glyph::application, tint);
    if (record.kind == FileKind::folder) return glyph(Glyph::folder, tint.lighter(130));
    return glyph(Glyph::document, secondary);
}

std::variant<QIcon, Wanted> RowIcons::Shared::wanted(const Suggestion& row) const {
    return std::visit(
        [this](const auto& payload) -> std::variant<QIcon, Wanted> {
            using P = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<P, Suggestion::File>) {
                const FileRecord& record = payload.record;
                const QString path = QString::fromStdString(record.path);
                Wanted wanted{IconLoader::Request{}, fileStandIn(record)};
                IconLoader::Request& request = wanted.request;
                if (record.kind == FileKind::app || path.endsWith(QStringLiteral(".desktop"))) {
                    request.key = QStringLiteral("app:") + path;
                    request.desktopFile = path;
                    request.names = QStringList{QStringLiteral("application-x-executable")};
                } else if (record.kind == FileKind::folder) {
                    request.key = QStringLiteral("theme:folder");
                    request.names = QStringList{QStringLiteral("folder")};
                } else {
                    // The type is told by the name alone: files of one name share their icon.
                    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
                    request.key = QStringLiteral("type:") + name;
                    request.mimeOfName = name;
                    request.names = QStringList{QStringLiteral("text-x-generic")};
                }
                return wanted;
            }
            if constexpr (std::is_same_v<P, Suggestion::System>) {
                const QString name = QString::fromStdString(SystemCommands::symbol(payload.commandId));
                if (name.isEmpty()) return glyph(Glyph::power, tint);
                return Wanted{IconLoader::Request{QStringLiteral("theme:") + name, {}, {}, QStringList{name}},
                              glyph(Glyph::power, tint)};
            }
            if constexpr (std::is_same_v<P, Suggestion::Calculation>) return glyph(Glyph::calculation, tint);
            if constexpr (std::is_same_v<P, Suggestion::WebSearch>) return glyph(Glyph::globe, tint);
            if constexpr (std::is_same_v<P, Suggestion::Snippet>) return glyph(Glyph::snippet, tint);
            if constexpr (std::is_same_v<P, Suggestion::Clip>) return glyph(Glyph::clipboard, tint);
            if constexpr (std::is_same_v<P, Suggestion::Script>)
                return glyph(payload.script.kind == UserScript::Kind::appleScript ? Glyph::scroll
                                                                                  : Glyph::terminal,
                             tint);
            if constexpr (std::is_same_v<P, Suggestion::Shortcut>) return glyph(Glyph::layers, tint);
            if constexpr (std::is_same_v<P, Suggestion::Hint>) return glyph(Glyph::info, secondary);
            if constexpr (std::is_same_v<P, Suggestion::Command>) return glyph(Glyph::magnifier, tint);
            return QIcon();
        },
        row.payload);
}

QIcon RowIcons::icon(const Suggestion& row) {
    std::variant<QIcon, Wanted> wanted = shared_->wanted(row);
    if (auto* drawn = std::get_if<QIcon>(&wanted)) return *drawn;
    Wanted& looked = std::get<Wanted>(wanted);
    if (const auto kept = shared_->cache.find(looked.request.key))
        return kept->isNull() ? looked.standIn : *kept;
    // Asked again even while it is under way: the rows shown now are looked up first.
    shared_->loader->request(std::move(looked.request));
    return looked.standIn;
}

bool RowIcons::settled(const Suggestion& row) {
    const std::variant<QIcon, Wanted> wanted = shared_->wanted(row);
    const auto* looked = std::get_if<Wanted>(&wanted);
    return !looked || shared_->cache.find(looked->request.key).has_value();
}

void RowIcons::Shared::deliver(std::vector<IconLoader::Result> results) {
    for (IconLoader::Result& result : results) {
        if (result.dropped) continue; // asked for again when it is shown again
        QIcon icon;
        if (!result.image.isNull()) {
            // Icons read from one file are drawn as one, and counted once.
            const QString source = QStringLiteral("file:") + result.source;
            if (const auto kept = cache.find(source); kept && !kept->isNull()) {
                icon = *kept;
            } else {
                icon.addPixmap(QPixmap::fromImage(result.image));
                cache.insert(source, icon, bytesOf(icon));
            }
        }
        cache.insert(result.key, icon, bytesOf(icon));
    }
    if (arrived) arrived();
}

} // namespace tarvello
