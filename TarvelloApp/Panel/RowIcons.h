#pragma once
// The icon of each panel row. Files show the desktop's icon theme: an application its own icon
// (the Icon key of its .desktop file), a folder the folder icon, any other file the icon of its
// MIME type; the program's own glyphs stand in where the theme has nothing. The other rows show
// glyphs in the accent colour (hints in the secondary colour); system commands show their
// theme icon when there is one.
//
// Nothing read from outside is waited for here: a row whose icon is not known yet is drawn at
// once with the program's glyph for its kind, while the icon is found and read on the loader's
// thread (IconLoader); when it arrives, `arrived` is called and the row is drawn again. Every
// icon read from a file is read through the program's own open and decoded at the size it is
// drawn (IconImage); the theme's files are found by the program itself (IconThemeFiles), so
// the toolkit opens none of them by path.
//
// Main thread only. Icons are kept once looked up, within the cache's bounds (IconCache).
// Copies share their icons and their loader.

#include "Panel/IconCache.h"
#include "Panel/IconImage.h"
#include "Search/Suggestion.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

namespace tarvello {

class IconLoader;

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

    // The row's icon as far as it is known now: its stand-in while its own is being looked up.
    QIcon icon(const Suggestion& row);

    // Whether the row's icon has been looked up (its own icon, or its stand-in for good): no
    // lookup of it is under way.
    bool settled(const Suggestion& row);

    // The icons waiting to be read until one of the readings that hang ends.
    std::size_t heldBack() const;

    // Called on the main thread whenever icons looked up have arrived (replacing any earlier).
    void setArrived(std::function<void()> arrived);

    const IconCache& cache() const;
    int side() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace tarvello
