#pragma once
// The icon of each panel row. Files show the desktop's icon theme: an application its own icon
// (the Icon key of its .desktop file), a folder the folder icon, any other file the icon of its
// MIME type; the program's own glyphs stand in where the theme has nothing. The other rows show
// glyphs in the accent colour (hints in the secondary colour); system commands show their
// theme icon when there is one.
//
// Main thread only. Icons are kept once looked up.

#include "Search/Suggestion.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QString>

namespace tarvello {

class RowIcons {
  public:
    RowIcons(QColor tint, QColor secondary);

    QIcon icon(const Suggestion& row);

    // The Icon value of a .desktop file's [Desktop Entry] group; empty when there is none.
    static QString desktopEntryIcon(const QString& desktopFilePath);

  private:
    QIcon fileIcon(const FileRecord& record);
    QIcon themed(const QString& name);

    QColor tint_;
    QColor secondary_;
    QHash<QString, QIcon> cache_;
};

} // namespace tarvello
