#pragma once
// Text from outside (names of applications, windows, files, snippets, folders, web searches and
// aliases; what a program printed) as the program's widgets show it: as written, never read as
// markup (no bold, no links to click, no images loaded, no entities decoded), and a name on one
// line that can neither draw a line of its own nor turn itself or its neighbours around.
// Main thread only.

#include <string_view>

class QLabel;
class QMessageBox;
class QString;

namespace tarvello::OutsideText {

// A name, or a sentence holding one, for one line: as text::shownOnOneLine shows it.
QString line(std::string_view text);
// Text of several lines: each line as line() shows it, the line breaks kept.
QString lines(std::string_view text);
// A text for a button or a check box, whose "&" would otherwise mark a shortcut key.
QString onButton(const QString& shown);
// A tool tip that shows `shown` as written: a tool tip reads text that looks like markup as
// markup, so such text is handed to it escaped.
QString toolTip(const QString& shown);
// A label that shows its text as written and opens no links.
QLabel* plain(QLabel* label);
// A message box whose title line is `title` as line() shows it and whose detail is `detail`
// as lines() shows it, both shown as written and held together as TextLines::heldTogether
// holds them: a path or a key name breaks as in the toasts, and no last line is a lone
// character or two of Chinese or Japanese.
void setTexts(QMessageBox& box, std::string_view title, std::string_view detail);

} // namespace tarvello::OutsideText
