#pragma once
// Qt's own texts (the file chooser's "Look in:", the buttons of standard dialogs) in the
// language of the program's texts, from the translations the system ships for Qt.

#include <string>
#include <string_view>

class QCoreApplication;
class QTranslator;

namespace tarvello::QtTranslations {

// The name Qt's translation files use for one of the program's languages ("zh-Hans" is
// "zh_CN"); empty for English, which Qt speaks without a file.
std::string fileLanguage(const std::string& language);

// The program's own translation of a text of Qt that Qt's files lack for the current language
// (the file chooser's types, such as "Folder"); empty for any other text, or when the program's
// tables have none either.
std::string missing(std::string_view context, std::string_view sourceText);

// Installs Qt's translation for `language` on the application, which owns it; null when there
// is none to install (English, or the system has no such file). Qt's texts then stay English.
// The texts Qt's file lacks (missing) are answered from the program's own tables.
QTranslator* install(QCoreApplication& application, const std::string& language);

} // namespace tarvello::QtTranslations
