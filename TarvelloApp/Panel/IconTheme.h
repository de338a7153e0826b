#pragma once
// Makes sure file and application icons come from a real icon theme. A desktop session names
// its theme; without one (a bare window manager, no desktop settings) Qt falls back to the
// bare "hicolor" theme, which holds no file-type icons. Then the first complete theme installed
// in the XDG data folders is used ("Adwaita", "breeze", "Papirus", "Tango", "gnome").

#include <QString>
#include <QStringList>

namespace tarvello::IconTheme {

struct Choice {
    QStringList searchPaths; // the folders holding themes, first found first
    QString name;
};

// The theme to use and the folders to find it in, starting from the toolkit's own (`current`,
// `searchPaths`). Looks at the file system, so it is called off the window thread; any thread.
Choice usable(const QStringList& searchPaths, const QString& current);

// Hands a choice to the toolkit for its own lookups (its file dialogs), once, unless the
// toolkit's theme has been changed since `from` was taken. Main thread.
void apply(const Choice& choice, const QString& from);

} // namespace tarvello::IconTheme
