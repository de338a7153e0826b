#include "Panel/IconTheme.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStringList>

namespace tarvello::IconTheme {

void ensureUsable() {
    static bool done = false;
    if (done) return;
    done = true;

    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor")) return;

    QStringList folders = QIcon::themeSearchPaths();
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList dataFolders = dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    dataFolders.prepend(
        qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")));
    for (const QString& data : dataFolders) {
        const QString icons = data + QStringLiteral("/icons");
        if (!folders.contains(icons) && QFileInfo(icons).isDir()) folders << icons;
    }
    QIcon::setThemeSearchPaths(folders);

    for (const char* name : {"Adwaita", "breeze", "Papirus", "Tango", "gnome"}) {
        for (const QString& folder : folders) {
            if (QFileInfo(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral("/index.theme"))
                    .isFile()) {
                QIcon::setThemeName(QLatin1String(name));
                return;
            }
        }
    }
}

} // namespace tarvello::IconTheme
