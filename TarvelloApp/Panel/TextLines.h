#pragma once
// Text cut to a number of lines: wrapped where Unicode's line breaking allows it (or anywhere in
// a word too long for a line), a path only after a "/" that follows a name, so that its names
// stay whole and no line ends in a lone leading "/", a key combination ("Alt+Space") only after
// a "+", never so near a paragraph's end that its last line holds a character or two alone
// (Chinese or Japanese text, which breaks between any two characters), the last line that fits
// ending in "…" when more text follows.

#include <QString>

#include <vector>

class QFont;

namespace tarvello::TextLines {

// The text as shown in at most `maxLines` lines of `width` pixels, the lines joined with "\n".
QString wrapped(const QString& text, const QFont& font, int width, int maxLines);

// What `length` characters of `shown`, the wrapped form of `text`, from `from` on stand for in
// `text`: the text as written, without the line breaks wrapping put in; a closing "…" stands
// for the rest of the text. So a path copied from a wrapped notice is the path.
QString copied(const QString& text, const QString& shown, qsizetype from, qsizetype length);

// The places where a line of `paragraph` (a text without line breaks) may end, in order, its
// end included, by the rule above.
std::vector<qsizetype> lineEnds(const QString& paragraph);

// The text for a label that wraps it itself (Qt's own line breaking): word joiners (U+2060,
// drawn as nothing) stand where Unicode would break a line but the rule above does not, so a
// path or a key combination breaks as it does in `wrapped`.
QString heldTogether(const QString& text);

// The height of a line of `text` in `font`: the font's own, or more where characters of the text
// are drawn in a taller font standing in for it (Chinese and Japanese ones are).
int lineHeight(const QString& text, const QFont& font);

// The width of the text's widest line when nothing wraps it.
int naturalWidth(const QString& text, const QFont& font);

} // namespace tarvello::TextLines
