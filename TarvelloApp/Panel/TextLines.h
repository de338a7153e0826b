#pragma once
// Text cut to a number of lines: wrapped at word boundaries (or anywhere in a word too long for
// a line), the last line that fits ending in "…" when more text follows.

#include <QString>

class QFont;

namespace tarvello::TextLines {

// The text as shown in at most `maxLines` lines of `width` pixels, the lines joined with "\n".
QString wrapped(const QString& text, const QFont& font, int width, int maxLines);

// The width of the text's widest line when nothing wraps it.
int naturalWidth(const QString& text, const QFont& font);

} // namespace tarvello::TextLines
