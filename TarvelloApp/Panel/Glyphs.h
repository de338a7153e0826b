#pragma once
// Small vector pictures drawn by the program itself, for rows and toasts when the desktop's
// icon theme has no fitting icon (and for the toast's outcome marks, which carry their own
// colours). They scale to any size.

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace tarvello::Glyphs {

enum class Glyph {
    magnifier,   // the search field
    calculation, // an equals sign on a filled square
    globe,       // web searches and links
    snippet,     // a text page with a plus
    clipboard,   // clipboard history rows
    terminal,    // scripts
    scroll,      // AppleScript scripts
    layers,      // Shortcuts
    info,        // hint rows
    power,       // system commands
    document,    // files without a theme icon
    folder,      // folders without a theme icon
    application, // applications without a theme icon
    success,     // a green circle with a check mark (colours of its own)
    failure,     // an orange triangle with an exclamation mark (colours of its own)
};

// Draws the glyph centred in `rect`, in `tint` (ignored by success and failure).
void paint(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& tint);

// An icon that draws the glyph at whatever size it is asked for.
QIcon icon(Glyph glyph, const QColor& tint);

} // namespace tarvello::Glyphs
