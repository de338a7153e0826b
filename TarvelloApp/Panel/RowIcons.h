#pragma once
// The icon of each panel row. Files show the desktop's icon theme: an application its own icon
// (the Icon key of its .desktop file), a folder the folder icon, any other file the icon of its
// MIME type; the program's own glyphs stand in where the theme has nothing. The other rows show
// glyphs in the accent colour (hints in the secondary colour); system commands show their
// theme icon when there is one.
//
// Every icon read from a file (an Icon value naming a file, a theme's icon) is read through
// the program's own open and decoded at the size it is drawn (IconImage); the theme's files
// are found by the program itself (IconThemeFiles), so the toolkit opens none of them by path.
//
// Main thread only. Icons are kept once looked up, within the cache's bounds (IconCache).

#include "Panel/IconCache.h"
#include "Panel/IconImage.h"
#include "Platform/Linux/IconThemeFiles.h"
#include "Search/Suggestion.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <memory>

namespace tarvello {

class RowIcons {
  public:
    struct Options {
        // The side of an icon as drawn, in device pixels; 0: the row's icon size at the
        // screens' highest pixel ratio.
        int side = 0;
        IconImage::Limits limits;
        IconCache::Bounds cache;
    };

    RowIcons(QColor tint, QColor secondary);
    RowIcons(QColor tint, QColor secondary, Options options);

    QIcon icon(const Suggestion& row);

    // The Icon value of a .desktop file's [Desktop Entry] group; empty when there is none.
    static QString desktopEntryIcon(const QString& desktopFilePath);

    const IconCache& cache() const { return *cache_; }
    int side() const { return side_; }

  private:
    QIcon fileIcon(const FileRecord& record);
    QIcon themed(const QString& name);
    // The icon of the image file at `path`: null when it cannot be read.
    QIcon imageIcon(const std::string& path);
    // What the images of an icon take (nothing for a drawn glyph).
    static std::size_t bytesOf(const QIcon& icon);

    QColor tint_;
    QColor secondary_;
    int side_ = 0;
    int scale_ = 1;
    IconImage::Limits limits_;
    std::shared_ptr<IconCache> cache_;
    std::shared_ptr<IconThemeFiles> themeFiles_;
};

} // namespace tarvello
