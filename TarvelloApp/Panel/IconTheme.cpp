/*
 * Picks a fallback icon theme by looking for index.theme files on disk, then hands the pick to
 * QIcon. The search changes no toolkit state; the hand-over does, once per process.
 */
#include "Panel/IconTheme.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>

namespace tarvello::IconTheme {

Choice usable(const QStringList& searchPaths, const QString& current) {
    Choice choice{searchPaths, current};
    if (!current.isEmpty() && current != QLatin1String("hicolor")) return choice;

    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList dataFolders = dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Goes first so that the user's own icons folder is added ahead of the system ones.
    dataFolders.prepend(
        qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")));
    for (const QString& data : dataFolders) {
        const QString icons = data + QStringLiteral("/icons");
        if (!choice.searchPaths.contains(icons) && QFileInfo(icons).isDir()) choice.searchPaths << icons;
    }

    // Name order outranks folder order: Adwaita in the last folder wins over breeze in the first.
    for (const char* name : {"Adwaita", "breeze", "Papirus", "Tango", "gnome"}) {
        for (const QString& folder : choice.searchPaths) {
            if (QFileInfo(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/index.theme"))
                    .isFile()) {
                choice.name = QLatin1String(name);
                return choice;
            }
        }
    }
    // With none of these installed the name stays as given, though the search paths may have
    // grown.
    return choice;
}

void apply(const Choice& choice, const QString& from) {
    static bool done = false;
    // A mismatch returns before the flag is set, so a later call can still apply its choice.
    if (done || QIcon::themeName() != from) return;
    done = true;
    if (QIcon::themeSearchPaths() != choice.searchPaths) QIcon::setThemeSearchPaths(choice.searchPaths);
    if (choice.name != from) QIcon::setThemeName(choice.name);
}

} // namespace tarvello::IconTheme
