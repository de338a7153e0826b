#pragma once
// The small pieces the settings and setup windows are made of, so that both look alike:
// captions (small, secondary colour), warning lines (small, the warning colour), link-style
// buttons, and localised texts. Main thread only.

#include <functional>

class QColor;
class QFontMetrics;
class QLabel;
class QPalette;
class QPushButton;
class QString;
class QWidget;

namespace tarvello::FormParts {

// The localised text of an English source text.
QString text(const char* english);

// The text with line breaks where it would pass `width` pixels in `metrics` (for check boxes,
// which do not wrap their own text): in place of a space, or between characters of scripts
// written without spaces. A word longer than the width stays whole.
QString wrapped(const QString& text, const QFontMetrics& metrics, int width);
// The same text with its line breaks back to spaces: the label as written.
QString unwrapped(const QString& text);

// The secondary text colour of a palette: between its text and its window colours.
QColor secondaryColour(const QPalette& palette);
// Gives a label the secondary colour.
void useSecondaryColour(QWidget* label);

// A wrapping caption in the small font and the secondary colour, its text shown as written.
QLabel* caption(const QString& text, QWidget* parent = nullptr);
// A wrapping line in the small font and the warning colour (orange on a dark palette,
// a dark orange otherwise), its text shown as written; hidden while it has no text.
QLabel* warningLine(QWidget* parent = nullptr);
// Sets a warning line's text and shows it only while it has one.
void setWarning(QLabel* line, const QString& text);
// Gives a label the warning colour.
void useWarningColour(QLabel* label);

// A flat button that reads like a link; a destructive one in red.
QPushButton* linkButton(const QString& title, QWidget* parent = nullptr, bool destructive = false);
// The least room a plain button leaves on each side of its text, in logical pixels.
inline constexpr int buttonSidePadding = 12;
// A plain button calling `action` when clicked; at least as wide as its text, a tenth more
// and the side padding.
QPushButton* button(const QString& title, std::function<void()> action, QWidget* parent = nullptr);
// Marks a button as destructive (red text).
void markDestructive(QPushButton* button);

} // namespace tarvello::FormParts
